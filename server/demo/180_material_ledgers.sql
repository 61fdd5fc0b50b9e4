-- Demo rows of the material ledger and stock balance reports in project 01001G: in April 2024 a
-- receipt of 10 rolls of waterproof membrane for 120.00 wholly issued for 100.00 (stock 0 with
-- 20.00 of money left, for "自动调余额"), a direct in-and-out bill and a transfer of paint; in
-- March 2024 already the paint's receipt and issue (129_material_stock.sql).
INSERT INTO Oper002 (MachID, BillNO, ComID, ProjID, OperType, itype, JSType, JSYear, JSMonth, JSDate, CGComID,
                     CGComName, CostID, OperaterID, UpdateTime, IsAudi, TotalMoney) VALUES
  ('6{DEMO-RK-0006}', 'NO.006', '01', '01001G', 0, 0, '自购', 2024, 4, '2024-04-02', 'CG002', '华北建材贸易有限公司',
   '002', '系统管理员', '2024-04-02', 0, 120),
  ('3{DEMO-CK-0003}', 'NO.003', '01', '01001G', 1, NULL, '生产耗用', 2024, 4, '2024-04-10', 'CG002',
   '华北建材贸易有限公司', '002', '系统管理员', '2024-04-10', 0, 100),
  ('1{DEMO-ZJ-0001}', 'NO.001', '01', '01001G', 2, NULL, '直进直出', 2024, 4, '2024-04-15', 'CG002',
   '华北建材贸易有限公司', '002', '系统管理员', '2024-04-15', 0, 90),
  ('1{DEMO-DB-0001}', 'NO.001', '01', '01001G', 3, NULL, '调拨', 2024, 4, '2024-04-30', 'CG002',
   '华北建材贸易有限公司', '002', '系统管理员', '2024-04-30', 0, 20);

INSERT INTO Oper0021 (PKID, MachID, ComID, ProjID, OperType, CGComID, CostID, MaterialID, sName, TheType, TheUnit,
                      Price, NTPrice, Total, TotalMoney, SycTotal, JSType, tax, IsAudi) VALUES
  ('1{DEMO-RK-0006-1}', '6{DEMO-RK-0006}', '01', '01001G', 0, 'CG002', '002', '202002002001', '防水卷材', 'SBS 3mm', '卷',
   12, 12, 10, 120, 10, '自购', 0, 0),
  ('1{DEMO-CK-0003-1}', '3{DEMO-CK-0003}', '01', '01001G', 1, 'CG002', '002', '202002002001', '防水卷材', 'SBS 3mm', '卷',
   10, 10, 10, 100, -10, '生产耗用', 0, 0),
  ('1{DEMO-ZJ-0001-1}', '1{DEMO-ZJ-0001}', '01', '01001G', 2, 'CG002', '002', '202002001001', '乳胶漆', '内墙', 'kg',
   9, 9, 10, 90, 0, '直进直出', 0, 0),
  ('1{DEMO-DB-0001-1}', '1{DEMO-DB-0001}', '01', '01001G', 3, 'CG002', '002', '202002001001', '乳胶漆', '内墙', 'kg',
   10, 10, 2, 20, -2, '调拨', 0, 0);

-- Equipment of the hire ledger and the single-machine report: February's settlement of the tower
-- crane JX01 (29 days at 300.00) and a purchase-amortisation bill of 500.00 for it.
INSERT INTO Oper003 (MachID, BillNO, ComID, ProjID, OperType, JSType, JSYear, JSMonth, JSDate, CGComID, CGComName, CostID,
                     OperaterID, UpdateTime, IsAudi, IsLock, isDelete) VALUES
  ('1{DEMO-SBYJ-0180}', 'NO.180', '01', '01001G', 3, '机械费', 2024, 2, '2024-02-29', 'CG005', '宏远机械设备租赁公司', '003',
   '系统管理员', '2024-02-29', 0, 0, 0),
  ('1{DEMO-SBTX-0180}', 'NO.181', '01', '01001G', 2, '临设', 2024, 2, '2024-02-20', 'CG005', '宏远机械设备租赁公司', '003',
   '系统管理员', '2024-02-20', 0, 0, 0);
