-- Demo data for a first start: one group company with a branch, a few projects with unit works,
-- the users "Admin" (password "admin888") and "zhangsan" (password "123456"), the parameters
-- with their defaults, system objects and the plain user's rights through a group.

INSERT INTO base001 (ComID, ComName, ParentID, ComSimName, CEO, Tel, RegTime, isRoot, IDX, sNO, sLayer, EasyID, Province, City)
VALUES ('01', '示范建设集团有限公司', '', '示范集团', '王建国', '010-66668888', '2005-06-18', 1, '001', '01', '01', 'SFJSJTYXGS', '北京', '北京'),
       ('0101C', '示范建设集团第一工程有限公司', '01', '第一工程公司', '刘志强', '010-66669999', '2010-03-01', 0, '002', '0101C', '010101C', 'SFJSJTDYGCYXGS', '北京', '北京');

INSERT INTO base002 (ProjID, sNO, ProjName, ComID, ParentID, State, IsSingleProj, GProjID, BeginTime, PlanBeginTime, PlanEndTime,
                     BuildMode, ProjMgr, ADDR, 省, 市, TotalMoney, ConstructArea, ProjStruct, CGComName, DekName, LRZB, TaxSum, EasyID)
VALUES ('01001G', '01001G', '示范大厦工程', '01', '01', '施工', 0, '01001G', '2023-03-01', '2023-03-01', '2025-06-30',
        '自行施工', '李明', '朝阳区建国路88号', '北京', '北京', 12800, 56000, '框架结构', '北京示范置业有限公司', '', 8, 9, 'SFDSGC'),
       ('01001G001P', '01001G001P', '主楼', '01', '01001G', '施工', 1, '01001G', '2023-03-15', NULL, NULL,
        '自行施工', '李明', '朝阳区建国路88号', '北京', '北京', 9800, 42000, '框架结构', '北京示范置业有限公司', '', NULL, NULL, 'ZL'),
       ('01001G002P', '01001G002P', '裙楼', '01', '01001G', '施工', 1, '01001G', '2023-04-01', NULL, NULL,
        '自行施工', '李明', '朝阳区建国路88号', '北京', '北京', 3000, 14000, '框架结构', '北京示范置业有限公司', '', NULL, NULL, 'QL'),
       ('01002G', '01002G', '滨河花园住宅工程', '01', '01', '竣工', 0, '01002G', '2021-05-10', '2021-05-10', '2022-12-31',
        '自行施工', '赵刚', '通州区滨河路6号', '北京', '北京', 6500, 38000, '剪力墙结构', '滨河置业有限公司', '', 6, 9, 'BHHYZZGC'),
       ('0101C001G', '0101C001G', '城东道路改造工程', '0101C', '0101C', '施工', 0, '0101C001G', '2024-02-20', '2024-02-20', '2024-11-30',
        '自行施工', '孙伟', '城东大道', '北京', '北京', 2300, 0, '道路', '城东区市政管理局', '', 5, 9, 'CDDLGZGC');
UPDATE base002 SET EndTime = '2022-12-20', FinishTime = '2022-12-20' WHERE ProjID = '01002G';

-- Users. UserID "Admin" has every right; "zhangsan" sees only the projects granted in sys020.
INSERT INTO sys001 (ComID, RoleID, UserID, UserName, sPassword, UserLevel, EmpowerType, AutoID, isDelete, UserDisplay, Valide,
                    DataLevel, AudiLevel, ZW)
VALUES ('01', '', 'Admin', '系统管理员', '7fef6171469e80d32c0559f88b377245', 99, '仅密码验证', '41444D494E', 0, '系统管理员', 0, 99, 6, ''),
       ('01', '001', 'zhangsan', '张三', 'e10adc3949ba59abbe56e057f20f883e', 77, '仅密码验证', '5A48414E4753414E', 0, '张三', 0, 5, 1, '材料员');

INSERT INTO sys002 (comID, roleID, rolename, roletype, smemo, RegDefalt) VALUES
  ('01', '001', '项目人员', '1', '项目部人员', '否'),
  ('01', '002', '公司管理人员', '1', '公司机关人员', '否');

INSERT INTO Sys030 (ComID, UserID, RoleID) VALUES ('01', '5A48414E4753414E', '001');
INSERT INTO sys020 (ComID, UserID, ProjID) VALUES ('01', '5A48414E4753414E', '01001G');

