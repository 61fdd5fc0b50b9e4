-- Demo rows of the materials area: the resource catalogue in three libraries (system "def"/"def",
-- company 01, project 01001G), each with a three-level directory tree for the classes 1-4 and a
-- few resources; the directories of the document and trade-category windows; receipts, issues,
-- a hire and a return of hire in project 01001G.

-- Directories: the code is the library digit, "0", the class digit, then 3 characters a level.
WITH libs(l, com, proj) AS (VALUES (1, 'def', 'def'), (2, '01', '01'), (3, '01', '01001G')),
dirs(c, suffix, parent, lvl, name, unit, phbh, isuse) AS (VALUES
  (1, '', NULL, 1, '人工分包', NULL, NULL, 0),
  (1, '001', '', 2, '土建劳务', NULL, NULL, 0),
  (1, '001001', '001', 3, '主体结构劳务', NULL, NULL, 0),
  (2, '', NULL, 1, '建筑材料', NULL, NULL, 0),
  (2, '001', '', 2, '黑色金属', NULL, NULL, 0),
  (2, '001001', '001', 3, '钢材', 't', '钢材', 0),
  (2, '001002', '001', 3, '水泥', 't', NULL, 1),
  (2, '002', '', 2, '装饰材料', NULL, NULL, 0),
  (2, '002001', '002', 3, '涂料', NULL, NULL, 0),
  (3, '', NULL, 1, '施工机械', NULL, NULL, 0),
  (3, '001', '', 2, '起重机械', NULL, NULL, 0),
  (3, '001001', '001', 3, '塔式起重机', NULL, NULL, 0),
  (4, '', NULL, 1, '周转材料', NULL, NULL, 0),
  (4, '001', '', 2, '模板脚手架', NULL, NULL, 0),
  (4, '001001', '001', 3, '钢管扣件', NULL, NULL, 0))
INSERT INTO base008 (MaterialID, sNO, ComID, ProjID, ParentID, SName, TheUnit, Total, MachID, IsDir, IsAudi, TheClass,
                     IsMajor, PHBH, ResID, IsUse, OperaterID, UpdateTime)
SELECT l || '0' || c || suffix, l || '0' || c || suffix, com, proj,
       CASE WHEN parent IS NULL THEN '' ELSE l || '0' || c || parent END, name, unit, lvl,
       'DIR-' || l || '0' || c || suffix, 1, 1, c, 1, phbh, l || '0' || c || suffix, isuse, '系统管理员', '2023-03-01'
FROM libs, dirs;

-- Resources: the directory code followed by a three-digit number.
WITH libs(l, com, proj) AS (VALUES (1, 'def', 'def'), (2, '01', '01'), (3, '01', '01001G')),
res(c, dir, seq, name, easy, type, unit, price, major) AS (VALUES
  (1, '001001', '001', '钢筋制作绑扎', 'GJZZBZ', '', '工日', 180, NULL),
  (1, '001001', '002', '砌砖', 'QZ', '', 'm3', 120, NULL),
  (2, '001001', '001', '螺纹钢', 'LWG', 'HRB400 Φ12', 't', 4300, 1),
  (2, '001001', '002', '螺纹钢', 'LWG', 'HRB400 Φ25', 't', 4250, 1),
  (2, '001001', '003', '圆钢', 'YG', 'HPB300 Φ8', 't', 4400, 1),
  (2, '001002', '001', '普通硅酸盐水泥', 'PTGSYSN', 'P.O42.5', 't', 420, 1),
  (2, '002001', '001', '乳胶漆', 'RJQ', '内墙', 'kg', 18, 2),
  (3, '001001', '001', '塔式起重机', 'TSQZJ', 'QTZ80', '台班', 900, NULL),
  (4, '001001', '001', '钢管', 'GG', 'Φ48×3.5', 'm', 0.02, NULL),
  (4, '001001', '002', '扣件', 'KJ', '直角', '个', 0.01, NULL))
INSERT INTO base008 (MaterialID, sNO, ComID, ProjID, EasyID, ParentID, SName, TheType, TheUnit, Price, Total, MachID,
                     IsDir, IsAudi, TheClass, IsMajor, ResID, IsUse, OperaterID, UpdateTime)
