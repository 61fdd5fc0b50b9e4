-- Demo settlement bills of project 01001G: the teams 钢筋班组 (BZ001) and 砌筑班组 (BZ003) of the
-- labour firm CG004 and the subcontractor CG006 (中建安装合作公司), against the labour (001) and
-- subcontract (005) control targets the cost plan of 01001G already holds: bills of every kind.

-- Measurement bill of 钢筋班组 (kind 1) and what it generated (6 always, 7 and 9 by its flags).
INSERT INTO oper009 (MachID, BillNO, ComID, ProjID, ProjName, CGComID, CGComName, ProjGroupID, ProjGroupName, GroupMgr, JSYear, JSMonth,
                     JSDate, JSType, OperType, CostID, ContractNO, sMemo, SourceID, OperaterID, UpdateTime, IsAudi) VALUES
  ('SF36-01', 'NO.SF-001', '01', '01001G', '示范大厦工程', 'CG004', '鑫泰劳务分包有限公司', 'BZ001', '钢筋班组', '王大力', 2024, 3, '2024-03-20',
   '成控工程', 1, '001', 'LWFB-2024-036', '三月钢筋绑扎收方', NULL, 'zhangsan', '2024-03-20', 1),
  ('SF36-01-6', 'NO.SF-001-6', '01', '01001G', '示范大厦工程', 'CG004', '鑫泰劳务分包有限公司', 'BZ001', '钢筋班组', '王大力', 2024, 3,
   '2024-03-20', '成控工程', 6, '001', 'LWFB-2024-036', '三月钢筋绑扎收方', 'SF36-01', 'zhangsan', '2024-03-20', 0),
  ('SF36-01-7', 'NO.SF-001-7', '01', '01001G', '示范大厦工程', 'CG004', '鑫泰劳务分包有限公司', 'BZ001', '钢筋班组', '王大力', 2024, 3,
   '2024-03-20', '成控工程', 7, '001', 'LWFB-2024-036', '三月钢筋绑扎收方', 'SF36-01', 'zhangsan', '2024-03-20', 0),
  ('SF36-01-9', 'NO.SF-001-9', '01', '01001G', '示范大厦工程', 'CG004', '鑫泰劳务分包有限公司', 'BZ001', '钢筋班组', '王大力', 2024, 3,
   '2024-03-20', '成控工程', 9, '001', 'LWFB-2024-036', '三月钢筋绑扎收方', 'SF36-01', 'zhangsan', '2024-03-20', 0),
  ('SF36-02', 'NO.SF-002', '01', '01001G', '示范大厦工程', 'CG004', '鑫泰劳务分包有限公司', 'BZ003', '砌筑班组', '张砌', 2024, 4, '2024-04-18',
   '成控工程', 1, '001', 'LWFB-2024-036', '四月砌体收方', NULL, 'Admin', '2024-04-18', 0),
  ('SF36-03', 'NO.SF-003', '01', '01001G', '示范大厦工程', 'CG004', '鑫泰劳务分包有限公司', 'BZ003', '砌筑班组', '张砌', 2024, 4, '2024-04-25',
   '成控工程', 8, '001', 'LWFB-2024-036', '四月机械费', NULL, 'Admin', '2024-04-25', 0),
  ('SF36-04', 'NO.SF-004', '01', '01001G', '示范大厦工程', 'CG004', '鑫泰劳务分包有限公司', 'BZ003', '砌筑班组', '张砌', 2024, 4, '2024-04-26',
   '零星工程', 1, '001', '', '零星修补', NULL, 'Admin', '2024-04-26', 0);
