-- Demo rows the contract windows read of other areas: staff of company 01 (executors) and bills
-- booked against the demo contracts (execution view). Rows another area already holds stay. The
-- material bills stand in the branch 0101C, so that the materials area's own demo stock of company
-- 01 stays as it is (the execution view matches bills by the contract number alone).

INSERT OR IGNORE INTO Base006 (MachID, ComID, ProjID, ClerkID, ClerkName) VALUES
  ('YG34-01', '01', '01001G', 'YG001', '张伟'),
  ('YG34-02', '01', '01001G', 'YG002', '王芳'),
  ('YG34-03', '01', '01001G', 'YG003', '李娜'),
  ('YG34-04', '01', '01001G', 'YG004', '刘洋'),
  ('YG34-05', '01', '01001G', 'YG005', '陈静'),
  ('YG34-06', '01', '01001G', 'YG006', '杨帆');

INSERT OR IGNORE INTO Oper002 (MachID, ComID, ProjID, OperType, BillNO, CGComID, CGComName, ContractNO, JSYear, JSMonth, JSDate) VALUES
  ('SL34-01', '0101C', '0101C001G', 2, 'SL-2024-001', 'GYS002', '河北钢铁贸易有限公司', 'CLHT-2024-001', 2024, 3, '2024-03-25'),
  ('SL34-02', '0101C', '0101C001G', 0, 'SL-2024-002', 'GYS002', '河北钢铁贸易有限公司', 'CLHT-2024-001', 2024, 4, '2024-04-10'),
  ('ZZ34-01', '0101C', '0101C001G', 5, 'ZZ-2024-001', 'GYS004', '京津机械租赁有限公司', 'ZCHT-2024-001', 2024, 3, '2024-03-26');
INSERT OR IGNORE INTO Oper0021 (PKID, MachID, ComID, ProjID, OperType, MaterialID, sName, TheType, TheUnit, Price, Total,
                                TotalMoney, BeginTime, EndTime) VALUES
  ('SL34-01-1', 'SL34-01', '0101C', '0101C001G', 2, '0401001', '防水卷材', 'SBS 4mm', 'm2', 38, 1200, 45600, NULL, NULL),
  ('SL34-02-1', 'SL34-02', '0101C', '0101C001G', 0, '0401001', '防水卷材', 'SBS 4mm', 'm2', 38, 800, 30400, NULL, NULL),
  ('ZZ34-01-1', 'ZZ34-01', '0101C', '0101C001G', 5, 'ZC001', '钢管', 'Φ48×3.5', 't·天', 4, 9000, 36000, '2024-03-01', '2024-03-25');
INSERT OR IGNORE INTO Oper001 (MachID, ComID, ProjID, OperType, BillNO, CGComID, CGComName, ContractNO, JSYear, JSMonth, JSDate) VALUES
  ('RG34-01', '01', '01001G', 0, 'RG-2024-001', 'GYS001', '北京宏达劳务有限公司', 'LWFB-2024-001', 2024, 3, '2024-03-28');
INSERT OR IGNORE INTO Oper0011 (PKID, MachID, ComID, ProjID, OperType, MaterialID, sName, TheUnit, Price, Total, TotalMoney) VALUES
  ('RG34-01-1', 'RG34-01', '01', '01001G', 0, 'RG001', '砌体劳务', 'm3', 150, 1000, 150000);
INSERT OR IGNORE INTO Oper003 (MachID, ComID, ProjID, OperType, BillNO, CGComID, CGComName, ContractNO, JSYear, JSMonth, JSDate) VALUES
  ('SB34-01', '01', '01001G', 0, 'SB-2024-001', 'GYS004', '京津机械租赁有限公司', 'SBZL-2024-001', 2024, 3, '2024-03-29');
INSERT OR IGNORE INTO Oper0031 (PKID, MachID, ComID, ProjID, FacilityID, sName, TheType, TheUnit, Price, Total, TotalMoney,
                                BeginTime, EndTime) VALUES
  ('SB34-01-1', 'SB34-01', '01', '01001G', 'SB001', '施工电梯', 'SC200/200', '台·月', 14000, 1, 14000, '2024-03-01', '2024-03-29');
INSERT OR IGNORE INTO Oper004 (MachID, ComID, ProjID, OperType, BillNO, CGComID, CGComName, ContractNO, JSYear, JSMonth, JSDate) VALUES
  ('QT34-01', '01', '01001G', 0, 'QT-2024-001', 'GYS001', '北京宏达劳务有限公司', 'GCFB-2024-001', 2024, 3, '2024-03-30');
INSERT OR IGNORE INTO Oper0041 (PKID, MachID, ComID, ProjID, CostID, sName, TotalMoney) VALUES
  ('QT34-01-1', 'QT34-01', '01', '01001G', '005', '幕墙进场费', 240000);