SELECT l || '0' || c || dir || seq, l || '0' || c || dir || seq, com, proj, easy, l || '0' || c || dir, name, type,
       unit, price, 0, 'RES-' || l || '0' || c || dir || seq, 0, 1, c, major, l || '0' || c || dir || seq, 1,
       '系统管理员', '2023-03-01'
FROM libs, res;

-- The directories of the document windows and the trade categories, in the system library.
INSERT INTO base008 (MaterialID, sNO, ComID, ProjID, ParentID, SName, Total, MachID, IsDir, IsAudi, TheClass, IsMajor,
                     OperaterID, UpdateTime) VALUES
  ('601', '601', 'def', 'def', '', '综合资料', 1, 'DIR-678-601', 1, 1, 678, 1, '系统管理员', '2023-03-01'),
  ('601001', '601001', 'def', 'def', '601', '施工日志', 2, 'DIR-678-601001', 1, 0, 678, 1, '系统管理员', '2023-03-01'),
  ('701', '701', 'def', 'def', '', '木工', 1, 'DIR-777-701', 1, 1, 777, 1, '系统管理员', '2023-03-01'),
  ('702', '702', 'def', 'def', '', '钢筋工', 1, 'DIR-777-702', 1, 1, 777, 1, '系统管理员', '2023-03-01'),
  ('703', '703', 'def', 'def', '', '混凝土工', 1, 'DIR-777-703', 1, 1, 777, 1, '系统管理员', '2023-03-01'),
  ('791', '791', 'def', 'def', '', '工程档案', 1, 'DIR-779-791', 1, 1, 779, 1, '系统管理员', '2023-03-01'),
  ('891', '891', 'def', 'def', '', '竣工档案', 1, 'DIR-879-891', 1, 1, 879, 1, '系统管理员', '2023-03-01'),
  ('811', '811', 'def', 'def', '', '进度计划', 1, 'DIR-801-811', 1, 1, 801, 1, '系统管理员', '2023-03-01'),
  ('831', '831', 'def', 'def', '', '质量检查', 1, 'DIR-803-831', 1, 1, 803, 1, '系统管理员', '2023-03-01'),
  ('831001', '831001', 'def', 'def', '831', '隐蔽验收', 2, 'DIR-803-831001', 1, 0, 803, 1, '系统管理员', '2023-03-01'),
  ('851', '851', 'def', 'def', '', '安全交底', 1, 'DIR-805-851', 1, 1, 805, 1, '系统管理员', '2023-03-01'),
  ('871', '871', 'def', 'def', '', '技术交底', 1, 'DIR-807-871', 1, 1, 807, 1, '系统管理员', '2023-03-01');