INSERT INTO oper0091 (PKID, MachID, ComID, ProjID, OperType, SubProjID, sName, TheUnit, Price, Total, TotalMoney, DisCount, JSType,
                      IsAudi, OperaterID, UpdateTime) VALUES
  ('SF36-01-L1', 'SF36-01', '01', '01001G', 1, 'QDBH-002', '钢筋绑扎', '工日', 250, 600, 150000, 100, '合同范围内', 1, 'zhangsan', '2024-03-20'),
  ('SF36-01-L2', 'SF36-01', '01', '01001G', 1, 'QDBH-001', '土方开挖', '工日', 175, 200, 35000, 100, '合同范围内', 1, 'zhangsan', '2024-03-20'),
  ('SF36-01-6-1', 'SF36-01-6', '01', '01001G', 6, 'QDBH-002', '钢筋绑扎', '工日', 250, 600, 150000, 100, '合同范围内', 0, 'zhangsan', '2024-03-20'),
  ('SF36-01-6-2', 'SF36-01-6', '01', '01001G', 6, 'QDBH-001', '土方开挖', '工日', 175, 200, 35000, 100, '合同范围内', 0, 'zhangsan', '2024-03-20'),
  ('SF36-01-7-1', 'SF36-01-7', '01', '01001G', 7, 'QDBH-002', '钢筋绑扎', '工日', 12, 600, 7200, 100, '合同范围内', 0, 'zhangsan', '2024-03-20'),
  ('SF36-01-9-1', 'SF36-01-9', '01', '01001G', 9, 'QDBH-002', '钢筋绑扎', '工日', 6, 600, 3600, 100, '合同范围内', 0, 'zhangsan', '2024-03-20'),
  ('SF36-02-L1', 'SF36-02', '01', '01001G', 1, 'QDBH-001', '土方开挖', '工日', 115, 300, 34500, 100, '合同范围内', 0, 'Admin', '2024-04-18'),
  ('SF36-03-L1', 'SF36-03', '01', '01001G', 8, 'QDBH-001', '土方开挖', '台班', 600, 4, 2400, 100, '合同范围内', 0, 'Admin', '2024-04-25'),
  ('SF36-04-L1', 'SF36-04', '01', '01001G', 1, '0001', '计日工', '工日', 200, 3, 600, 100, '合同范围内', 0, 'Admin', '2024-04-26');

-- Labour settlements of 砌筑班组: provisional (2) and supplementary (5).
INSERT INTO oper001 (MachID, BillNO, ComID, ProjID, ProjName, CGComID, CGComName, ProjGroupID, ProjGroupName, GroupMgr, JSYear, JSMonth,
                     JSDate, JSType, OperType, CostID, ContractNO, sMemo, OperaterID, UpdateTime, IsAudi) VALUES
  ('ZJ36-01', 'NO.ZJ-001', '01', '01001G', '示范大厦工程', 'CG004', '鑫泰劳务分包有限公司', 'BZ003', '砌筑班组', '张砌', 2024, 3, '2024-03-30',
   '合同范围内', 2, '001', 'LWFB-2024-036', '三月暂结', 'zhangsan', '2024-03-30', 1),
  ('JS36-01', 'NO.JS-001', '01', '01001G', '示范大厦工程', 'CG004', '鑫泰劳务分包有限公司', 'BZ003', '砌筑班组', '张砌', 2024, 5, '2024-05-10',
   '合同范围内', 5, '001', 'LWFB-2024-036', '钢筋补结', 'zhangsan', '2024-05-10', 0);
INSERT INTO Oper0011 (PKID, MachID, ComID, ProjID, OperType, SubProjID, MaterialID, sName, TheUnit, Price, Total, sjl, zjl, TotalMoney,
                      DisCount, JSType, yjje, kkje, havepay, IsAudi) VALUES
  ('ZJ36-01-1', 'ZJ36-01', '01', '01001G', 2, 'QDBH-002', '', '钢筋绑扎', '工日', 250, 600, NULL, NULL, 150000, 80, '合同范围内', NULL, 0,
   NULL, 1),
  ('ZJ36-01-2', 'ZJ36-01', '01', '01001G', 2, 'QDBH-001', '', '土方开挖', '工日', 175, 200, NULL, NULL, 35000, 80, '合同范围内', NULL, 0,
   NULL, 1),
  ('JS36-01-1', 'JS36-01', '01', '01001G', 5, 'QDBH-002', '', '钢筋绑扎', '工日', 250, NULL, 400, 600, 100000, 100, '合同范围内', 150000,
   0, 120000, 0);

