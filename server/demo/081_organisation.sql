-- Demo organisation: a second company with a locked project and one past its completion,
-- regions, counterparties of every category (some on the common list of 01001G, one not yet
-- audited), a company team and labour teams (audited, a sub-team, a public one linked to
-- 01001G), the bills whose team names "同步编号" renews, and the dictionary lists the windows offer.

INSERT INTO base001 (ComID, ComName, ParentID, ComSimName, CEO, Tel, RegTime, isRoot, IDX, sNO, sLayer, EasyID, Province, City)
VALUES ('02', '蜀川路桥建设有限公司', '', '蜀川路桥', '陈国华', '028-85556666', '2008-09-12', 1, '003', '02', '02', 'SCLQJSYXGS', '四川省', '成都市');

INSERT INTO base002 (ProjID, sNO, ProjName, ComID, ParentID, State, IsSingleProj, GProjID, BeginTime, PlanBeginTime, PlanEndTime,
                     EndTime, FinishTime, BuildMode, ProjMgr, ADDR, 省, 市, TotalMoney, IsLock, EasyID, IsAudi)
VALUES ('02001G', '02001G', '绕城高速连接线工程', '02', '02', '竣工', 0, '02001G', '2019-04-01', '2019-04-01', '2020-10-31',
        '2020-10-20', '2020-10-20', '自行施工', '周涛', '双流区', '四川省', '成都市', 8600, 1, 'RCGSLJXGC', 1),
       ('02002G', '02002G', '天府大道跨线桥工程', '02', '02', '完工', 0, '02002G', '2022-06-01', '2022-06-01', '2023-12-31',
        NULL, '2023-12-28', '自行施工', '何平', '天府新区', '四川省', '成都市', 5200, 0, 'TFDDKXQGC', 1),
       ('02002G001P', '02002G001P', '主桥', '02', '02002G', '完工', 1, '02002G', '2022-06-15', NULL, NULL,
        NULL, '2023-12-28', '自行施工', '何平', '天府新区', '四川省', '成都市', 3900, 0, 'ZQ', 1);

INSERT INTO Sys006 (sName, BeginID, CurID, iStep, MLength, EndID) VALUES
  ('组织机构', 1, 2, 1, 2, 0),
  ('机构编号02', 1, 2, 1, 3, 0),
  ('机构编号02002G', 1, 1, 1, 3, 0),
  ('往来单位编号', 1, 10, 1, 3, 0),
  ('01项目班组', 1, 3, 1, 3, 0);

-- The second company's parameters: the defaults of the first group.
INSERT INTO Sys090 (ComID, ProjID, sName, sVale)
SELECT '02', g.column1, p.sName, p.sVale
FROM Sys090 p CROSS JOIN (VALUES (''), ('02001G'), ('02002G')) AS g
WHERE p.ComID = '01' AND p.ProjID = '01001G';

-- Regions.
INSERT INTO sys008 (CityID, CityName, ParentID, sType) VALUES
  ('11', '北京', '', '省'), ('1101', '北京', '11', '市'),
  ('51', '四川省', '', '省'), ('5101', '成都市', '51', '市'), ('5107', '绵阳市', '51', '市'), ('5111', '乐山市', '51', '市'),
  ('50', '重庆市', '', '省'), ('5001', '重庆市', '50', '市');

-- Counterparties. CG001, CG002 and CG009 belong to 01001G by their ProjID, CG005 is on its
-- common list; CG008 is not yet audited.
INSERT INTO base004 (ComID, ProjID, CGComID, CGComName, tel, fax, fzr, lxr, zch, addr, IsAudi, EasyID, BankID, BankName,
                     IsJF, IsCL, ISZZC, IsRG, IsSB, IsHZF, IsZF, IsYH, IsQT, UpdateTime, OperaterID)
VALUES
  ('01', '01001G', 'CG001', '北京示范置业有限公司', '010-88886666', '', '钱伟', '孙丽', '110105001', '朝阳区建国路1号', 1, 'BJSFZYYXGS', '6222000011112222', '工商银行建国路支行',
   1, 0, 0, 0, 0, 0, 0, 0, 0, '2024-01-05', '系统管理员'),
  ('01', '01001G', 'CG002', '华北建材贸易有限公司', '010-67776666', '010-67776667', '吴强', '郑红', '110106002', '丰台区南四环88号', 1, 'HBJCMYYXGS', '6222000033334444', '建设银行丰台支行',
   0, 1, 0, 0, 0, 0, 0, 0, 0, '2024-01-06', '系统管理员'),
  ('01', '01002G', 'CG003', '京城模板租赁站', '010-61112222', '', '冯军', '冯军', '', '大兴区黄村', 1, 'JCMBZLZ', '', '',
   0, 0, 1, 0, 0, 0, 0, 0, 0, '2024-01-07', '系统管理员'),
  ('01', '01002G', 'CG004', '鑫泰劳务分包有限公司', '010-62223333', '', '蒋涛', '蒋涛', '110112004', '通州区新华大街', 1, 'XTLWFBYXGS', '6222000055556666', '农业银行通州支行',
   0, 0, 0, 1, 0, 0, 0, 0, 0, '2024-01-08', '系统管理员'),
  ('01', '0101C001G', 'CG005', '宏远机械设备租赁公司', '010-63334444', '', '沈彬', '韩梅', '', '顺义区空港', 1, 'HYJXSBZLGS', '', '',
   0, 0, 0, 0, 1, 0, 0, 0, 0, '2024-01-09', '系统管理员'),
  ('01', '01002G', 'CG006', '中建安装合作公司', '010-64445555', '', '杨帆', '杨帆', '', '海淀区西三环', 1, 'ZJAZHZGS', '', '',
   0, 0, 0, 0, 0, 1, 0, 0, 0, '2024-01-10', '系统管理员'),
  ('01', '01002G', 'CG007', '朝阳区住房和城乡建设委员会', '010-65556666', '', '', '', '', '朝阳区', 1, 'CYQZFHCXJSWYH', '', '',
   0, 0, 0, 0, 0, 0, 1, 0, 0, '2024-01-11', '系统管理员'),
  ('01', '01002G', 'CG008', '工商银行建国路支行', '010-66667777', '', '', '林晓', '', '朝阳区建国路2号', 0, 'GSYHJGLZH', '', '',
   0, 0, 0, 0, 0, 0, 0, 1, 0, '2024-01-12', '系统管理员'),
  ('01', '01001G', 'CG009', '速达物流服务部', '010-67778888', '', '', '马超', '', '石景山区', 1, 'SDWLFWB', '', '',
   0, 0, 0, 0, 0, 0, 0, 0, 1, '2024-01-13', '系统管理员'),
  ('02', '02002G', 'CG010', '成都蜀安劳务有限公司', '028-86667777', '', '罗军', '罗军', '510104010', '成都市锦江区', 1, 'CDSALWYXGS', '', '',
   0, 0, 0, 1, 0, 0, 0, 0, 0, '2024-01-14', '系统管理员');
