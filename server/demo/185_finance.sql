-- Finance demo rows of company 01, project 01001G: receipt and payment vouchers of November and
-- December 2026 (one a red reversal), accounting vouchers with profit-and-loss accounts, opening
-- balances, an earlier write-off of a material receipt line, and the rights of group 001.

-- Accounts of the double entry beside the cost accounts (classes 4 and 5 of the account window).
INSERT INTO Fina002 (ComID, ProjID, CostID, ParentID, sLevel, CostName, OperName, sType, ACType, sNO, isLast, MachID) VALUES
  ('01', '01001G', '1002', '', '一级', '银行存款', '资产', '资产', 4, '1002', 0, 'FIN-01-1002'),
  ('01', '01001G', '100201', '1002', '二级', '工商银行', '资产', '资产', 4, '100201', 1, 'FIN-01-100201'),
  ('01', '01001G', '4103', '', '一级', '本年利润', '权益', '权益', 4, '4103', 1, 'FIN-01-4103'),
  ('01', '01001G', '6001', '', '一级', '主营业务收入', '损益', '损益', 5, '6001', 1, 'FIN-01-6001'),
  ('01', '01001G', '6401', '', '一级', '主营业务成本', '损益', '损益', 5, '6401', 1, 'FIN-01-6401');

-- The same accounts among the defaults a new project takes (InitProj).
INSERT INTO Fina002def (ComID, ProjID, CostID, ParentID, sLevel, CostName, OperName, sType, ACType, sNO, isLast, MachID) VALUES
  ('00', '00001G', '1002', '', '一级', '银行存款', '资产', '资产', 4, '1002', 0, 'DEF-1002'),
  ('00', '00001G', '100201', '1002', '二级', '工商银行', '资产', '资产', 4, '100201', 1, 'DEF-100201'),
  ('00', '00001G', '4103', '', '一级', '本年利润', '权益', '权益', 4, '4103', 1, 'DEF-4103'),
  ('00', '00001G', '6001', '', '一级', '主营业务收入', '损益', '损益', 5, '6001', 1, 'DEF-6001'),
  ('00', '00001G', '6401', '', '一级', '主营业务成本', '损益', '损益', 5, '6401', 1, 'DEF-6401');

-- Receipt and payment vouchers.
INSERT INTO Fina001 (MachID, ComID, ProjID, BillNO, CredenceType, JSYear, JSMonth, JSDay, JSDate, CGComID, CGComName, OperType,
                     OperaterID, UpdateTime, IsAudi, IsHZ, BankID, BankName) VALUES
  ('1{DEMO-FV-0001}', '01', '01001G', 'NO.001', '付款', 2026, 11, 10, '2026-11-10', 'GYS002', '河北钢铁贸易有限公司', 0, 'Admin', '2026-11-10', 0, 0, '', ''),
  ('2{DEMO-FV-0002}', '01', '01001G', 'NO.002', '付款', 2026, 11, 20, '2026-11-20', 'CG002', '华北建材贸易有限公司', 0, 'Admin', '2026-11-20', 0, 0, '', ''),
  ('3{DEMO-FV-0003}', '01', '01001G', 'NO.003', '收款', 2026, 12, 5, '2026-12-05', 'CG001', '北京示范置业有限公司', 0, 'Admin', '2026-12-05', 0, 0, '', ''),
  ('4{DEMO-FV-0004}', '01', '01001G', '红字NO.002', '付款', 2026, 12, 8, '2026-12-08', 'CG002', '华北建材贸易有限公司', 0, 'Admin', '2026-12-08', 0, 1, '', '');

INSERT INTO Fina0011 (MachID, PKID, ComID, ProjID, CostID, CostName, Quote, ReceiptMoney, PayMoney, Direction, JSType, OperType, UpdateTime) VALUES
  ('1{DEMO-FV-0001}', '1{DEMO-FV-0001-1}', '01', '01001G', '002001001', '钢材', '支付钢材款', 0, 100000, '贷', '收支', 0, '2026-11-10'),
  ('2{DEMO-FV-0002}', '2{DEMO-FV-0002-1}', '01', '01001G', '002002', '辅助材料', '支付辅材款', 0, 2000, '贷', '收支', 0, '2026-11-20'),
  ('3{DEMO-FV-0003}', '3{DEMO-FV-0003-1}', '01', '01001G', '6001', '主营业务收入', '收工程进度款', 500000, 0, '借', '收支', 0, '2026-12-05'),
  ('4{DEMO-FV-0004}', '4{DEMO-FV-0004-1}', '01', '01001G', '002002', '辅助材料', '支付辅材款', 0, -2000, '贷', '收支', 0, '2026-12-08');

-- Accounting vouchers of November 2026.
INSERT INTO Fina006 (MachID, ComID, ProjID, JSYear, JSMonth, JSDay, JSDate, BillNO, CGComID, CGComName, OperType, CredenceNO,
                     OperaterID, UpdateTime, IsAudi, IsHZ) VALUES
  ('1{DEMO-PZ-0001}', '01', '01001G', 2026, 11, 25, '2026-11-25', '001', '01001G', '本项目', 0, '001', 'Admin', '2026-11-25', 0, 0),
  ('2{DEMO-PZ-0002}', '01', '01001G', 2026, 11, 28, '2026-11-28', '002', '01001G', '本项目', 0, '002', 'Admin', '2026-11-28', 0, 0);

