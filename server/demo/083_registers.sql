-- Register records with files in the catalogue's document folders (class 678: 601, 601001) and a
-- signed visa; diary days.

-- Registers: documents with files. (No demo attachment: the attachment tests start from an empty translog.)
INSERT INTO qz001 (MachID, ComID, ProjID, CostID, JStype, zllb, fileext, filename, jsdate, jsyear, jsmonth, billno, sName, xh, isdelete, IsAudi,
                   OperaterID, UpdateTime) VALUES
  ('{F5000000-0000-4000-8000-000000000001}', '01', '01001G', '999', '999工程资料', '601', '.txt', '开工报告.txt', '2024-03-01', 2024, 3,
   'ZL-001', '开工报告', 1, 0, 1, '系统管理员', '2024-03-01 09:00:00'),
  ('{F5000000-0000-4000-8000-000000000002}', '01', '01001G', '999', '999工程资料', '601001', '.txt', '竣工图.txt', '2024-06-01', 2024, 6,
   'ZL-002', '竣工图', 2, 0, 0, '系统管理员', '2024-06-01 09:00:00'),
  ('{F5000000-0000-4000-8000-000000000003}', '01', '01001G', '001', '001签证', NULL, '.txt', '签证单.txt', '2024-04-10', 2024, 4,
   'QZ-001', '基础变更签证', 1, 0, 0, '系统管理员', '2024-04-10 09:00:00');
INSERT INTO Log001 (MachID, ComID, ProjID, JSDate, Weather, Temperature, sMemo, Quality, Safety, Recorder, IsAudi, OperaterID, UpdateTime) VALUES
  ('202403030800{F7000000-0000-4000-8000-000000000001}', '01', '01001G', '2024-03-03', '晴', '5~14℃', '基础钢筋绑扎，浇筑垫层混凝土。',
   '钢筋隐蔽验收合格', '安全交底已完成', '李明', 1, '系统管理员', '2024-03-03 18:00:00'),
  ('202403040800{F7000000-0000-4000-8000-000000000002}', '01', '01001G001P', '2024-03-04', '多云', '6~15℃', '主楼基础模板安装。',
   '', '', '李明', 0, '系统管理员', '2024-03-04 18:00:00');

