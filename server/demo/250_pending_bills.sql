-- Pending demo bills of project 01001G for the bill windows that had none (each waits for its
-- auditor's 审核): a direct in-and-out bill of 2 t of cement bought and used at once (直进直出 and
-- 机械耗料费用 list it), a transfer of 5 t of rebar HRB400 Φ12 handed back to its supplier, a purchase
-- request of each of the categories 甲供材料, 非合同材料 and 非合同辅材 (its line in Plan002), and the
-- acceptance settlement of the installation contract of the podium's freight lift.

INSERT INTO Oper002 (MachID, BillNO, ComID, ProjID, OperType, itype, JSType, JSYear, JSMonth, JSDate, CGComID,
                     CGComName, CostID, OperaterID, UpdateTime, IsAudi) VALUES
  ('2{DEMO-ZJ-0250}', 'NO.001', '01', '01001G', 2, NULL, '自购', 2024, 6, '2024-06-03', 'GYS003', '北京城建混凝土有限公司',
   '002', '系统管理员', '2024-06-03', 0),
  ('2{DEMO-DB-0250}', 'NO.001', '01', '01001G', 3, NULL, '内部调拨', 2024, 6, '2024-06-05', 'GYS002', '河北钢铁贸易有限公司',
   '002', '系统管理员', '2024-06-05', 0);

INSERT INTO Oper0021 (PKID, MachID, ComID, ProjID, OperType, CGComID, CostID, MaterialID, sName, TheType, TheUnit,
                      Price, Total, TotalMoney, SycTotal, JSType, IsAudi) VALUES
  ('1{DEMO-ZJ-0250-1}', '2{DEMO-ZJ-0250}', '01', '01001G', 2, 'GYS003', '002', '202001002001', '普通硅酸盐水泥', 'P.O42.5', 't',
   420, 2, 840, 0, '生产耗用', 0),
  ('1{DEMO-DB-0250-1}', '2{DEMO-DB-0250}', '01', '01001G', 3, 'GYS002', '002', '202001001001', '螺纹钢', 'HRB400 Φ12', 't',
   4300, 5, 21500, -5, '内部调拨', 0);

INSERT INTO st001 (MachID, ComID, ProjID, ProjName, JSYear, JSMonth, JSDate, BillNO, IsAudi, OperaterID, UpdateTime,
                   RequestMan, cllb, sMemo) VALUES
  ('{5A0C1301-0000-4000-8000-000000000250}', '01', '01001G', '示范大厦工程', 2024, 6, '2024-06-02', 'NO.1304', 0, '系统管理员',
   '2024-06-02 09:00:00', '王建国', '甲供材料', '六月甲供水泥'),
  ('{5A0C1301-0000-4000-8000-000000000251}', '01', '01001G', '示范大厦工程', 2024, 6, '2024-06-02', 'NO.1305', 0, '系统管理员',
   '2024-06-02 09:10:00', '李明', '非合同材料', '六月加气块'),
  ('{5A0C1301-0000-4000-8000-000000000252}', '01', '01001G', '示范大厦工程', 2024, 6, '2024-06-02', 'NO.1306', 0, '系统管理员',
   '2024-06-02 09:20:00', '李明', '非合同辅材', '六月扎丝');

INSERT INTO Plan002 (RecNO, ComID, ProjID, GProjID, JSYear, JSMonth, JSDate, MachID, MaterialID, ResID, SName, theType,
                     theUnit, ZLDJ, cllb, PlanID, AllTotal, HaveTotal, kzl, kzj, sjl, xyl, zjxyl, cgxj, jhj, UseAddr,
                     DataLevel, IsAudi) VALUES
  (1, '01', '01001G', '01001G', 2024, 6, '2024-06-02', '{5A0C1301-0000-4000-8000-000000000250}', '0501001', 'C0501001', '水泥',
   'P.O 42.5', 't', '海螺', '甲供材料', 1, 1200, 100, 1200, 430, 300, 200, 200, 435, 430, '主楼', 0, 0),
  (1, '01', '01001G', '01001G', 2024, 6, '2024-06-02', '{5A0C1301-0000-4000-8000-000000000251}', '0601001', 'C0601001', '加气块',
   '600×240×200', 'm3', '', '非合同材料', 1, 850, 0, 850, 265, 100, 150, 150, 268, 266, '裙楼', 0, 0),
  (1, '01', '01001G', '01001G', 2024, 6, '2024-06-02', '{5A0C1301-0000-4000-8000-000000000252}', '0302001', 'C0302001', '扎丝',
   '22#', 'kg', '', '非合同辅材', 1, 2800, 0, 2800, 7, 500, 300, 300, 7.1, 7.0, '主楼', 0, 0);

-- The installation contract of the podium's freight lift and its acceptance settlement of December
-- (the interim settlements of HT155-AZ are in 155_lifts.sql).
INSERT INTO Doc001 (ContractID, ContractNO, ContractName, ContractType, ComID, ProjID, ProjName, CGComID, CGComName,
                    SignDate, TotalMoney, MachID, IsAudi, OperaterID, principal, ProjType) VALUES
  ('HT250-AZ', 'DTAZ-2026-002', '示范大厦裙楼货梯安装合同', '电梯安装合同', '01', '01001G', '示范大厦工程', 'GYS003',
   '北京城建混凝土有限公司', '2026-03-02', 150000, 'HT250-AZ', 1, '系统管理员', '赵强', '安装');

INSERT INTO doc0011 (ContractID, ComID, ProjID, pxno, sID, sName, TheType, TheUnit, Price, Total, TotalMoney, IsAudi) VALUES
  ('HT250-AZ', '01', '01001G', 1, 'AZ-03', '裙楼货梯安装', '2.0t', '台', 150000, 1, 150000, 1);

INSERT INTO oper108 (MachID, BillNO, ComID, ProjID, OperType, CostID, ContractID, ContractNO, ContractName, CGComID, CGComName,
                     JSType, JSYear, JSMonth, JSDate, TotalMoney, RealyPay, IsAudi, isdelete, OperaterID, UpdateTime) VALUES
  ('OP250-5', 'NO.1', '01', '01001G', 5, '005', 'HT250-AZ', 'DTAZ-2026-002', '示范大厦裙楼货梯安装合同', 'GYS003',
   '北京城建混凝土有限公司', '安装费', 2026, 12, '2026-12-10', 150000, 150000, 0, 0, 'Admin', '2026-12-10');

INSERT INTO oper1081 (PKID, MachID, ComID, ProjID, ContractID, OperType, pxno, SubProjID, SName, JSType, price, Total, TotalMoney,
                      RealyPay, IsAudi, isdelete, OperaterID, UpdateTime) VALUES
  ('OP250-5-1', 'OP250-5', '01', '01001G', 'HT250-AZ', 5, 1, 'AZ-03', '裙楼货梯安装', '安装费', 150000, 1, 150000, 150000, 0, 0,
   'Admin', '2026-12-10');
