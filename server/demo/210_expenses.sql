-- Expense demo rows of company 01, project 01001G: other expenses with tax (one for the curtain-wall
-- subcontract, one red reversal), 160 routine expense bills of 2026 so the expense list pages, an
-- invoice, a cheque, and the rights of group 001 on the expense windows and the bill lists.
-- The control amounts are the cost accounts' CtlMoney (043_costcontrol.sql).

UPDATE Oper004 SET TheType = '费用', TotalMoney = 240000, IsAudi = 0, IsHZ = 0 WHERE MachID = 'QT34-01' AND TheType IS NULL;

INSERT INTO Oper004 (MachID, AID, ComID, ProjID, OperType, TheType, JSTYPE, BillNO, CGComID, CGComName, ContractID, ContractNO,
                     JSYear, JSMonth, JSDay, JSDate, TotalMoney, OperaterID, UpdateTime, IsAudi, IsHZ, ProjMgr, FinaMgr, SubProjID,
                     UseAddr, sMemo) VALUES
  ('{DEMO-FY-0001}', 1001, '01', '01001G', 0, '费用', '费用', 'NO.FY001', 'GYS001', '北京宏达劳务有限公司', 'HT34-02', 'GCFB-2024-001',
   2026, 11, 12, '2026-11-12', 11300, 'Admin', '2026-11-12', 0, 0, '李明', '王芳', '01001G001P', '示范大厦主楼', '幕墙分包的进场检测费'),
  ('{DEMO-FY-0002}', 1002, '01', '01001G', 0, '费用', '费用', 'NO.FY002', '01001G', '本项目', '', '',
   2026, 12, 3, '2026-12-03', 5300, 'Admin', '2026-12-03', 0, 0, '李明', '王芳', '', '示范大厦', '冬季施工保温材料'),
  ('{DEMO-FY-0003}', 1003, '01', '01001G', 0, '费用', '费用', '红字NO.FY002', '01001G', '本项目', '', '',
   2026, 12, 9, '2026-12-09', -5300, 'Admin', '2026-12-09', 0, 1, '李明', '王芳', '', '示范大厦', '冲销冬季施工保温材料');

INSERT INTO Oper0041 (PKID, MachID, AID, ComID, ProjID, OperType, CostID, sName, Quote, Total, Price, taxje, tax, NTPrice, TotalMoney,
                      sMemo, IsAudi, HavePay, JSType, UpdateTime, ContractID) VALUES
  ('{DEMO-FY-0001-1}', '{DEMO-FY-0001}', 1001, '01', '01001G', 0, '005', '幕墙进场检测', '检测费', 1, 11300, 1300, 13, 10000, 11300,
   '', 0, 0, '费用', '2026-11-12', 'HT34-02'),
  ('{DEMO-FY-0002-1}', '{DEMO-FY-0002}', 1002, '01', '01001G', 0, '011001', '保温棉被', '冬季施工', 20, 265, 610, 13, 234.51, 5300,
   '', 0, 0, '费用', '2026-12-03', ''),
  ('{DEMO-FY-0003-1}', '{DEMO-FY-0003}', 1003, '01', '01001G', 0, '011001', '保温棉被', '冬季施工', -20, 265, 610, 13, 234.51, -5300,
   '', 0, 0, '费用', '2026-12-09', '');

-- Routine expenses: 160 bills of 100.00 each on the night-work account, two to five a week through 2026.
INSERT INTO Oper004 (MachID, AID, ComID, ProjID, OperType, TheType, JSTYPE, BillNO, CGComID, CGComName, JSYear, JSMonth, JSDay, JSDate,
                     TotalMoney, OperaterID, UpdateTime, IsAudi, IsHZ, ProjMgr, FinaMgr, UseAddr, sMemo)
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 160)
SELECT printf('{DEMO-FYR-%04d}', i), 2000 + i, '01', '01001G', 0, '费用', '费用', printf('NO.R%04d', i), '01001G', '本项目',
       2026, CAST(strftime('%m', date('2026-01-02', '+' || (i * 2) || ' days')) AS INTEGER),
       CAST(strftime('%d', date('2026-01-02', '+' || (i * 2) || ' days')) AS INTEGER),
       date('2026-01-02', '+' || (i * 2) || ' days'), 100, 'Admin', date('2026-01-02', '+' || (i * 2) || ' days'), 0, 0,
       '李明', '王芳', '示范大厦', '夜间施工照明'
  FROM n;

INSERT INTO Oper0041 (PKID, MachID, AID, ComID, ProjID, OperType, CostID, sName, Quote, Total, Price, taxje, tax, NTPrice, TotalMoney,
                      IsAudi, HavePay, JSType, UpdateTime)
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 160)
SELECT printf('{DEMO-FYR-%04d-1}', i), printf('{DEMO-FYR-%04d}', i), 2000 + i, '01', '01001G', 0, '011002', '照明用电', '夜间施工',
       1, 100, 0, 0, 100, 100, 0, 0, '费用', date('2026-01-02', '+' || (i * 2) || ' days')
  FROM n;

