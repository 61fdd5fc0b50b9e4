-- Tips of the demo companies and projects.
INSERT INTO SysTipMsg (ComID, ProjID, sName, sMemo, BeginDate, EndDate, OperaterID, UpdateTime) VALUES
  ('', '', '系统通知：', '本系统为演示环境，数据每日凌晨恢复。', NULL, NULL, '系统管理员', '2024-01-01'),
  ('01', '', '集团通知：', '请各项目部于每月25日前完成当月收方和材料盘点。', NULL, NULL, '系统管理员', '2024-01-01'),
  ('01', '01001G', '示范大厦工程：', '主体结构验收安排在下周三，请准备验收资料。', NULL, NULL, '李明', '2024-03-01'),
  ('01', '01002G', '滨河花园住宅工程：', '竣工结算资料请于本月底前提交。', NULL, '2023-01-31', '赵刚', '2022-12-20'),
  ('0101C', '0101C001G', '城东道路改造工程：', '雨季施工注意防汛。', NULL, NULL, '孙伟', '2024-05-01');
