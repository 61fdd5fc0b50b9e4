-- Audited demo bills of project 01001G for the bill windows that had none: a direct in-and-out bill
-- of 2 t of cement bought and used at once, a transfer of 5 t of rebar HRB400 Φ12 handed on to
-- project 01002G, a purchase request of each of the categories 甲供材料, 非合同材料 and 非合同辅材
-- (its lines in Plan002), the acceptance settlement of a lift installation contract; and the first
-- maintenance report and urgent repair task.

INSERT INTO Oper002 (MachID, BillNO, ComID, ProjID, OperType, itype, JSType, JSYear, JSMonth, JSDate, CGComID,
                     CGComName, CostID, OperaterID, UpdateTime, IsAudi, AssessorID, AuditingTime, TotalMoney) VALUES
  ('2{DEMO-ZJ-0245}', 'NO.245', '01', '01001G', 2, NULL, '自购', 2024, 6, '2024-06-03', 'GYS003', '北京城建混凝土有限公司',
   '002', '系统管理员', '2024-06-03', 1, '系统管理员', '2024-06-04 09:00:00', 840),
  ('2{DEMO-DB-0245}', 'NO.245', '01', '01001G', 3, NULL, '内部调拨', 2024, 6, '2024-06-05', '01002G', '滨河花园住宅工程',
   '002', '系统管理员', '2024-06-05', 1, '系统管理员', '2024-06-06 09:00:00', 21500);

INSERT INTO Oper0021 (PKID, MachID, ComID, ProjID, OperType, CGComID, CostID, MaterialID, sName, TheType, TheUnit,
                      Price, Total, TotalMoney, SycTotal, JSType, IsAudi) VALUES
  ('1{DEMO-ZJ-0245-1}', '2{DEMO-ZJ-0245}', '01', '01001G', 2, 'GYS003', '002', '202001002001', '普通硅酸盐水泥', 'P.O42.5', 't',
   420, 2, 840, 0, '生产耗用', 1),
  ('1{DEMO-DB-0245-1}', '2{DEMO-DB-0245}', '01', '01001G', 3, 'GYS002', '002', '202001001001', '螺纹钢', 'HRB400 Φ12', 't',
   4300, 5, 21500, -5, '内部调拨', 1);

INSERT INTO st001 (MachID, ComID, ProjID, ProjName, JSYear, JSMonth, JSDate, BillNO, IsAudi, AssessorID, AuditingTime,
                   OperaterID, UpdateTime, RequestMan, cllb, sMemo) VALUES
  ('{5A0C1301-0000-4000-8000-000000000245}', '01', '01001G', '示范大厦工程', 2024, 6, '2024-06-02', 'NO.2451', 1, '系统管理员',
   '2024-06-03 10:00:00', '系统管理员', '2024-06-02 09:00:00', '王建国', '甲供材料', '六月甲供水泥'),
  ('{5A0C1301-0000-4000-8000-000000000246}', '01', '01001G', '示范大厦工程', 2024, 6, '2024-06-02', 'NO.2452', 1, '系统管理员',
   '2024-06-03 10:00:00', '系统管理员', '2024-06-02 09:10:00', '李明', '非合同材料', '六月加气块'),
  ('{5A0C1301-0000-4000-8000-000000000247}', '01', '01001G', '示范大厦工程', 2024, 6, '2024-06-02', 'NO.2453', 1, '系统管理员',
   '2024-06-03 10:00:00', '系统管理员', '2024-06-02 09:20:00', '李明', '非合同辅材', '六月扎丝');

INSERT INTO Plan002 (RecNO, ComID, ProjID, GProjID, JSYear, JSMonth, JSDate, MachID, MaterialID, ResID, SName, theType,
                     theUnit, ZLDJ, cllb, PlanID, AllTotal, HaveTotal, kzl, kzj, sjl, xyl, zjxyl, cgxj, jhj, UseAddr,
                     DataLevel, IsAudi) VALUES
  (1, '01', '01001G', '01001G', 2024, 6, '2024-06-02', '{5A0C1301-0000-4000-8000-000000000245}', '0501001', 'C0501001', '水泥',
   'P.O 42.5', 't', '海螺', '甲供材料', 1, 1200, 100, 1200, 430, 300, 200, 200, 435, 430, '主楼', 0, 1),
  (1, '01', '01001G', '01001G', 2024, 6, '2024-06-02', '{5A0C1301-0000-4000-8000-000000000246}', '0601001', 'C0601001', '加气块',
   '600×240×200', 'm3', '', '非合同材料', 1, 850, 0, 850, 265, 100, 150, 150, 268, 266, '裙楼', 0, 1),
  (1, '01', '01001G', '01001G', 2024, 6, '2024-06-02', '{5A0C1301-0000-4000-8000-000000000247}', '0302001', 'C0302001', '扎丝',
   '22#', 'kg', '', '非合同辅材', 1, 2800, 0, 2800, 7, 500, 300, 300, 7.1, 7.0, '主楼', 0, 1);