INSERT INTO Fina0061 (PKID, MachID, ComID, ProjID, CostID, CostName, Quote, ReceiptMoney, PayMoney, Direction, JSType, OperType, UpdateTime) VALUES
  ('1{DEMO-PZ-0001-1}', '1{DEMO-PZ-0001}', '01', '01001G', '100201', '工商银行', '收工程款', 500000, 0, '借', '收支', 0, '2026-11-25'),
  ('1{DEMO-PZ-0001-2}', '1{DEMO-PZ-0001}', '01', '01001G', '6001', '主营业务收入', '收工程款', 0, 500000, '贷', '收支', 0, '2026-11-25'),
  ('2{DEMO-PZ-0002-1}', '2{DEMO-PZ-0002}', '01', '01001G', '6401', '主营业务成本', '结转成本', 300000, 0, '借', '收支', 0, '2026-11-28'),
  ('2{DEMO-PZ-0002-2}', '2{DEMO-PZ-0002}', '01', '01001G', '100201', '工商银行', '结转成本', 0, 300000, '贷', '收支', 0, '2026-11-28');

-- Opening balances.
INSERT INTO ARAP001 (MachID, ComID, ProjID, CGComID, CGComName, isDelete, AR, AP, Balance, Currency, OperaterID, UpdateTime,
                     JSYear, JSMonth, JSDay, JSDate, ReceiptMoney, PayMoney) VALUES
  ('1{DEMO-QC-0001}', '01', '01001G', 'CG001', '北京示范置业有限公司', 0, 100000, 40000, 60000, '人民币', 'Admin', '2026-01-01', 2026, 1, 1, '2026-01-01', 0, 0),
  ('2{DEMO-QC-0002}', '01', '01001G', 'GYS002', '河北钢铁贸易有限公司', 0, 0, 20000, 0, '人民币', 'Admin', '2026-01-01', 2026, 1, 1, '2026-01-01', 0, 0);

-- An earlier write-off of a material receipt line.
INSERT INTO Fina0012 (MachID, CredenceType, BillNO, ComID, ProjID, CGComID, CGComName, sName, Quote, TotalMoney, HavePay, PayMoney,
                      JSYear, JSMonth, JSDay, JSDate, OperType, OperaterID, UpdateTime, IsLock) VALUES
  ('1{DEMO-RK-0001-1}', '收料', 'NO.4612345678', '01', '01001G', 'GYS002', '河北钢铁贸易有限公司', '螺纹钢', '螺纹钢', 430000, 0, 100000,
   2026, 11, 10, '2026-11-10', 3, 'Admin', '2026-11-10', 1);

-- Rights of group 001 (and its member zhangsan) on the finance windows.
INSERT INTO Sys005 (objectid, classname, objectname, parentid, sysflag, belongForm, IsBill, MulAudi, ActName, IsClose) VALUES
  ('ZJ85', '', '应收应付', '', 1, '', 0, 0, '应收应付', 0),
  ('ZJ8501', 'TFrmCGComARAPDetail', '应收应付明细', 'ZJ85', 1, 'TFrmCGComARAPDetail', 0, 0, '应收应付明细', 0),
  ('ZJ8502', 'TFrmCGComARAPTotal', '应收应付总帐', 'ZJ85', 1, 'TFrmCGComARAPTotal', 0, 0, '应收应付总帐', 0),
  ('ZJ8503', 'TFrmCGComARAPMonthTotal', '应收应付月报', 'ZJ85', 1, 'TFrmCGComARAPMonthTotal', 0, 0, '应收应付月报', 0),
  ('ZJ8504', 'TFrmFinancingInit', '初始建账', 'ZJ85', 1, 'TFrmFinancingInit', 0, 0, '初始建账', 0),
  ('ZJ8505', 'TFrmARAPInvoice', '财务收付凭证', 'ZJ85', 1, 'TFrmARAPInvoice', 1, 0, '财务收付凭证', 0),
  ('ZJ8506', 'TFrmARAPInvoice', '合同收支记账', 'ZJ85', 1, 'TFrmARAPInvoice', 1, 0, '合同收支记账', 0),
  ('ZJ8507', 'TFrmFinaInvoice', '财务记账凭证', 'ZJ85', 1, 'TFrmFinaInvoice', 1, 0, '财务记账凭证', 0),
  ('ZJ8508', 'TFrmWriteOffBill', '业务单据核销', 'ZJ85', 1, 'TFrmWriteOffBill', 0, 0, '业务单据核销', 0);

INSERT INTO sys003 (comID, roleID, ObjectID, cansee, canadd, candel, canedit, canquery, cancopy, canaudit, canreaudit, canexport, canprint, sother)
SELECT '01', '001', objectid, '1', '1', '0', '1', '1', '0', '0', '0', '1', '1', '' FROM Sys005 WHERE objectid LIKE 'ZJ85%';
INSERT INTO sys004 (ComID, UserID, ObjectID, RoleID, cansee, canadd, candel, canedit, canquery, cancopy, canaudit, canreaudit, canexport, canprint, sother)
SELECT comID, '5A48414E4753414E', ObjectID, roleID, cansee, canadd, candel, canedit, canquery, cancopy, canaudit, canreaudit, canexport, canprint, sother
FROM sys003 WHERE comID = '01' AND roleID = '001' AND ObjectID LIKE 'ZJ85%';
