-- Approval flows: the flow of the sample bill window "示例入库单" for the company (step 1 "部门审核"
-- 张三; step 2 "会签" countersigned by the administrator and 张三; step 3 "项目经理审批" of range "2":
-- the step's persons granted on the bill's project), a project flow of its own for 0101C001G, the
-- demo bill waiting in step 2; register records with files in the catalogue's document folders
-- (class 678: 601, 601001) and a signed visa; diary days.

INSERT INTO flowStep (MachID, comid, ProjID, FlowID, FlowName, StepID, ActionID, ActName, ishq, shComLevel) VALUES
  ('{F1000000-0000-4000-8000-000000000001}', '01', '01', 'FW0101', '示例入库单', 1, 1, '部门审核', 0, '0'),
  ('{F1000000-0000-4000-8000-000000000002}', '01', '01', 'FW0101', '示例入库单', 2, 2, '会签', 1, '1'),
  ('{F1000000-0000-4000-8000-000000000003}', '01', '01', 'FW0101', '示例入库单', 3, 3, '项目经理审批', 0, '2'),
  ('{F1000000-0000-4000-8000-000000000004}', '0101C001G', '0101C001G', 'FW0101', '示例入库单', 1, 1, '项目审核', 0, '0');
INSERT INTO FlowStepPerson (MachID, comid, ProjID, Flowid, stepid, FlowName, ActionID, UserID, UserName, Type) VALUES
  ('{F2000000-0000-4000-8000-000000000001}', '01', '01', 'FW0101', 1, '示例入库单', 1, 'zhangsan', '张三', 5),
  ('{F2000000-0000-4000-8000-000000000002}', '01', '01', 'FW0101', 2, '示例入库单', 2, 'Admin', '系统管理员', 5),
  ('{F2000000-0000-4000-8000-000000000003}', '01', '01', 'FW0101', 2, '示例入库单', 2, 'zhangsan', '张三', 5),
  ('{F2000000-0000-4000-8000-000000000004}', '01', '01', 'FW0101', 3, '示例入库单', 3, 'zhangsan', '张三', 5),
  ('{F2000000-0000-4000-8000-000000000005}', '01', '01', 'FW0101', 3, '示例入库单', 3, 'Admin', '系统管理员', 5),
  ('{F2000000-0000-4000-8000-000000000006}', '0101C001G', '0101C001G', 'FW0101', 1, '示例入库单', 1, 'Admin', '系统管理员', 5);

-- The demo bill on its way: started by the administrator, passed by 张三 in step 1, waiting for
-- the countersign of both.
INSERT INTO FlowDocAudi (PKID, MachID, ComID, ProjID, jstype, StepID, stepName, flowID, isAudi, isHQ, isBack, isComplete, receiveUser, sMemo,
                         senduser, sendTime, UpdateTime, OperaterID, Title, urlAddr) VALUES
  ('{F4000000-0000-4000-8000-000000000001}', '{5A3E0C1D-7B2F-4C8E-9D61-0F2B7A4C9E01}', '01', '01001G', '示例入库单', 0, '发起', 'FW0101', 1, 0, 0, 1,
   '张三;', '发起', '系统管理员', '2024-03-18 09:10:00', '2024-03-18 09:10:00', '系统管理员', 'NO.RK-2024-001示例入库单审核流程',
   '?id={5A3E0C1D-7B2F-4C8E-9D61-0F2B7A4C9E01}'),
  ('{F4000000-0000-4000-8000-000000000002}', '{5A3E0C1D-7B2F-4C8E-9D61-0F2B7A4C9E01}', '01', '01001G', '示例入库单', 1, '部门审核', 'FW0101', 1, 0, 0, 0,
   '系统管理员;张三;', '同意', '张三', '2024-03-18 10:00:00', '2024-03-18 10:00:00', '张三', 'NO.RK-2024-001示例入库单审核流程',
   '?id={5A3E0C1D-7B2F-4C8E-9D61-0F2B7A4C9E01}');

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

