-- Fund plans of project 01001G, enough for more than one page of the plan list (150 a page):
-- monthly plans numbered by payment round, every other one audited, with opening and closing
-- amounts; two plans of 01002G; the rights of group 001 (and its member zhangsan) on the list.
UPDATE jh001 SET ReportNo = 1, qcje = 2000000, qmje = 1680000, jsdate = '2024-03-25' WHERE ContractID = 'JH34-01';

WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 164)
INSERT INTO jh001 (ContractID, MachID, ContractNO, ContractName, ContractType, ComID, ProjID, ProjName, SignDate, jsdate,
                   TotalMoney, principal, IsAudi, OperaterID, ReportNo, qcje, qmje)
SELECT 'JH220-' || printf('%03d', i), 'JH220-' || printf('%03d', i), 'zjjh-220-' || printf('%03d', i),
       printf('第%d次付款资金计划', i + 1), '资金计划', '01', '01001G', '示范大厦工程',
       printf('%04d-%02d-%02d', 2014 + i / 12, 1 + i % 12, 1 + i % 28), printf('%04d-%02d-%02d', 2014 + i / 12, 1 + i % 12, 1 + i % 28),
       10000 * i, '王建国', i % 2, '系统管理员', i + 1, 50000 * i, 50000 * i - 10000 * i
FROM n;

INSERT INTO jh0011 (ContractID, ComID, ProjID, pxno, CGComID, CGComName, sName, zjxz, htje, ljjzje, ljqkje, sjfkbl,
                    qkje, jhzfje, ljzfje, zfdate, audije)
SELECT ContractID, '01', '01001G', 1, 'GYS001', '北京宏达劳务有限公司', '北京宏达劳务有限公司', '劳务款', 3600000, 1500000,
       600000, 0.6, 600000, TotalMoney, 900000, jsdate, TotalMoney
FROM jh001 WHERE ContractID LIKE 'JH220-%';

INSERT INTO jh001 (ContractID, MachID, ContractNO, ContractName, ContractType, ComID, ProjID, ProjName, SignDate, jsdate,
                   TotalMoney, principal, IsAudi, OperaterID, ReportNo, qcje, qmje) VALUES
  ('JH220-B01', 'JH220-B01', 'zjjh-220-B01', '滨河花园一月资金计划', '资金计划', '01', '01002G', '滨河花园住宅工程', '2024-01-20', '2024-01-20',
   80000, '李强', 1, '系统管理员', 1, 300000, 220000),
  ('JH220-B02', 'JH220-B02', 'zjjh-220-B02', '滨河花园二月资金计划', '资金计划', '01', '01002G', '滨河花园住宅工程', '2024-02-20', '2024-02-20',
   60000, '李强', 0, '系统管理员', 2, 220000, 160000);

INSERT INTO Sys005 (objectid, classname, objectname, parentid, sysflag, belongForm, IsBill, MulAudi, ActName, IsClose) VALUES
  ('JH2201', 'TFrmAPListList', '资金计划列表', 'HT34', 1, 'TFrmAPListList', 0, 0, '资金计划列表', 0);
INSERT INTO sys003 (comID, roleID, ObjectID, cansee, canadd, candel, canedit, canquery, cancopy, canaudit, canreaudit, canexport, canprint, sother)
VALUES ('01', '001', 'JH2201', '1', '1', '0', '1', '1', '0', '0', '0', '1', '1', '');
INSERT INTO sys004 (ComID, UserID, ObjectID, RoleID, cansee, canadd, candel, canedit, canquery, cancopy, canaudit, canreaudit, canexport, canprint, sother)
SELECT comID, '5A48414E4753414E', ObjectID, roleID, cansee, canadd, candel, canedit, canquery, cancopy, canaudit, canreaudit, canexport, canprint, sother
FROM sys003 WHERE comID = '01' AND roleID = '001' AND ObjectID = 'JH2201';
