-- Demo rows of the stock bills in project 01001G: a receipt of 15 kg of interior paint worth 150.00
-- and an issue of 5 kg worth 50.00 from one supplier (10 kg worth 100.00 in stock, for levelling),
-- an audited plan line of 10 t of round steel with nothing used yet, a store room, a stock count
-- row and an acceptance bill.

INSERT INTO Oper002 (MachID, BillNO, ComID, ProjID, OperType, itype, JSType, JSYear, JSMonth, JSDate, CGComID,
                     CGComName, CostID, OperaterID, UpdateTime, IsAudi, TotalMoney) VALUES
  ('5{DEMO-RK-0005}', 'NO.005', '01', '01001G', 0, 9, '自购', 2024, 3, '2024-03-05', 'CG002', '华北建材贸易有限公司',
   '002', '系统管理员', '2024-03-05', 0, 150),
  ('2{DEMO-CK-0002}', 'NO.002', '01', '01001G', 1, NULL, '生产耗用', 2024, 3, '2024-03-08', 'CG002',
   '华北建材贸易有限公司', '002', '系统管理员', '2024-03-08', 0, 50);

INSERT INTO Oper0021 (PKID, MachID, ComID, ProjID, OperType, CGComID, CostID, MaterialID, sName, TheType, TheUnit,
                      Price, Total, TotalMoney, SycTotal, JSType, tax, IsAudi) VALUES
  ('1{DEMO-RK-0005-1}', '5{DEMO-RK-0005}', '01', '01001G', 0, 'CG002', '002', '202002001001', '乳胶漆', '内墙', 'kg',
   10, 15, 150, 15, '自购', 0, 0),
  ('1{DEMO-CK-0002-1}', '2{DEMO-CK-0002}', '01', '01001G', 1, 'CG002', '002', '202002001001', '乳胶漆', '内墙', 'kg',
   10, 5, 50, -5, '生产耗用', 0, 0);

-- The plan lines of the demo are audited; round steel gets a plan line of 10 t.
UPDATE Plan002 SET IsAudi = 1;
INSERT INTO Plan002 (RecNO, ComID, ProjID, GProjID, JSYear, JSMonth, JSDate, MachID, MaterialID, ResID, SName, theType,
                     theUnit, ZLDJ, cllb, PlanID, JDID, AllTotal, HaveTotal, kzl, kzj, sjl, xyl, zjxyl, cgxj, jhj, UseAddr,
                     DataLevel, IsAudi) VALUES
  (5, '01', '01001G', '01001G', 2024, 3, '2024-03-01', 'PL-0005', '202001001003', '202001001003', '圆钢', 'HPB300 Φ8',
   't', '一级', '甲控材料', 1, 'NO.1', 10, 0, 10, 4400, 0, 10, 0, 4400, 4400, '主楼', 5, 1);

INSERT INTO base020 (sID, sNO, ComID, ProjID, sName, gly, IsDelete, IsAudi, OperaterID, UpdateTime) VALUES
  ('KF100', 'KF100', '01', '01001G', '一号库房', '李库管', 0, 1, '系统管理员', '2024-03-01');

INSERT INTO KC001 (MachID, ComID, ProjID, JSYear, JSMonth, MaterialID, sName, TheType, TheUnit, kcl, SycTotal, sMemo,
                   IsAudi, IsDelete, OperaterID, UpdateTime) VALUES
  ('{DEMO-KC-0001}', '01', '01001G', 2024, 2, '202001002001', '普通硅酸盐水泥', 'P.O42.5', 't', 20, -0.5, '受潮报废',
   1, 0, '系统管理员', '2024-02-28');

INSERT INTO Oper020 (MachID, BillNO, ComID, ProjID, CGComID, CGComName, JSDate, OperaterID, UpdateTime, IsAudi) VALUES
  ('1{DEMO-YS-0001}', 'NO.001', '01', '01001G', 'CG002', '华北建材贸易有限公司', '2024-03-05', '系统管理员',
   '2024-03-05', 0);
INSERT INTO Oper0201 (PKID, MachID, ComID, ProjID, xh, MaterialID, sName, ResID, TheType, TheUnit, Total, zlbzs, PlanID,
                      OperaterID, UpdateTime) VALUES
  ('1{DEMO-YS-0001-1}', '1{DEMO-YS-0001}', '01', '01001G', 1, '0101001', '螺纹钢', 'C0101001', 'HRB400 Φ12', 't', 20,
   '一级', '1', '系统管理员', '2024-03-05');
