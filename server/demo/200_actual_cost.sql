-- The cost reports of the demo project 01001G read the bills of the other modules' demo rows
-- (labour-team bills of March and April, the subcontract bill of April, the material bills).
-- Variation headers beyond one page of 150, of the kinds 1, 2, 12, 13 and 15 (kind 3, the added
-- items, comes with the variation windows' demo rows).
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 156)
INSERT INTO bg002 (MachID, ComID, ProjID, JSTYPE, JSYear, JSMonth, JSDate, BillNO, ContractNO, IsAudi, OperType, TotalMoney,
                   OperaterID, UpdateTime)
SELECT 'BG-P' || printf('%03d', i), '01', '01001G', char(65 + i % 6) || '类', 2024, 1 + i % 12,
       printf('2024-%02d-%02d', 1 + i % 12, 1 + i % 28), 'BGX.' || printf('%04d', i), 'HT-BG-' || (i % 5), i % 2,
       CASE i % 5 WHEN 0 THEN 1 WHEN 1 THEN 2 WHEN 2 THEN 12 WHEN 3 THEN 13 ELSE 15 END, 100 * i, '系统管理员',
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
