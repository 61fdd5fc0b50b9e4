-- Users, groups and rights: a company administrator, the functional areas and some windows of
-- each, sequences and dictionary types for the administration windows.

-- "gsadmin" (password "123456") administers company 01: project level 88, data level 9; the group
-- "公司管理人员" gives it the users, groups and rights windows.
INSERT INTO sys001 (ComID, RoleID, UserID, UserName, sPassword, UserLevel, EmpowerType, AutoID, isDelete, UserDisplay, Valide,
                    DataLevel, AudiLevel, ZW, Tel, QQ)
VALUES ('01', '002', 'gsadmin', '公司管理员', 'e10adc3949ba59abbe56e057f20f883e', 88, '仅密码验证', '475341444D494E', 0,
        '公司管理员', 0, 9, 3, '商务经理', '13800000001', '10001');

INSERT INTO sys002 (comID, roleID, rolename, roletype, smemo, RegDefalt) VALUES
  ('01', '003', '材料人员', '1', '材料部门', '否'),
  ('01', '004', '质量安全人员', '1', '质量安全部门', '否');

INSERT INTO Sys030 (ComID, UserID, RoleID) VALUES
  ('01', '475341444D494E', '002'),
  ('01', '5A48414E4753414E', '003'),
  ('01', '5A48414E4753414E', '004');

-- The functional areas the rights windows show, with some windows and bills of each.
INSERT INTO Sys005 (objectid, classname, objectname, parentid, sysflag, belongForm, IsBill, MulAudi, ActName, IsClose) VALUES
  ('P0102', '', '人工管理', 'P01', 1, '', 0, 0, '人工管理', 0),
  ('P0102001', 'TFrmRGJS', '劳务结算单', 'P0102', 1, 'TFrmRGJS', 1, 2, '劳务结算单', 0),
  ('P0103', '', '材料管理', 'P01', 1, '', 0, 0, '材料管理', 0),
  ('P0103001', 'TFrmCLRK', '材料入库单', 'P0103', 1, 'TFrmCLRK', 1, 1, '材料入库单', 0),
  ('P0103002', 'TFrmCLCK', '材料出库单', 'P0103', 1, 'TFrmCLCK', 1, 1, '材料出库单', 0),
  ('P0104', '', '机械.临设', 'P01', 1, '', 0, 0, '机械.临设', 0),
  ('P0104001', 'TFrmJXZL', '机械租赁单', 'P0104', 1, 'TFrmJXZL', 1, 1, '机械租赁单', 0),
  ('P0106', '', '办公管理', 'P01', 1, '', 0, 0, '办公管理', 0),
  ('P0107', '', '成本管理', 'P01', 1, '', 0, 0, '成本管理', 0),
  ('P0107001', 'TFrmCostAccount', '成本科目', 'P0107', 1, 'TFrmCostAccount', 0, 0, '成本科目', 0),
  ('P0108', '', '分包.变更', 'P01', 1, '', 0, 0, '分包.变更', 0),
  ('P0108001', 'TFrmFBJS', '分包结算单', 'P0108', 1, 'TFrmFBJS', 1, 2, '分包结算单', 0),
  ('P0109', '', '资金管理', 'P01', 1, '', 0, 0, '资金管理', 0),
  ('P0109001', 'TFrmFKD', '付款单', 'P0109', 1, 'TFrmFKD', 1, 3, '付款单', 0),
  ('P0110', '', '质量安全', 'P01', 1, '', 0, 0, '质量安全', 0),
  ('P0111', '', '生产管理', 'P01', 1, '', 0, 0, '生产管理', 0),
  ('P0111001', 'TFrmSGRZ', '施工日志', 'P0111', 1, 'TFrmSGRZ', 0, 0, '施工日志', 0),
  ('P0112', '', '合同管理', 'P01', 1, '', 0, 0, '合同管理', 0),
  ('P0112001', 'TFrmContract', '合同登记', 'P0112', 1, 'TFrmContract', 1, 2, '合同登记', 0),
  ('P0113', '', '档案管理', 'P01', 1, '', 0, 0, '档案管理', 0),
  ('P0114', '', '报表中心', 'P01', 1, '', 0, 0, '报表中心', 0),
  ('P0115', '', '控制指标', 'P01', 1, '', 0, 0, '控制指标', 0),
  ('P0115001', 'TFrmKZZB', '控制指标书', 'P0115', 1, 'TFrmKZZB', 1, 2, '控制指标书', 0),
  ('P0116', '', '验工月报', 'P01', 1, '', 0, 0, '验工月报', 0),
  ('P0116001', 'TFrmYGYB', '验工计价月报', 'P0116', 1, 'TFrmYGYB', 1, 2, '验工计价月报', 0),
  ('P0105009', 'TFrmQXCX', '权限查询', 'P0105', 1, 'TFrmQXCX', 0, 0, '权限查询', 0);

-- "公司管理人员" keeps users, groups and rights of the company; "材料人员" works on stock bills.
INSERT INTO sys003 (comID, roleID, ObjectID, cansee, canadd, candel, canedit, canquery, cancopy, canaudit, canreaudit, canexport, canprint, sother) VALUES
  ('01', '002', 'P0105', '1', '0', '0', '0', '1', '0', '0', '0', '0', '0', ''),
  ('01', '002', 'P0105002', '1', '1', '1', '1', '1', '0', '0', '0', '1', '1', ''),
  ('01', '002', 'P0105003', '1', '1', '1', '1', '1', '0', '0', '0', '1', '1', ''),
  ('01', '002', 'P0105004', '1', '1', '0', '1', '1', '0', '0', '0', '1', '1', ''),
  ('01', '002', 'P0105009', '1', '0', '0', '0', '1', '0', '0', '0', '1', '1', ''),
  ('01', '003', 'P0103001', '1', '1', '1', '1', '1', '0', '1', '0', '1', '1', ''),
  ('01', '003', 'P0103002', '1', '1', '1', '1', '1', '0', '0', '0', '1', '1', '');

-- The users' own rows, as the server computes them from the groups.
INSERT INTO sys004 (ComID, UserID, ObjectID, RoleID, cansee, canadd, candel, canedit, canquery, cancopy, canaudit, canreaudit, canexport, canprint, sother)
SELECT comID, '475341444D494E', ObjectID, roleID, cansee, canadd, candel, canedit, canquery, cancopy, canaudit, canreaudit, canexport, canprint, sother
FROM sys003 WHERE comID = '01' AND roleID = '002';
INSERT INTO sys004 (ComID, UserID, ObjectID, RoleID, cansee, canadd, candel, canedit, canquery, cancopy, canaudit, canreaudit, canexport, canprint, sother)
SELECT comID, '5A48414E4753414E', ObjectID, roleID, cansee, canadd, candel, canedit, canquery, cancopy, canaudit, canreaudit, canexport, canprint, sother
FROM sys003 WHERE comID = '01' AND roleID = '003';

-- Sequences the numbering window lists, and dictionary types.
INSERT INTO Sys006 (sName, BeginID, CurID, iStep, MLength, EndID) VALUES
  ('基础信息', 1, 20, 1, 3, 0),
  ('单位', 1, 3, 1, 3, 0);

INSERT INTO Sys007 (sNo, sType, sName, IsDefault, IsSys) VALUES
  ('001', '单位', '立方米', 1, 1), ('002', '单位', '平方米', 0, 0), ('003', '单位', '吨', 0, 0),
  ('01', '文档类别', '通知', 1, 0), ('02', '文档类别', '报告', 0, 0);
UPDATE Sys006 SET CurID = 4 WHERE sName = '01用户组编号';