-- Material bills of project 01001G (company library codes 202..., and the plan's materials).
INSERT INTO Oper002 (MachID, BillNO, ComID, ProjID, OperType, itype, JSType, JSYear, JSMonth, JSDate, CGComID,
                     CGComName, CostID, OperaterID, UpdateTime, IsAudi) VALUES
  ('1{DEMO-RK-0001}', 'NO.001', '01', '01001G', 0, 0, '自购', 2023, 5, '2023-05-10', 'GYS002', '河北钢铁贸易有限公司',
   '002', '系统管理员', '2023-05-10', 1),
  ('2{DEMO-RK-0002}', 'NO.002', '01', '01001G', 0, 0, '自购', 2023, 5, '2023-05-12', 'GYS005', '天津钢材经销有限公司',
   '002', '系统管理员', '2023-05-12', 1),
  ('3{DEMO-RK-0003}', 'NO.003', '01', '01001G', 0, 0, '自购', 2023, 5, '2023-05-15', 'GYS003',
   '北京城建混凝土有限公司', '002', '系统管理员', '2023-05-15', 1),
  ('4{DEMO-RK-0004}', 'NO.004', '01', '01001G', 0, 0, '自购', 2023, 5, '2023-05-16', 'GYS003',
   '北京城建混凝土有限公司', '002', '系统管理员', '2023-05-16', 1),
  ('1{DEMO-CK-0001}', 'NO.001', '01', '01001G', 1, NULL, '生产耗用', 2023, 5, '2023-05-20', 'GYS002',
   '河北钢铁贸易有限公司', '002', '系统管理员', '2023-05-20', 1),
  ('1{DEMO-ZL-0001}', 'NO.001', '01', '01001G', 4, NULL, '租赁', 2023, 4, '2023-04-01', 'GYS004',
   '京津机械租赁有限公司', '004', '系统管理员', '2023-04-01', 1),
  ('1{DEMO-HZ-0001}', 'NO.001', '01', '01001G', 5, NULL, '还租', 2023, 6, '2023-06-20', 'GYS004',
   '京津机械租赁有限公司', '004', '系统管理员', '2023-06-20', 1);

INSERT INTO Oper0021 (PKID, MachID, ComID, ProjID, OperType, CGComID, CostID, MaterialID, sName, TheType, TheUnit,
                      Price, Total, TotalMoney, SycTotal, JSType, LossTotal, BeginTime, IsAudi) VALUES
  ('1{DEMO-RK-0001-1}', '1{DEMO-RK-0001}', '01', '01001G', 0, 'GYS002', '002', '202001001001', '螺纹钢',
   'HRB400 Φ12', 't', 4300, 100, 430000, 100, '自购', NULL, NULL, 1),
  ('1{DEMO-RK-0002-1}', '2{DEMO-RK-0002}', '01', '01001G', 0, 'GYS005', '002', '202001001001', '螺纹钢',
   'HRB400 Φ12', 't', 4200, 50, 210000, 50, '自购', NULL, NULL, 1),
  ('1{DEMO-RK-0003-1}', '3{DEMO-RK-0003}', '01', '01001G', 0, 'GYS003', '002', '202001002001', '普通硅酸盐水泥',
   'P.O42.5', 't', 420, 20, 8400, 20, '自购', NULL, NULL, 1),
  ('1{DEMO-RK-0004-1}', '4{DEMO-RK-0004}', '01', '01001G', 0, 'GYS003', '002', '0201001', '商品混凝土', 'C30', 'm3',
   450, 4200, 1890000, 4200, '自购', NULL, NULL, 1),
  ('2{DEMO-RK-0004-2}', '4{DEMO-RK-0004}', '01', '01001G', 0, 'GYS006', '002', '0301001', '铁钉', '50mm', 'kg',
   7.2, 120, 864, 120, '自购', NULL, NULL, 1),
  ('3{DEMO-CK-0001-3}', '1{DEMO-CK-0001}', '01', '01001G', 1, 'GYS006', '002', '0301001', '铁钉', '50mm', 'kg',
   7.2, 120, 864, -120, '生产耗用', NULL, NULL, 1),
  ('1{DEMO-CK-0001-1}', '1{DEMO-CK-0001}', '01', '01001G', 1, 'GYS002', '002', '202001001001', '螺纹钢',
   'HRB400 Φ12', 't', 4300, 60, 258000, -60, '生产耗用', NULL, NULL, 1),
  ('2{DEMO-CK-0001-2}', '1{DEMO-CK-0001}', '01', '01001G', 1, 'GYS003', '002', '202001002001', '普通硅酸盐水泥',
   'P.O42.5', 't', 420, 20, 8400, -20, '生产耗用', NULL, NULL, 1),
  ('1{DEMO-ZL-0001-1}', '1{DEMO-ZL-0001}', '01', '01001G', 4, 'GYS004', '004', '204001001001', '钢管', 'Φ48×3.5', 'm',
   0.02, 2000, 40, 2000, '租赁', NULL, '2023-04-01', 1),
  ('1{DEMO-HZ-0001-1}', '1{DEMO-HZ-0001}', '01', '01001G', 5, 'GYS004', '004', '204001001001', '钢管', 'Φ48×3.5', 'm',
   0.02, 500, 10, -510, '还租', 10, '2023-04-01', 1);

-- The copy codes of each resource directory continue after its resources (GetIDEx numbering
-- types "材料名称" + directory, "N材料名称" + directory in the system library).
INSERT INTO Sys006 (sName, ComID, ProjID, BeginID, CurID, iStep, MLength, EndID, BegBZ, EndBZ)
SELECT CASE WHEN ComID = 'def' THEN 'N材料名称' ELSE '材料名称' END || ParentID, '', '', 1, count(*), 1, 3, 0, '', ''
FROM base008 WHERE ifnull(IsDir, 0) = 0 GROUP BY 1;
