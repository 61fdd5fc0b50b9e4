-- Ledger demo rows of company 01, project 01001G: receipt and payment vouchers of December 2026
-- and January 2027 with a deposit and an accrual line, and accounting vouchers of December 2025
-- and January 2026 (before the earlier demo vouchers), so that the ledgers show month and year
-- totals and the account books an opening balance carried into each new year.

INSERT INTO Fina001 (MachID, ComID, ProjID, BillNO, CredenceNO, CredenceType, JSYear, JSMonth, JSDay, JSDate, CGComID, CGComName,
                     OperType, OperaterID, UpdateTime, IsAudi, IsHZ, BankID, BankName) VALUES
  ('5{DEMO-FV-0215}', '01', '01001G', 'NO.215', '215', '付款', 2026, 12, 20, '2026-12-20', 'CG215', '示范劳务分包有限公司', 0, 'Admin',
   '2026-12-20', 0, 0, '', ''),
  ('6{DEMO-FV-0216}', '01', '01001G', 'NO.216', '216', '收款', 2027, 1, 10, '2027-01-10', 'CG215', '示范劳务分包有限公司', 0, 'Admin',
   '2027-01-10', 0, 0, '', '');

INSERT INTO Fina0011 (MachID, PKID, ComID, ProjID, CostID, CostName, Quote, ReceiptMoney, PayMoney, Direction, JSType, OperType, UpdateTime) VALUES
  ('5{DEMO-FV-0215}', '5{DEMO-FV-0215-1}', '01', '01001G', '1221', '其他应收款', '交投标保证金', 0, 500, '贷', '保证金', 0, '2026-12-20'),
  ('5{DEMO-FV-0215}', '5{DEMO-FV-0215-2}', '01', '01001G', '2211', '应付职工薪酬', '计提工资', 0, 800, '贷', '计提', 0, '2026-12-20'),
  ('6{DEMO-FV-0216}', '6{DEMO-FV-0216-1}', '01', '01001G', '100201', '工商银行', '退还保证金', 500, 0, '借', '收支', 0, '2027-01-10');

INSERT INTO Fina006 (MachID, ComID, ProjID, JSYear, JSMonth, JSDay, JSDate, BillNO, CGComID, CGComName, OperType, CredenceNO,
                     OperaterID, UpdateTime, IsAudi, IsHZ) VALUES
  ('3{DEMO-PZ-0215}', '01', '01001G', 2025, 12, 15, '2025-12-15', '011', '01001G', '本项目', 0, '011', 'Admin', '2026-12-15', 0, 0),
  ('4{DEMO-PZ-0216}', '01', '01001G', 2026, 1, 5, '2026-01-05', '012', '01001G', '本项目', 0, '012', 'Admin', '2027-01-05', 0, 0);

INSERT INTO Fina0061 (PKID, MachID, ComID, ProjID, CostID, CostName, Quote, ReceiptMoney, PayMoney, Direction, JSType, OperType, UpdateTime) VALUES
  ('3{DEMO-PZ-0215-1}', '3{DEMO-PZ-0215}', '01', '01001G', '100201', '工商银行', '收工程进度款', 200000, 0, '借', '收支', 0, '2025-12-15'),
  ('3{DEMO-PZ-0215-2}', '3{DEMO-PZ-0215}', '01', '01001G', '6001', '主营业务收入', '收工程进度款', 0, 200000, '贷', '收支', 0, '2025-12-15'),
  ('4{DEMO-PZ-0216-1}', '4{DEMO-PZ-0216}', '01', '01001G', '6401', '主营业务成本', '结转材料成本', 50000, 0, '借', '收支', 0, '2026-01-05'),
  ('4{DEMO-PZ-0216-2}', '4{DEMO-PZ-0216}', '01', '01001G', '100201', '工商银行', '结转材料成本', 0, 50000, '贷', '收支', 0, '2026-01-05');

-- Rights of group 001 (and its member zhangsan) on the ledgers and statements.
INSERT INTO Sys005 (objectid, classname, objectname, parentid, sysflag, belongForm, IsBill, MulAudi, ActName, IsClose) VALUES
  ('ZJ85B1', 'TFrmARAPDetail', '收付统计台帐', 'ZJ85', 1, 'TFrmARAPDetail', 0, 0, '收付统计台帐', 0),
  ('ZJ85B2', 'TFrmARAPTotal', '收付统计汇总', 'ZJ85', 1, 'TFrmARAPTotal', 0, 0, '收付统计汇总', 0),
  ('ZJ85B3', 'TFrmRepExpenseDetail', '其它费用台帐', 'ZJ85', 1, 'TFrmRepExpenseDetail', 0, 0, '其它费用台帐', 0),
  ('ZJ85B4', 'TFrmFinaDetail', '财务总账报表', 'ZJ85', 1, 'TFrmFinaDetail', 0, 0, '财务总账报表', 0),
  ('ZJ85B5', 'TFrmRepCWDetail', '资产负债表', 'ZJ85', 1, 'TFrmRepCWDetail', 0, 0, '资产负债表', 0);

INSERT INTO sys003 (comID, roleID, ObjectID, cansee, canadd, candel, canedit, canquery, cancopy, canaudit, canreaudit, canexport, canprint, sother)
SELECT '01', '001', objectid, '1', '0', '0', '0', '1', '0', '1', '0', '1', '1', '' FROM Sys005 WHERE objectid LIKE 'ZJ85B%';
INSERT INTO sys004 (ComID, UserID, ObjectID, RoleID, cansee, canadd, candel, canedit, canquery, cancopy, canaudit, canreaudit, canexport, canprint, sother)
SELECT comID, '5A48414E4753414E', ObjectID, roleID, cansee, canadd, candel, canedit, canquery, cancopy, canaudit, canreaudit, canexport, canprint, sother
FROM sys003 WHERE comID = '01' AND roleID = '001' AND ObjectID LIKE 'ZJ85B%';