INSERT INTO base004R (cgcomid, orgid) VALUES ('CG005', '01001G'), ('CG004', '01001G');

-- Teams: BZ001 and its sub-team BZ001-1 of 01001G (audited), BZ002 of 01002G (public, linked to
-- 01001G), BZ003 of 01001G not yet audited, and the company's own team 01001G001.
INSERT INTO base005 (ComID, ProjID, CGCOMID, CGcomName, ProjGroupID, ProjGroupName, GroupMgr, manCount, CredLevel, IsAudi, MachID,
                     SFID, Tel, ParentID, UpdateTime, OperaterID)
VALUES
  ('01', '01001G', 'CG004', '鑫泰劳务分包有限公司', 'BZ001', '钢筋班组', '王大力', 18, '优良', 1, '{6A7F0001-0000-4000-8000-000000000001}',
   '110101197001011234', '13800000001', '', '2024-02-01', '系统管理员'),
  ('01', '01001G', 'CG004', '鑫泰劳务分包有限公司', 'BZ001-1', '钢筋二班', '王小力', 9, '合格', 1, '{6A7F0001-0000-4000-8000-000000000002}',
   '', '13800000002', 'BZ001', '2024-02-02', '系统管理员'),
  ('01', '01002G', 'CG004', '鑫泰劳务分包有限公司', 'BZ002', '木工班组', '李木', 12, '合格', 1, '{6A7F0001-0000-4000-8000-000000000003}',
   '', '13800000003', '', '2024-02-03', '系统管理员'),
  ('01', '01001G', 'CG004', '鑫泰劳务分包有限公司', 'BZ003', '砌筑班组', '张砌', 10, '普通', 0, '{6A7F0001-0000-4000-8000-000000000004}',
   '', '13800000004', '', '2024-02-04', '系统管理员'),
  ('01', '01001G', '01', '示范建设集团有限公司', '01001G001', '机电安装队', '赵安', 15, '优良', 1, '{6A7F0001-0000-4000-8000-000000000005}',
   '', '13800000005', '', '2024-02-05', '系统管理员');
INSERT INTO base005R (cgcomid, ProjGroupid, orgid) VALUES ('CG004', 'BZ002', '01001G');

-- Bills that carry team names: a labour bill, a wage sheet and a worker of BZ001 (names as
-- saved) and of the company team.
INSERT INTO oper001 (MachID, ComID, ProjID, CGComID, ProjGroupID, ProjGroupName, GroupMgr) VALUES
  ('1$@{6A7F0101-0000-4000-8000-000000000001}', '01', '01001G', 'CG004', 'BZ001', '钢筋班组', '王大力'),
  ('2$@{6A7F0101-0000-4000-8000-000000000002}', '01', '01001G', 'CG004', 'BZ003', '砌筑班组', '张砌');
INSERT INTO gz001 (MachID, ComID, ProjID, ProjGroupID, ProjGroupName, GroupMgr) VALUES
  ('1$@{6A7F0201-0000-4000-8000-000000000001}', '01', '01001G', 'BZ001', '钢筋班组', '王大力');
INSERT INTO base006 (MachID, ComID, ProjID, ClerkID, ClerkName, ProjGroupID, deptName) VALUES
  ('{6A7F0301-0000-4000-8000-000000000001}', '01', '01001G', 'R0001', '刘工', 'BZ001', '钢筋班组'),
  ('{6A7F0301-0000-4000-8000-000000000002}', '01', '01001G', 'R0002', '陈工', 'BZ003', '砌筑班组');

-- Dictionary lists of the project, team and counterparty windows.
INSERT INTO Sys007 (sNo, sType, sName, IsDefault, IsSys) VALUES
  ('01', '劳务班组', '钢筋班组', 0, 0), ('02', '劳务班组', '木工班组', 0, 0), ('03', '劳务班组', '砌筑班组', 0, 0),
  ('04', '劳务班组', '混凝土班组', 0, 0), ('05', '劳务班组', '机电安装队', 0, 0),
  ('01', '采购方式', '公司集中采购', 1, 0), ('02', '采购方式', '项目自行采购', 0, 0),
  ('01', '工程款支付控制方式', '按合同比例', 1, 0), ('02', '工程款支付控制方式', '按产值比例', 0, 0),
  ('01', '合作方性质', '国有企业', 0, 0), ('02', '合作方性质', '民营企业', 1, 0);