-- Subcontract settlements of CG006: provisional (1) and supplementary (5).
INSERT INTO Oper008 (MachID, BillNO, ComID, ProjID, ProjName, CGComID, CGComName, ProjGroupID, ProjGroupName, JSYear, JSMonth, JSDate,
                     JSType, OperType, CostID, ContractNO, OperaterID, UpdateTime, IsAudi, HavePay) VALUES
  ('FB36-01', 'NO.FB-001', '01', '01001G', '示范大厦工程', 'CG006', '中建安装合作公司', 'CG006', '', 2024, 4, '2024-04-28', '合同范围内', 1,
   '005', 'FBHT-2024-001', 'Admin', '2024-04-28', 0, 0),
  ('FB36-02', 'NO.FB-002', '01', '01001G', '示范大厦工程', 'CG006', '中建安装合作公司', 'CG006', '', 2024, 6, '2024-06-15', '合同范围内', 5,
   '005', 'FBHT-2024-001', 'Admin', '2024-06-15', 0, 0);
INSERT INTO Oper0081 (PKID, MachID, ComID, ProjID, OperType, SubProjID, sName, TheUnit, Price, Total, sjl, zjl, TotalMoney, DisCount,
                      JSType, yjje, havepay, IsAudi) VALUES
  ('FB36-01-1', 'FB36-01', '01', '01001G', 1, 'QDBH-003', '幕墙工程', 'm2', 820, 1000, NULL, NULL, 820000, 70, '合同范围内', NULL, NULL, 0),
  ('FB36-02-1', 'FB36-02', '01', '01001G', 5, 'QDBH-003', '幕墙工程', 'm2', 820, NULL, 600, 1000, 492000, 100, '合同范围内', 820000, 574000, 0);

-- The settled totals the two provisional settlements came to (as MoveBZSFToRJFex computes them).
INSERT INTO SettleTotals (Kind, ComID, ProjID, CGComID, ProjGroupID, SubProjID, JSType, sName, TheUnit, Price, zjl, yjje, kkje, havepay) VALUES
  ('RG', '01', '01001G', 'CG004', 'BZ003', 'QDBH-001', '合同范围内', '土方开挖', '工日', 175, 200, 35000, 0, 28000),
  ('RG', '01', '01001G', 'CG004', 'BZ003', 'QDBH-002', '合同范围内', '钢筋绑扎', '工日', 250, 600, 150000, 0, 120000),
  ('FB', '01', '01001G', 'CG006', '', 'QDBH-003', '合同范围内', '幕墙工程', 'm2', 820, 1000, 820000, 0, 574000);