-- An invoice received from the curtain-wall subcontractor.
INSERT INTO FP001 (MachID, ComID, ProjID, OperType, TheType, JSTYPE, BillNO, JSYear, JSMonth, JSDay, JSDate, CGComID, CGComName,
                   ContractID, ContractNO, TotalMoney, IsHZ, IsAudi, OperaterID, UpdateTime, ProjMgr, FinaMgr, FPNO, sMemo) VALUES
  ('{DEMO-FP-0001}', '01', '01001G', 0, '发票', '发票', 'NO.FP001', 2026, 11, 20, '2026-11-20', 'GYS001', '北京宏达劳务有限公司',
   'HT34-02', 'GCFB-2024-001', 226000, 0, 0, 'Admin', '2026-11-20', '李明', '王芳', '11002233', '幕墙工程进度款发票');
INSERT INTO FP0011 (PKID, MachID, ComID, ProjID, CostID, sName, Quote, Total, Price, taxje, tax, NTPrice, TotalMoney, IsAudi, HavePay,
                    JSType, OperType, UpdateTime, ContractID) VALUES
  ('{DEMO-FP-0001-1}', '{DEMO-FP-0001}', '01', '01001G', '005', '幕墙工程款', '增值税专用发票', 1, 226000, 26000, 13, 200000, 226000,
   0, 0, '发票', 0, '2026-11-20', 'HT34-02');

-- A cheque paid to the steel supplier.
INSERT INTO ZP001 (MachID, ComID, ProjID, OperType, TheType, JSTYPE, BillNO, JSYear, JSMonth, JSDay, JSDate, CGComID, CGComName,
                   TotalMoney, IsHZ, IsAudi, OperaterID, UpdateTime, BankName, BankID, ZPNO, sMemo) VALUES
  ('{DEMO-ZP-0001}', '01', '01001G', 0, '支票', '支票', 'NO.ZP001', 2026, 11, 10, '2026-11-10', 'GYS002', '河北钢铁贸易有限公司',
   100000, 0, 0, 'Admin', '2026-11-10', '工商银行', '100201', 'ZP-20261110-01', '钢材款转账支票');
INSERT INTO ZP0011 (PKID, MachID, ComID, ProjID, CostID, sName, Quote, Total, Price, taxje, tax, NTPrice, TotalMoney, IsAudi, HavePay,
                    JSType, OperType, UpdateTime) VALUES
  ('{DEMO-ZP-0001-1}', '{DEMO-ZP-0001}', '01', '01001G', '002001001', '钢材', '支付钢材款', 1, 100000, 0, 0, 100000, 100000, 0, 0,
   '支票', 0, '2026-11-10');

-- Rights of group 001 (and its member zhangsan) on the expense windows and the bill lists.
INSERT INTO Sys005 (objectid, classname, objectname, parentid, sysflag, belongForm, IsBill, MulAudi, ActName, IsClose) VALUES
  ('FYZJ', '', '费用与票据', '', 1, '', 0, 0, '费用与票据', 0),
  ('FYZJ01', 'TFrmFinaExpense', '其它发生费用', 'FYZJ', 1, 'TFrmFinaExpense', 1, 0, '其它发生费用', 0),
  ('FYZJ02', 'TFrmFinaExpense', '发票信息', 'FYZJ', 1, 'TFrmFinaExpense', 1, 0, '发票信息', 0),
  ('FYZJ03', 'TFrmFinaExpense', '支票信息', 'FYZJ', 1, 'TFrmFinaExpense', 1, 0, '支票信息', 0),
  ('FYZJ04', 'TFrmCWList', '收付单据列表', 'FYZJ', 1, 'TFrmCWList', 0, 0, '收付单据列表', 0),
  ('FYZJ05', 'TFrmFinaExpenseList', '费用单据列表', 'FYZJ', 1, 'TFrmFinaExpenseList', 0, 0, '费用单据列表', 0);

INSERT INTO sys003 (comID, roleID, ObjectID, cansee, canadd, candel, canedit, canquery, cancopy, canaudit, canreaudit, canexport, canprint, sother)
SELECT '01', '001', objectid, '1', '1', '0', '1', '1', '0', '1', '0', '1', '1', '' FROM Sys005 WHERE objectid LIKE 'FYZJ%';
INSERT INTO sys004 (ComID, UserID, ObjectID, RoleID, cansee, canadd, candel, canedit, canquery, cancopy, canaudit, canreaudit, canexport, canprint, sother)
SELECT comID, '5A48414E4753414E', ObjectID, roleID, cansee, canadd, candel, canedit, canquery, cancopy, canaudit, canreaudit, canexport, canprint, sother
FROM sys003 WHERE comID = '01' AND roleID = '001' AND ObjectID LIKE 'FYZJ%';
