-- Demo receipts and payments of two contracts of project 01001G, two implementation reports (one
-- stamped), change records of two months (one dated the day the database was made), and the three
-- windows as system objects with the rights of the group "项目人员" (audit included).

INSERT INTO Fina0011 (MachID, JSYear, JSMonth, JSDay, JSDate, CredenceType, CredenceNO, CGComID, CGComName, Quote,
                      ReceiptMoney, PayMoney, Direction, ComID, ContractID, ContractNO, ProjID, CostID, CostName,
                      OperType, IsAudi, OperaterID, UpdateTime) VALUES
  ('{35F1A001-0000-4000-8000-000000000001}', 2024, 2, 5, '2024-02-05', '收', 'S-001', 'JS001', '示范置业有限公司',
   '工程预付款', 8600000, 0, '借', '01', 'HT34-01', 'GCHT-2024-001', '01001G', '1003', '应收帐款', 0, 1, '系统管理员', '2024-02-05'),
  ('{35F1A001-0000-4000-8000-000000000002}', 2024, 3, 20, '2024-03-20', '收', 'S-002', 'JS001', '示范置业有限公司',
   '一季度进度款', 4300000, 0, '借', '01', 'HT34-01', 'GCHT-2024-001', '01001G', '1003', '应收帐款', 0, 0, '系统管理员', '2024-03-20'),
  ('{35F1A001-0000-4000-8000-000000000003}', 2024, 3, 10, '2024-03-10', '付', 'F-001', 'GYS001', '北京宏达劳务有限公司',
   '幕墙分包预付款', 0, 240000, '贷', '01', 'HT34-02', 'GCFB-2024-001', '01001G', '1004', '应付帐款', 0, 0, '系统管理员', '2024-03-10');

INSERT INTO doc005 (ReportNo, ReportName, Reporter, ReportDate, ReportID, ContractID, ComID, IsAudi, IsStamper, Stamper,
                    StamperDate, OperaterID, UpdateTime) VALUES
  ('BG-2024-001', '基础工程实施报告', '王建国', '2024-03-15', '202403151030{35F1A005-0000-4000-8000-000000000001}', 'HT34-01',
   '01', 1, 1, '王建国', '2024-03-18', '系统管理员', '2024-03-18'),
  ('BG-2024-002', '主体结构实施报告', '李明', '2024-04-10', '202404101100{35F1A005-0000-4000-8000-000000000002}', 'HT34-01',
   '01', 0, 0, NULL, NULL, '系统管理员', '2024-04-10');

INSERT INTO FinaChg (MachID, JSYear, JSMonth, JSDate, CGComID, CGComName, ContractID, ContractNO, ComID, ProjID, BillNO, Notes,
                     FeeTitle, OrBudget, ChgBudget, PlanBudget, OrConSum, ChgSum, ChgConSum, FactPay, FactRev, isLock, Quote,
                     OperaterID, UpdateTime) VALUES
  ('{35F1A0C0-0000-4000-8000-000000000001}', 2024, 3, '2024-03-01', 'GYS001', '北京宏达劳务有限公司', 'HT34-02', 'GCFB-2024-001',
   '01', '01001G', 'NO.001', '幕墙材料变更', '幕墙', 2400000, 120000, 2520000, 2400000, 120000, 2520000, 240000, 0, 0,
   '幕墙材料升级', '系统管理员', '2024-03-01'),
  ('{35F1A0C0-0000-4000-8000-000000000002}', 2024, 3, '2024-03-28', 'GYS004', '京津机械租赁有限公司', 'HT34-03', 'ZCHT-2024-001',
   '01', '01001G', 'NO.001', '租期延长', '租赁', 360000, 40000, 400000, 360000, 40000, 400000, 90000, 0, 0,
   '租期延长一个月', '系统管理员', '2024-03-28'),
  ('{35F1A0C0-0000-4000-8000-000000000003}', CAST(strftime('%Y', vt_getdate()) AS INTEGER),
   CAST(strftime('%m', vt_getdate()) AS INTEGER), date(vt_getdate()), 'GYS001', '北京宏达劳务有限公司', 'HT34-05',
   'LWFB-2024-001', '01', '01001G', 'NO.002', '增加零星用工', '劳务', 1200000, 60000, 1260000, 1200000, 60000, 1260000, 300000,
   0, 0, '零星用工', '系统管理员', date(vt_getdate()));

INSERT INTO Sys005 (objectid, classname, objectname, parentid, sysflag, belongForm, IsBill, MulAudi, ActName, IsClose) VALUES
  ('HT3501', 'TFrmPayInfo', '合同收付款', 'HT34', 1, 'TFrmPayInfo', 0, 0, '合同收付款', 0),
  ('HT3502', 'TFrmReportInfo', '合同实施报告', 'HT34', 1, 'TFrmReportInfo', 0, 0, '合同实施报告', 0),
  ('HT3503', 'TFrmFinaChgTotal', '变更汇总', 'HT34', 1, 'TFrmFinaChgTotal', 0, 0, '变更汇总', 0);

-- The group "项目人员" keeps and audits these records.
INSERT INTO sys003 (comID, roleID, ObjectID, cansee, canadd, candel, canedit, canquery, cancopy, canaudit, canreaudit, canexport, canprint, sother)
SELECT '01', '001', objectid, '1', '1', '1', '1', '1', '0', '1', '1', '1', '1', '' FROM Sys005 WHERE objectid LIKE 'HT35%';
INSERT INTO sys004 (ComID, UserID, ObjectID, RoleID, cansee, canadd, candel, canedit, canquery, cancopy, canaudit, canreaudit, canexport, canprint, sother)
SELECT comID, '5A48414E4753414E', ObjectID, roleID, cansee, canadd, candel, canedit, canquery, cancopy, canaudit, canreaudit, canexport, canprint, sother
FROM sys003 WHERE comID = '01' AND roleID = '001' AND ObjectID LIKE 'HT35%';

-- The change summary's numbers of company 01, project 01001G go on after the demo's "NO.002".
INSERT INTO Sys006 (sName, ComID, ProjID, BeginID, CurID, iStep, MLength, EndID, BegBZ, EndBZ) VALUES
  ('变更汇总', '01', '01001G', 1, 2, 1, 3, 0, '', '');