-- The acceptance settlement of a second installation contract, for the freight lift of the podium
-- (the settlements of HT155-AZ are in 155_lifts.sql).
INSERT INTO Doc001 (ContractID, ContractNO, ContractName, ContractType, ComID, ProjID, ProjName, CGComID, CGComName,
                    SignDate, TotalMoney, MachID, IsAudi, OperaterID, principal, ProjType) VALUES
  ('HT245-AZ', 'DTAZ-2026-002', '示范大厦裙楼货梯安装合同', '电梯安装合同', '01', '01001G', '示范大厦工程', 'GYS003',
   '北京城建混凝土有限公司', '2026-03-02', 150000, 'HT245-AZ', 1, '系统管理员', '赵强', '安装');

INSERT INTO doc0011 (ContractID, ComID, ProjID, pxno, sID, sName, TheType, TheUnit, Price, Total, TotalMoney, IsAudi) VALUES
  ('HT245-AZ', '01', '01001G', 1, 'AZ-03', '裙楼货梯安装', '2.0t', '台', 150000, 1, 150000, 1);

INSERT INTO oper108 (MachID, BillNO, ComID, ProjID, OperType, CostID, ContractID, ContractNO, ContractName, CGComID, CGComName,
                     JSType, JSYear, JSMonth, JSDate, TotalMoney, RealyPay, IsAudi, AssessorID, AuditingTime, isdelete,
                     OperaterID, UpdateTime) VALUES
  ('OP245-5', 'NO.5', '01', '01001G', 5, '005', 'HT245-AZ', 'DTAZ-2026-002', '示范大厦裙楼货梯安装合同', 'GYS003',
   '北京城建混凝土有限公司', '安装费', 2026, 12, '2026-12-10', 150000, 150000, 1, 'Admin', '2026-12-11 09:00:00', 0, 'Admin',
   '2026-12-10');

INSERT INTO oper1081 (PKID, MachID, ComID, ProjID, ContractID, OperType, pxno, SubProjID, SName, JSType, price, TotalMoney, RealyPay,
                      IsAudi, isdelete, OperaterID, UpdateTime) VALUES
  ('OP245-5-1', 'OP245-5', '01', '01001G', 'HT245-AZ', 5, 1, 'AZ-03', '裙楼货梯安装', '安装费', 150000, 150000, 150000, 1, 0, 'Admin',
   '2026-12-10');

-- A maintenance report and an urgent repair task of December under the maintenance contract HT34-10,
-- each with its lift (not yet audited: their windows audit them with 审核 and store it with 保存).
INSERT INTO WB002 (MachID, BillNO, ComID, ProjID, OperType, ContractID, ContractNO, ContractName, CGComID, CGComName, JSDate, JSYear,
                   JSMonth, ZYDate, isjx, WBUserID, WBUserName, IsAudi, OperaterID, UpdateTime) VALUES
  ('WB245-02', 'NO.1', '01', '01001G', 1, 'HT34-10', 'DTWB-2024-001', '客梯维保合同', 'GYS003', '北京城建混凝土有限公司',
   '2026-12-08', 2026, 12, '2026-12-07', 1, 'YGW03;', '郑维保;', 0, 'Admin', '2026-12-08');
INSERT INTO WB0021 (PKID, MachID, ComID, ProjID, ContractID, OperType, pxno, sID, sName, TheType, TheUnit, Total, WBContent,
                    OperaterID, UpdateTime) VALUES
  ('WB245-02-1', 'WB245-02', '01', '01001G', 'HT34-10', 1, 1, 'DT-3', '2#货梯维保', '2.0t 1m/s', '台·年', 1, '季度保养',
   'Admin', '2026-12-08');
INSERT INTO WB001 (MachID, BillNO, ComID, ProjID, OperType, ContractID, ContractNO, ContractName, CGComID, CGComName, JSDate, JSYear,
                   JSMonth, ZYDate, isjx, WBUserID, WBUserName, IsAudi, OperaterID, UpdateTime) VALUES
  ('WB245-01', 'NO.1', '01', '01001G', 1, 'HT34-10', 'DTWB-2024-001', '客梯维保合同', 'GYS003', '北京城建混凝土有限公司',
   '2026-12-11', 2026, 12, '2026-12-11', 1, 'YGW01;', '周维保;', 0, 'Admin', '2026-12-11');
INSERT INTO WB0011 (PKID, MachID, ComID, ProjID, ContractID, OperType, pxno, sID, sName, TheType, TheUnit, Total, WBContent,
                    OperaterID, UpdateTime) VALUES
  ('WB245-01-1', 'WB245-01', '01', '01001G', 'HT34-10', 1, 1, 'DT-2', '1#货梯维保', '2.0t 1m/s', '台·年', 1, '困人急修',
   'Admin', '2026-12-11');

-- The lease settlement SB-2024-001 of the construction lift was dated 29 March under March: in the
-- accounting periods of the 26th to the 25th that day opens April, so the bill could not be saved
-- again. It is dated the last day of March's period.
UPDATE Oper003 SET JSDate = '2024-03-25' WHERE MachID = 'SB34-01';