INSERT INTO Oper0031 (PKID, MachID, ComID, ProjID, OperType, CGComID, JSType, FacilityID, sName, TheType, TheUnit, Price,
                      Total, TotalMoney, SycTotal, TotalTime, BeginTime, EndTime, IsAudi) VALUES
  ('1{DEMO-SBYJ-0180-1}', '1{DEMO-SBYJ-0180}', '01', '01001G', 3, 'CG005', '机械费', 'JX01', '塔式起重机', 'QTZ80', '台', 300,
   1, 8700, 0, 29, '2024-02-01', '2024-02-29', 0),
  ('1{DEMO-SBTX-0180-1}', '1{DEMO-SBTX-0180}', '01', '01001G', 2, 'CG005', '临设', 'JX01', '塔式起重机', 'QTZ80', '台', 500,
   1, 500, 0, NULL, NULL, NULL, 0);

-- Measured items of May 2024 in 01001G: masonry in the main building with two material lines
-- (sand and cement), plastering in the podium without material lines; issues of the month in the
-- main building.
INSERT INTO Cost001 (MachID, ComID, ProjID, GProjID, JSYear, JSMonth, JSDate, JSType, SName, TheUnit, SubProjID, StandardNO,
                     Price, CurTotal, CurTotalMoney, AccuTotal, AllTotal, rgdj, cldj, jxdj, ZHDJ, rgf, clf, jxf, zhf, declj) VALUES
  ('{DEMO-CB-0180}', '01', '01001G', '01001G', 2024, 5, '2024-05-31', '1', '砌筑墙体', 'm3', '01001G001P', 'A3-1',
   350, 20, 7000, 20, 100, 80, 200, 20, 50, 1600, 4000, 400, 1000, 190),
  ('{DEMO-CB-0181}', '01', '01001G', '01001G', 2024, 5, '2024-05-31', '1', '墙面抹灰', 'm2', '01001G002P', 'B1-1',
   30, 50, 1500, 50, 400, 12, 10, 2, 6, 600, 500, 100, 300, 9);
INSERT INTO cost133 (MachID, ComID, ProjID, subprojid, jsyear, jsmonth, jstype, MaterialID, sName, TheType, TheUnit, zysl, CurTotal,
                     ysl, ysj, yse, isth) VALUES
  ('{DEMO-CB-0180}', '01', '01001G', '01001G001P', 2024, 5, '1', '202001002001', '普通硅酸盐水泥', 'P.O42.5', 't', 0.1, 20, 2, 420, 840, 0),
  ('{DEMO-CB-0180}', '01', '01001G', '01001G001P', 2024, 5, '1', 'T90', '中砂', '中砂', 'm3', 0.25, 20, 5, 100, 500, 0);
INSERT INTO Oper002 (MachID, BillNO, ComID, ProjID, OperType, JSType, JSYear, JSMonth, JSDate, SubProjID, SubProjName, CGComID,
                     CGComName, CostID, OperaterID, UpdateTime, IsAudi) VALUES
  ('4{DEMO-CK-0180}', 'NO.180', '01', '01001G', 1, '生产耗用', 2024, 5, '2024-05-20', '01001G001P', '主楼', 'GYS003',
   '北京城建混凝土有限公司', '002', '系统管理员', '2024-05-20', 0);
INSERT INTO Oper0021 (PKID, MachID, ComID, ProjID, OperType, CGComID, CostID, MaterialID, sName, TheType, TheUnit, Price, Total,
                      TotalMoney, SycTotal, JSType, IsAudi) VALUES
  ('1{DEMO-CK-0180-1}', '4{DEMO-CK-0180}', '01', '01001G', 1, 'GYS003', '002', '202001002001', '普通硅酸盐水泥', 'P.O42.5', 't',
   420, 2.5, 1050, -2.5, '生产耗用', 0);
