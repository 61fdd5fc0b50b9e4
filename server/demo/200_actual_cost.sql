-- Actual cost of the demo project 01001G over March and April 2024: a material issue, a
-- subcontract bill and a labour-team bill of a counterparty whose name holds an apostrophe (the
-- labour bills of March come from 160_settlements.sql).
INSERT INTO Oper002 (MachID, BillNO, ComID, ProjID, OperType, itype, JSType, JSYear, JSMonth, JSDate, CGComID,
                     CGComName, CostID, OperaterID, UpdateTime, IsAudi) VALUES
  ('1{DEMO-CK-0200}', 'NO.200', '01', '01001G', 1, 0, '自购', 2024, 4, '2024-04-08', 'GYS002', '河北钢铁贸易有限公司',
   '002', '系统管理员', '2024-04-08', 1);
INSERT INTO Oper0021 (PKID, MachID, ComID, ProjID, OperType, CGComID, CostID, MaterialID, sName, TheType, TheUnit,
                      Price, Total, TotalMoney, SycTotal, JSType, IsAudi) VALUES
  ('1{DEMO-CK-0200-1}', '1{DEMO-CK-0200}', '01', '01001G', 1, 'GYS002', '002', '202001001001', '螺纹钢',
   'HRB400 Φ12', 't', 4300, 20, 86000, -20, '自购', 1);
INSERT INTO Oper008 (MachID, BillNO, ComID, ProjID, ProjName, CGComID, CGComName, JSYear, JSMonth, JSDate, JSType, OperType,
                     CostID, ContractNO, OperaterID, UpdateTime, IsAudi) VALUES
  ('FB200-01', 'NO.FB-200', '01', '01001G', '示范大厦工程', 'CG005', '华夏幕墙分包有限公司', 2024, 4, '2024-04-18', '合同范围内', 1,
   '005', 'FB-2024-200', 'zhangsan', '2024-04-18', 1);
INSERT INTO Oper0081 (PKID, MachID, ComID, ProjID, OperType, SubProjID, sName, TheType, TheUnit, Price, Total, TotalMoney, JSType,
                      IsAudi, OperaterID, UpdateTime) VALUES
  ('FB200-01-L1', 'FB200-01', '01', '01001G', 1, 'QDBH-003', '玻璃幕墙安装', '隐框', 'm2', 320, 150, 48000, '合同范围内', 1,
   'zhangsan', '2024-04-18');
INSERT INTO oper009 (MachID, BillNO, ComID, ProjID, ProjName, CGComID, CGComName, ProjGroupID, ProjGroupName, GroupMgr, JSYear, JSMonth,
                     JSDate, JSType, OperType, CostID, ContractNO, sMemo, OperaterID, UpdateTime, IsAudi) VALUES
  ('SF200-01', 'NO.SF-200', '01', '01001G', '示范大厦工程', 'CG200', 'O''Brien劳务有限公司', 'BZ002', '木工班组', '李木', 2024, 4,
   '2024-04-25', '成控工程', 1, '001', 'LWFB-2024-200', '四月模板收方', 'zhangsan', '2024-04-25', 1);
INSERT INTO oper0091 (PKID, MachID, ComID, ProjID, OperType, SubProjID, sName, TheUnit, Price, Total, TotalMoney, DisCount, JSType,
                      IsAudi, OperaterID, UpdateTime) VALUES
  ('SF200-01-L1', 'SF200-01', '01', '01001G', 1, 'QDBH-004', '模板支设', '工日', 300, 100, 30000, 100, '合同范围内', 1, 'zhangsan',
   '2024-04-25');
-- Variation headers beyond one page of 150, of every kind (1, 2, 3, 12, 13, 15).
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 156)
INSERT INTO bg002 (MachID, ComID, ProjID, JSTYPE, JSYear, JSMonth, JSDate, BillNO, ContractNO, IsAudi, OperType, TotalMoney,
                   OperaterID, UpdateTime)
SELECT 'BG-P' || printf('%03d', i), '01', '01001G', char(65 + i % 6) || '类', 2024, 1 + i % 12,
       printf('2024-%02d-%02d', 1 + i % 12, 1 + i % 28), 'BGX.' || printf('%04d', i), 'HT-BG-' || (i % 5), i % 2,
       CASE i % 6 WHEN 0 THEN 1 WHEN 1 THEN 2 WHEN 2 THEN 3 WHEN 3 THEN 12 WHEN 4 THEN 13 ELSE 15 END, 100 * i, '系统管理员',
       printf('2024-%02d-%02d', 1 + i % 12, 1 + i % 28)
FROM n;
-- The income report: the monthly output rows (kind 5) of two months of a unit work.
INSERT INTO Cost010 (MachID, ComID, ProjID, GProjID, JSYear, JSMonth, JSDate, JSType, SName, SubProjID, TotalMoney, CurTotalMoney, IsAudi) VALUES
  ('YB01001G001P202403', '01', '01001G001P', '01001G', 2024, 3, '2024-03-31', '5', '本月产值合计', 'YB', 185000, 176000, 1),
  ('YB01001G001P202404', '01', '01001G001P', '01001G', 2024, 4, '2024-04-30', '5', '本月产值合计', 'YB', 212000, 198500, 0);
-- Output value of the demo project by owner and month.
INSERT INTO SG010 (MachID, ComID, ProjID, JsDate, JSYear, JSMonth, JSType, cgcomid, cgcomName, bywcl, OperaterID, UpdateTime) VALUES
  ('SG-0001', '01', '01001G', '2024-03-25', 2024, 3, '0', 'CG001', '示范建设集团', 320000, '系统管理员', '2024-03-25'),
  ('SG-0002', '01', '01001G', '2024-04-25', 2024, 4, '0', 'CG001', '示范建设集团', 410000, '系统管理员', '2024-04-25'),
  ('SG-0003', '01', '01001G001P', '2024-04-26', 2024, 4, '0', 'CG001', '示范建设集团', 150000, '系统管理员', '2024-04-26');
