-- Staff of the demo company: employees ("职工") and external workers ("外用工") of the teams BZ001
-- and BZ003 on project 01001G, an office clerk who belongs to the project group through base006R,
-- a soft-deleted worker whose number stays in the table, and their certificates, safety briefings
-- and violations. The pictures are small bitmaps.

UPDATE base006 SET sex = '男', 类别 = '外用工', SFID = '110101198001010011', tel = '13900000001', addr = '北京市东城区一号',
  DeptID = 'BZ001', CGComID = 'CG004', zylbid = 'GZ01', zylbname = '钢筋工', IsAudi = 1, isht = 1, isaq = 1, itype = 1,
  EasyID = 'LG', DutyName = '班组长', bday = '1980-01-01', yxqks = '2015-01-01', yxqjs = '2035-01-01',
  照片 = X'424D660000000000000036000000280000000400000004000000010018000000000030000000130B0000130B000000000000000000000000FF0000FF0000FF0000FF0000FF0000FF0000FF0000FF0000FF0000FF0000FF0000FF0000FF0000FF0000FF0000FF'
  WHERE ClerkID = 'R0001';
UPDATE base006 SET sex = '男', 类别 = '外用工', SFID = '110101198502020022', tel = '13900000002', DeptID = 'BZ003', CGComID = 'CG004',
  zylbname = '砌筑工', EasyID = 'CG', IsAudi = 0, isht = 0, isaq = 0, itype = 1
  WHERE ClerkID = 'R0002';

INSERT INTO base006 (MachID, ComID, ProjID, ProjName, ClerkID, ClerkName, sex, 类别, DeptID, deptName, DutyName, SFID, tel, addr, EasyID,
                     IsAudi, isht, isaq, IsDelete, OperaterID, UpdateTime) VALUES
  ('{6A7F0301-0000-4000-8000-000000000003}', '01', '01001G', '城南住宅小区一期', '01001', '张建国', '男', '职工', '01', '工程部', '项目经理',
   '110101197503030033', '13800000003', '北京市西城区二号', 'ZJG', 1, 1, 1, 0, 'Admin', '2026-01-05'),
  ('{6A7F0301-0000-4000-8000-000000000004}', '01', '', '', '01002', '李会计', '女', '职工', '02', '财务部', '财务部经理',
   '110101198804040044', '13800000004', '北京市朝阳区三号', 'LKJ', 1, 1, 0, 0, 'Admin', '2026-01-05'),
  ('{6A7F0301-0000-4000-8000-000000000005}', '01', '01001G', '城南住宅小区一期', 'R0003', '王旧', '男', '外用工', 'BZ001', '钢筋班组', '',
   '110101199005050055', '13900000005', '', 'WJ', 0, 0, 0, 1, 'Admin', '2026-01-06');

INSERT INTO base006R (clerkid, orgid) VALUES ('01002', '01001G');

INSERT INTO base006zs (machid, ComID, projid, ClerkID, ClerkName, zsbh, zsmc, czlb, zsdj, yxqks, yxqjs, sMemo, photo, isDelete, IsAudi,
                       OperaterID, UpdateTime) VALUES
  ('{6A7F0311-0000-4000-8000-000000000001}', '01', '01001G', 'R0001', '刘工', 'ZS-2020-001', '钢筋工职业资格证', '钢筋工', '中级',
   '2020-03-01', '2028-03-01', '市建委颁发', X'424D660000000000000036000000280000000400000004000000010018000000000030000000130B0000130B0000000000000000000000A00000A00000A00000A00000A00000A00000A00000A00000A00000A00000A00000A00000A00000A00000A00000A000', 0, 1, 'Admin', '2026-01-05'),
  ('{6A7F0311-0000-4000-8000-000000000002}', '01', '01001G', '01001', '张建国', 'JZS-0001', '一级建造师', '建筑工程', '一级',
   '2018-06-01', '2030-06-01', '', NULL, 0, 1, 'Admin', '2026-01-05');

INSERT INTO base006px (machid, ComID, projid, ClerkID, ClerkName, billno, jsdate, sMemo, itype, photo, isDelete, IsAudi, OperaterID,
                       UpdateTime) VALUES
  ('{6A7F0312-0000-4000-8000-000000000001}', '01', '01001G', 'R0001', '刘工', 'JD-001', '2026-01-06', '进场安全教育：高处作业、临时用电', 0,
   X'424D660000000000000036000000280000000400000004000000010018000000000030000000130B0000130B00000000000000000000FF0000FF0000FF0000FF0000FF0000FF0000FF0000FF0000FF0000FF0000FF0000FF0000FF0000FF0000FF0000FF0000', 0, 1, 'Admin', '2026-01-06'),
  ('{6A7F0312-0000-4000-8000-000000000002}', '01', '01001G', 'R0002', '陈工', 'JD-002', '2026-01-07', '砌筑作业安全交底', 0,
   NULL, 0, 0, 'Admin', '2026-01-07');

INSERT INTO base006wz (machid, ComID, projid, ClerkID, ClerkName, billno, jsdate, wzsm, sMemo, wztype, cltype, photo, isDelete, IsAudi,
                       OperaterID, UpdateTime) VALUES
  ('{6A7F0313-0000-4000-8000-000000000001}', '01', '01001G', 'R0002', '陈工', 'WZ-001', '2026-01-08', '未系安全带高处作业', '罚款200元并重新交底',
   '高处作业', '罚款', X'424D660000000000000036000000280000000400000004000000010018000000000030000000130B0000130B000000000000000000000000FF0000FF0000FF0000FF0000FF0000FF0000FF0000FF0000FF0000FF0000FF0000FF0000FF0000FF0000FF0000FF', 0, 0, 'Admin', '2026-01-08');