-- System objects: areas (by their id prefix) and the windows below them.
INSERT INTO Sys005 (objectid, classname, objectname, parentid, sysflag, belongForm, IsBill, MulAudi, ActName, IsClose) VALUES
  ('P0101', '', '工程信息', 'P01', 1, '', 0, 0, '工程信息', 0),
  ('P0101001', 'TFrmProjUnitInfo', '建设项目', 'P0101', 1, 'TFrmProjUnitInfo', 0, 0, '建设项目', 0),
  ('P0101002', 'TFrmProjUnitInfo', '单位工程信息', 'P0101', 1, 'TFrmProjUnitInfo', 0, 0, '单位工程信息', 0),
  ('P0105', '', '系统管理', 'P01', 1, '', 0, 0, '系统管理', 0),
  ('P0105001', 'TFrmSysComName', '组织机构', 'P0105', 1, 'TFrmSysComName', 0, 0, '组织机构', 0),
  ('P0105002', 'TfrmSysUserRole', '系统用户', 'P0105', 1, 'TfrmSysUserRole', 0, 0, '系统用户', 0),
  ('P0105003', 'TFrmSysEmpwr', '系统用户组', 'P0105', 1, 'TFrmSysEmpwr', 0, 0, '系统用户组', 0),
  ('P0105004', 'TFrmSysEmpwrEx', '权限查看', 'P0105', 1, 'TFrmSysEmpwrEx', 0, 0, '权限查看', 0),
  ('P0105005', 'TFrmSysParams', '系统参数', 'P0105', 1, 'TFrmSysParams', 0, 0, '系统参数', 0),
  ('P0105006', 'TFrmSysSerial', '系统编号', 'P0105', 1, 'TFrmSysSerial', 0, 0, '系统编号', 0),
  ('P0105007', 'TFrmSysBaseInfo', '数据字典', 'P0105', 1, 'TFrmSysBaseInfo', 0, 0, '数据字典', 0),
  ('P0105008', 'TfrmSysObject', '系统对象', 'P0105', 1, 'TfrmSysObject', 0, 0, '系统对象', 0);

-- The group "项目人员" sees and queries projects and unit works and the dictionary.
INSERT INTO sys003 (comID, roleID, ObjectID, cansee, canadd, candel, canedit, canquery, cancopy, canaudit, canreaudit, canexport, canprint, sother) VALUES
  ('01', '001', 'P0101', '1', '0', '0', '0', '1', '0', '0', '0', '0', '0', ''),
  ('01', '001', 'P0101001', '1', '0', '0', '0', '1', '0', '0', '0', '1', '1', ''),
  ('01', '001', 'P0101002', '1', '0', '0', '0', '1', '0', '0', '0', '1', '1', ''),
  ('01', '001', 'P0105007', '1', '0', '0', '0', '1', '0', '0', '0', '0', '0', '');
-- The user's own rows, as the server computes them from the groups.
INSERT INTO sys004 (ComID, UserID, ObjectID, RoleID, cansee, canadd, candel, canedit, canquery, cancopy, canaudit, canreaudit, canexport, canprint, sother)
SELECT comID, '5A48414E4753414E', ObjectID, roleID, cansee, canadd, candel, canedit, canquery, cancopy, canaudit, canreaudit, canexport, canprint, sother
FROM sys003 WHERE comID = '01' AND roleID = '001';

-- Parameters of each company (ProjID empty) and project group, with their defaults.
INSERT INTO Sys090 (ComID, ProjID, sName, sVale)
SELECT g.column1, g.column2, p.column1, p.column2
FROM (VALUES ('01', ''), ('01', '01001G'), ('01', '01002G'), ('0101C', ''), ('0101C', '0101C001G')) AS g
CROSS JOIN (VALUES ('ACBegin', '26'), ('ACEnd', '25'), ('rgCellType', '0'), ('ResSelect', '0'),
                   ('sbksTime', '3:00'), ('sbjsTime', '9:00'), ('xbksTime', '17:00'), ('xbjsTime', '23:00'),
                   ('chkIsAZNot', '0'), ('Chk_isFlow', '0'), ('ChkYDJQ', '0'), ('ChkYMJQ', '0'),
                   ('IsMaterialPlan', '0'), ('chkSubProj', '0'), ('QTControl', '0'), ('ChkZBQD', '0'),
                   ('ChkTSQD', '0'), ('AutoReg', '0')) AS p;

-- Numbering: the ids already given to companies and projects.
INSERT INTO Sys006 (sName, BeginID, CurID, iStep, MLength, EndID) VALUES
  ('组织机构01', 1, 1, 1, 2, 0),
  ('机构编号01', 1, 2, 1, 3, 0),
  ('机构编号0101C', 1, 1, 1, 3, 0),
  ('机构编号01001G', 1, 2, 1, 3, 0),
  ('01用户组编号', 1, 2, 1, 3, 0);

-- Data dictionary.
INSERT INTO Sys007 (sNo, sType, sName, IsDefault, IsSys) VALUES
  ('01', '工程结构', '框架结构', 1, 0), ('02', '工程结构', '剪力墙结构', 0, 0), ('03', '工程结构', '砖混结构', 0, 0),
  ('01', '施工方式', '自行施工', 1, 1), ('02', '施工方式', '联合施工', 0, 0),
  ('01', '业主类型', '政府投资', 0, 0), ('02', '业主类型', '企业投资', 1, 0),
  ('01', '经理级别', '一级', 0, 0), ('02', '经理级别', '二级', 1, 0),
  ('01', '承接方式', '总承包', 1, 0), ('02', '承接方式', '专业分包', 0, 0);