-- The windows as system objects; the group "项目人员" keeps the bills (no deleting, no audit) and
-- reads the lists and reports.
INSERT INTO Sys005 (objectid, classname, objectname, parentid, sysflag, belongForm, IsBill, MulAudi, ActName, IsClose) VALUES
  ('RG36', '', '劳务分包结算', '', 1, '', 0, 0, '劳务分包结算', 0),
  ('RG3601', 'TFrmProjPayMentInfoEx', '班组工程收方', 'RG36', 1, 'TFrmProjPayMentInfoEx', 1, 0, '班组工程收方', 0),
  ('RG3602', 'TFrmProjPayMentInfoEx', '清包收方暂结', 'RG36', 1, 'TFrmProjPayMentInfoEx', 1, 0, '清包收方暂结', 0),
  ('RG3603', 'TFrmProjPayMentInfoEx', '劳务费用单', 'RG36', 1, 'TFrmProjPayMentInfoEx', 1, 0, '劳务费用单', 0),
  ('RG3604', 'TFrmProjPayMentInfoEx', '零星工程收方', 'RG36', 1, 'TFrmProjPayMentInfoEx', 1, 0, '零星工程收方', 0),
  ('RG3605', 'TFrmProjPayMentInfoEx', '人工费暂结单', 'RG36', 1, 'TFrmProjPayMentInfoEx', 1, 0, '人工费暂结单', 0),
  ('RG3606', 'TFrmProjPayMentInfoEx', '人工费补结单', 'RG36', 1, 'TFrmProjPayMentInfoEx', 1, 0, '人工费补结单', 0),
  ('RG3607', 'TFrmProjPayMentInfoEx', '辅材费暂结单', 'RG36', 1, 'TFrmProjPayMentInfoEx', 1, 0, '辅材费暂结单', 0),
  ('RG3608', 'TFrmProjPayMentInfoEx', '机械费暂结单', 'RG36', 1, 'TFrmProjPayMentInfoEx', 1, 0, '机械费暂结单', 0),
  ('RG3609', 'TFrmProjPayMentInfoEx', '周材费暂结单', 'RG36', 1, 'TFrmProjPayMentInfoEx', 1, 0, '周材费暂结单', 0),
  ('RG3610', 'TFrmProjGCFB', '分包暂结算单', 'RG36', 1, 'TFrmProjGCFB', 1, 0, '分包暂结算单', 0),
  ('RG3611', 'TFrmProjGCFB', '分包补结算单', 'RG36', 1, 'TFrmProjGCFB', 1, 0, '分包补结算单', 0),
  ('RG3612', 'TFrmProjPayMentList', '收方单列表', 'RG36', 1, 'TFrmProjPayMentList', 0, 0, '收方单列表', 0),
  ('RG3613', 'TFrmProjPayMentList', '暂结单据列表', 'RG36', 1, 'TFrmProjPayMentList', 0, 0, '暂结单据列表', 0),
  ('RG3614', 'TFrmFBDList', '分包单据列表', 'RG36', 1, 'TFrmFBDList', 0, 0, '分包单据列表', 0),
  ('RG3615', 'TFrmRepPayMentDetail', '分包暂结明细', 'RG36', 1, 'TFrmRepPayMentDetail', 0, 0, '分包暂结明细', 0),
  ('RG3616', 'TFrmRepPaymentTotalSub', '分项暂结汇总', 'RG36', 1, 'TFrmRepPaymentTotalSub', 0, 0, '分项暂结汇总', 0),
  ('RG3617', 'TFrmRepPayMentDetailEx', '分项暂结明细', 'RG36', 1, 'TFrmRepPayMentDetailEx', 0, 0, '分项暂结明细', 0),
  ('RG3618', 'TFrmRepGCFBTJ', '分包汇总统计', 'RG36', 1, 'TFrmRepGCFBTJ', 0, 0, '分包汇总统计', 0),
  ('RG3619', 'TFrmRepGCFBTJ', '班组收方汇总', 'RG36', 1, 'TFrmRepGCFBTJ', 0, 0, '班组收方汇总', 0),
  ('RG3620', 'TFrmRepGCFBTJ', '清包收方汇总', 'RG36', 1, 'TFrmRepGCFBTJ', 0, 0, '清包收方汇总', 0),
  ('RG3621', 'TFrmRepGCFBTJrgfx', '人均产值', 'RG36', 1, 'TFrmRepGCFBTJrgfx', 0, 0, '人均产值', 0);
INSERT INTO sys003 (comID, roleID, ObjectID, cansee, canadd, candel, canedit, canquery, cancopy, canaudit, canreaudit, canexport, canprint, sother)
SELECT '01', '001', objectid, '1', '1', '0', '1', '1', '0', '0', '0', '1', '1', '' FROM Sys005 WHERE objectid LIKE 'RG36%';
INSERT INTO sys004 (ComID, UserID, ObjectID, RoleID, cansee, canadd, candel, canedit, canquery, cancopy, canaudit, canreaudit, canexport, canprint, sother)
SELECT comID, '5A48414E4753414E', ObjectID, roleID, cansee, canadd, candel, canedit, canquery, cancopy, canaudit, canreaudit, canexport, canprint, sother
FROM sys003 WHERE comID = '01' AND roleID = '001' AND ObjectID LIKE 'RG36%';
