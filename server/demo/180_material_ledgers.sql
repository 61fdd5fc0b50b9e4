-- Demo rows of the material ledger and stock balance reports in project 01002G, April 2024: 12 t of
-- rebar HRB400 Φ25 received for 51000.00, 10 t issued for 42480.00 and 2 t more for 8500.00 (stock 0
-- with 20.00 of money left, for "自动调余额"), and a direct in-and-out bill of 2 t; the bills of
-- project 01001G (March, and the hire issue's) are in 129_material_stock.sql and 150_hire.sql.
INSERT INTO Oper002 (MachID, BillNO, ComID, ProjID, OperType, itype, JSType, JSYear, JSMonth, JSDate, CGComID,
                     CGComName, CostID, OperaterID, UpdateTime, IsAudi, TotalMoney) VALUES
  ('6{DEMO-RK-0006}', 'NO.006', '01', '01002G', 0, 0, '自购', 2024, 4, '2024-04-02', 'GYS002', '河北钢铁贸易有限公司',
   '002', '系统管理员', '2024-04-02', 0, 51000),
  ('3{DEMO-CK-0003}', 'NO.003', '01', '01002G', 1, NULL, '生产耗用', 2024, 4, '2024-04-10', 'GYS002',
   '河北钢铁贸易有限公司', '002', '系统管理员', '2024-04-10', 0, 42480),
  ('1{DEMO-ZJ-0001}', 'NO.001', '01', '01002G', 2, NULL, '直进直出', 2024, 4, '2024-04-15', 'GYS002',
   '河北钢铁贸易有限公司', '002', '系统管理员', '2024-04-15', 0, 8500),
  ('4{DEMO-CK-0004}', 'NO.004', '01', '01002G', 1, NULL, '生产耗用', 2024, 4, '2024-04-30', 'GYS002',
   '河北钢铁贸易有限公司', '002', '系统管理员', '2024-04-30', 0, 8500);

INSERT INTO Oper0021 (PKID, MachID, ComID, ProjID, OperType, CGComID, CostID, MaterialID, sName, TheType, TheUnit,
                      Price, NTPrice, Total, TotalMoney, SycTotal, JSType, tax, IsAudi) VALUES
  ('1{DEMO-RK-0006-1}', '6{DEMO-RK-0006}', '01', '01002G', 0, 'GYS002', '002', '202001001002', '螺纹钢', 'HRB400 Φ25', 't',
   4250, 4250, 12, 51000, 12, '自购', 0, 0),
  ('1{DEMO-CK-0003-1}', '3{DEMO-CK-0003}', '01', '01002G', 1, 'GYS002', '002', '202001001002', '螺纹钢', 'HRB400 Φ25', 't',
   4248, 4248, 10, 42480, -10, '生产耗用', 0, 0),
  ('1{DEMO-ZJ-0001-1}', '1{DEMO-ZJ-0001}', '01', '01002G', 2, 'GYS002', '002', '202001001002', '螺纹钢', 'HRB400 Φ25', 't',
   4250, 4250, 2, 8500, 0, '直进直出', 0, 0),
  ('1{DEMO-CK-0004-1}', '4{DEMO-CK-0004}', '01', '01002G', 1, 'GYS002', '002', '202001001002', '螺纹钢', 'HRB400 Φ25', 't',
   4250, 4250, 2, 8500, -2, '生产耗用', 0, 0);

-- Equipment of the hire ledger and the single-machine report: a purchase-amortisation bill of
-- 500.00 for the tower crane JX01.
INSERT INTO Oper003 (MachID, BillNO, ComID, ProjID, OperType, JSType, JSYear, JSMonth, JSDate, CGComID, CGComName, CostID,
                     OperaterID, UpdateTime, IsAudi, IsLock, isDelete) VALUES
  ('1{DEMO-SBTX-0180}', 'NO.181', '01', '01001G', 2, '临设', 2024, 2, '2024-02-20', 'CG005', '宏远机械设备租赁公司', '003',
   '系统管理员', '2024-02-20', 0, 0, 0);
INSERT INTO Oper0031 (PKID, MachID, ComID, ProjID, OperType, CGComID, JSType, FacilityID, sName, TheType, TheUnit, Price,
                      Total, TotalMoney, SycTotal, TotalTime, BeginTime, EndTime, IsAudi) VALUES
  ('1{DEMO-SBTX-0180-1}', '1{DEMO-SBTX-0180}', '01', '01001G', 2, 'CG005', '临设', 'JX01', '塔式起重机', 'QTZ80', '台', 500,
   1, 500, 0, NULL, NULL, NULL, 0);

-- Measured items of May 2024 in 01002G: masonry in the main building with two material lines
-- (sand and cement), plastering in the podium without material lines; issues of the month in the
-- main building.
INSERT INTO Cost001 (MachID, ComID, ProjID, GProjID, JSYear, JSMonth, JSDate, JSType, SName, TheUnit, SubProjID, StandardNO,
                     Price, CurTotal, CurTotalMoney, AccuTotal, AllTotal, rgdj, cldj, jxdj, ZHDJ, rgf, clf, jxf, zhf, declj) VALUES
  ('{DEMO-CB-0180}', '01', '01002G', '01002G', 2024, 5, '2024-05-31', '1', '砌筑墙体', 'm3', '01002G001P', 'A3-1',
   350, 20, 7000, 20, 100, 80, 200, 20, 50, 1600, 4000, 400, 1000, 190),
  ('{DEMO-CB-0181}', '01', '01002G', '01002G', 2024, 5, '2024-05-31', '1', '墙面抹灰', 'm2', '01002G002P', 'B1-1',
   30, 50, 1500, 50, 400, 12, 10, 2, 6, 600, 500, 100, 300, 9);
INSERT INTO cost133 (MachID, ComID, ProjID, subprojid, jsyear, jsmonth, jstype, MaterialID, sName, TheType, TheUnit, zysl, CurTotal,
                     ysl, ysj, yse, isth) VALUES
  ('{DEMO-CB-0180}', '01', '01002G', '01002G001P', 2024, 5, '1', '202001002001', '普通硅酸盐水泥', 'P.O42.5', 't', 0.1, 20, 2, 420, 840, 0),
  ('{DEMO-CB-0180}', '01', '01002G', '01002G001P', 2024, 5, '1', 'T90', '中砂', '中砂', 'm3', 0.25, 20, 5, 100, 500, 0);
INSERT INTO Oper002 (MachID, BillNO, ComID, ProjID, OperType, JSType, JSYear, JSMonth, JSDate, SubProjID, SubProjName, CGComID,
                     CGComName, CostID, OperaterID, UpdateTime, IsAudi) VALUES
  ('7{DEMO-RK-0180}', 'NO.180', '01', '01002G', 0, '自购', 2024, 5, '2024-05-18', '', '', 'GYS003',
   '北京城建混凝土有限公司', '002', '系统管理员', '2024-05-18', 0),
  ('4{DEMO-CK-0180}', 'NO.180', '01', '01002G', 1, '生产耗用', 2024, 5, '2024-05-20', '01002G001P', '主楼', 'GYS003',
   '北京城建混凝土有限公司', '002', '系统管理员', '2024-05-20', 0);
INSERT INTO Oper0021 (PKID, MachID, ComID, ProjID, OperType, CGComID, CostID, MaterialID, sName, TheType, TheUnit, Price, Total,
                      TotalMoney, SycTotal, JSType, IsAudi) VALUES
  ('1{DEMO-RK-0180-1}', '7{DEMO-RK-0180}', '01', '01002G', 0, 'GYS003', '002', '202001002001', '普通硅酸盐水泥', 'P.O42.5', 't',
   420, 2.5, 1050, 2.5, '自购', 0),
  ('1{DEMO-CK-0180-1}', '4{DEMO-CK-0180}', '01', '01002G', 1, 'GYS003', '002', '202001002001', '普通硅酸盐水泥', 'P.O42.5', 't',
   420, 2.5, 1050, -2.5, '生产耗用', 0);

-- The other kinds in 01002G: 5 kg of nails received and transferred on (a transfer), and a monthly
-- settlement of the steel tubes on hire from GYS004.
INSERT INTO Oper002 (MachID, BillNO, ComID, ProjID, OperType, itype, JSType, JSYear, JSMonth, JSDate, CGComID,
                     CGComName, CostID, OperaterID, UpdateTime, IsAudi, TotalMoney) VALUES
  ('8{DEMO-RK-0181}', 'NO.181', '01', '01002G', 0, 0, '自购', 2024, 5, '2024-05-06', 'GYS006', '五金供应站',
   '002', '系统管理员', '2024-05-06', 0, 36),
  ('1{DEMO-DB-0181}', 'NO.181', '01', '01002G', 3, NULL, '调拨', 2024, 5, '2024-05-07', 'GYS006', '五金供应站',
   '002', '系统管理员', '2024-05-07', 0, 36),
  ('1{DEMO-YJ-0181}', 'NO.181', '01', '01002G', 6, NULL, '周材月结', 2024, 5, '2024-05-31', 'GYS004', '京津机械租赁有限公司',
   '004', '系统管理员', '2024-05-31', 0, 62);
INSERT INTO Oper0021 (PKID, MachID, ComID, ProjID, OperType, CGComID, CostID, MaterialID, sName, TheType, TheUnit,
                      Price, Total, TotalMoney, SycTotal, JSType, TotalTime, BeginTime, EndTime, IsAudi) VALUES
  ('1{DEMO-RK-0181-1}', '8{DEMO-RK-0181}', '01', '01002G', 0, 'GYS006', '002', '0301001', '铁钉', '50mm', 'kg',
   7.2, 5, 36, 5, '自购', NULL, NULL, NULL, 0),
  ('1{DEMO-DB-0181-1}', '1{DEMO-DB-0181}', '01', '01002G', 3, 'GYS006', '002', '0301001', '铁钉', '50mm', 'kg',
   7.2, 5, 36, -5, '调拨', NULL, NULL, NULL, 0),
  ('1{DEMO-YJ-0181-1}', '1{DEMO-YJ-0181}', '01', '01002G', 6, 'GYS004', '004', '204001001001', '钢管', 'Φ48×3.5', 'm',
   0.02, 100, 62, 0, '周材月结', 31, '2024-05-01', '2024-05-31', 0);
