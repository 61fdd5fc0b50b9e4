-- Attendance of the demo project 01001G: punches of the steel team's worker R0001 (刘工) and the
-- masonry team's worker R0002 (陈工) on the first 28 days of last month (in at 07:50, out at
-- 17:30; R0001 late on the 3rd, early on the 5th, both on the 7th), one face punch of each today
-- (08:50 and 09:10), their monthly rows of last month, and last month's wage sheet of the steel
-- team (counterparty CG004) with its worker's line. Dates follow the clock of the first start.

WITH RECURSIVE day(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM day WHERE n < 28),
  person(clerk, name, sfid, team, trade) AS (
    VALUES ('R0001', '刘工', '110101198001010011', 'BZ001', '钢筋工'), ('R0002', '陈工', '110101198502020022', 'BZ003', '砌筑工')),
  punch(clerk, n, inout, tm) AS (
    SELECT clerk, n, 0, CASE WHEN clerk = 'R0001' AND n = 3 THEN '09:20:00' WHEN clerk = 'R0001' AND n = 7 THEN '09:40:00'
                             ELSE '07:50:00' END FROM person, day
    UNION ALL
    SELECT clerk, n, 1, CASE WHEN clerk = 'R0001' AND n = 5 THEN '16:10:00' WHEN clerk = 'R0001' AND n = 7 THEN '15:50:00'
                             ELSE '17:30:00' END FROM person, day)
INSERT INTO hr009 (machid, ComID, projid, ClerkID, ClerkName, sfid, zylbname, ProjGroupID, jsdate, jsdate1, jsyear, jsmonth, jstype,
                   isdelete, IsAudi, OperaterID, UpdateTime)
SELECT '{6A7F0900-' || printf('%04d', punch.n) || '-4000-8000-' || printf('%012d', punch.inout) || '-' || punch.clerk || '}',
       '01', '01001G', person.clerk, person.name, person.sfid, person.trade, person.team,
       date(vt_getdate(), 'start of month', '-1 month', '+' || (punch.n - 1) || ' days') || ' ' || punch.tm,
       date(vt_getdate(), 'start of month', '-1 month', '+' || (punch.n - 1) || ' days'),
       CAST(strftime('%Y', vt_getdate(), 'start of month', '-1 month') AS INTEGER),
       CAST(strftime('%m', vt_getdate(), 'start of month', '-1 month') AS INTEGER),
       '刷卡', 0, 0, 'Admin', date(vt_getdate(), 'start of month', '-1 month', '+' || (punch.n - 1) || ' days')
FROM punch JOIN person ON person.clerk = punch.clerk;

INSERT INTO hr009 (machid, ComID, projid, ClerkID, ClerkName, sfid, zylbname, ProjGroupID, jsdate, jsdate1, jsyear, jsmonth, jstype,
                   isdelete, IsAudi, OperaterID, UpdateTime)
VALUES
  ('{6A7F0901-0000-4000-8000-000000000001}', '01', '01001G', 'R0001', '刘工', '110101198001010011', '钢筋工', 'BZ001',
   date(vt_getdate()) || ' 08:50:00', date(vt_getdate()), CAST(strftime('%Y', vt_getdate()) AS INTEGER),
   CAST(strftime('%m', vt_getdate()) AS INTEGER), '人脸', 0, 0, 'Admin', date(vt_getdate()) || ' 08:50:00'),
  ('{6A7F0901-0000-4000-8000-000000000002}', '01', '01001G', 'R0002', '陈工', '110101198502020022', '砌筑工', 'BZ003',
   date(vt_getdate()) || ' 09:10:00', date(vt_getdate()), CAST(strftime('%Y', vt_getdate()) AS INTEGER),
   CAST(strftime('%m', vt_getdate()) AS INTEGER), '人脸', 0, 0, 'Admin', date(vt_getdate()) || ' 09:10:00');

-- Last month's monthly rows: R0001 with its late, early and both marks, R0002 present every day.
INSERT INTO base0066 (machid, comid, projid, clerkID, clerkName, SFID, jsyear, jsmonth, jsType, IsAudi, isdelete, OperaterID, UpdateTime,
  D1, D2, D3, D4, D5, D6, D7, D8, D9, D10, D11, D12, D13, D14, D15, D16, D17, D18, D19, D20, D21, D22, D23, D24, D25, D26, D27, D28,
  cqDate)
SELECT '{6A7F0966-0000-4000-8000-00000000000' || v.n || '}', '01', '01001G', v.clerk, v.name, v.sfid,
       CAST(strftime('%Y', vt_getdate(), 'start of month', '-1 month') AS INTEGER),
       CAST(strftime('%m', vt_getdate(), 'start of month', '-1 month') AS INTEGER), '外用工', 0, 0, 'Admin',
       date(vt_getdate(), 'start of month'),
       '√', '√', v.d3, '√', v.d5, '√', v.d7, '√', '√', '√', '√', '√', '√', '√', '√', '√', '√', '√', '√', '√', '√', '√', '√', '√', '√', '√',
       '√', '√', v.cq
FROM (SELECT 1 AS n, 'R0001' AS clerk, '刘工' AS name, '110101198001010011' AS sfid, '迟' AS d3, '退' AS d5, 'T' AS d7, 25 AS cq
      UNION ALL SELECT 2, 'R0002', '陈工', '110101198502020022', '√', '√', '√', 28) v;

-- Last month's wage sheet of the steel team (the organisation file's sheet, completed).
UPDATE gz001 SET CGComID = 'CG004', CGComName = '鑫泰劳务分包有限公司',
  JSYear = CAST(strftime('%Y', vt_getdate(), 'start of month', '-1 month') AS INTEGER),
  JSMonth = CAST(strftime('%m', vt_getdate(), 'start of month', '-1 month') AS INTEGER),
  JSDate = date(vt_getdate(), 'start of month', '-1 day'), CostID = '002', JSType = '生产耗用', OperType = 1,
  BillNO = 'NO.0001', TotalMoney = 7500, IsAudi = 1, isDelete = 0, OperaterID = 'Admin',
  UpdateTime = date(vt_getdate(), 'start of month', '-1 day')
WHERE MachID = '1$@{6A7F0201-0000-4000-8000-000000000001}';
INSERT INTO gz0011 (PKID, MachID, ComID, ProjID, opertype, xh, clerkID, clerkName, sfID, sex, tel, yhmc, yhkh, jssd, Price, Total, je11,
                    jbf, jj, kk, bxf, sj, TotalMoney, RealyPay, iskq, isjy, iszh, smemo1, smemo, OperaterID, UpdateTime)
VALUES ('{6A7F0211-0000-4000-8000-000000000001}', '1$@{6A7F0201-0000-4000-8000-000000000001}', '01', '01001G', 1, 1, 'R0001', '刘工',
        '110101198001010011', '男', '13900000001', '中国建设银行', '6217000010000000011',
        strftime('%Y-', vt_getdate(), 'start of month', '-1 month') || CAST(strftime('%m', vt_getdate(), 'start of month', '-1 month') AS INTEGER),
        300, 25, 7500, 0, 0, 0, 0, 0, 7500, 7500, '是', '是', '是', '', '', 'Admin', date(vt_getdate(), 'start of month', '-1 day'));
