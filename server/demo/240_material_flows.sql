-- Approval flows: the flow of the stock-in bill window "材料入库" (P0103102) for the company (step 1
-- "部门审核" 张三; step 2 "会签" countersigned by the administrator and 张三; step 3 "项目经理审批" of
-- range "2": the step's persons granted on the bill's project), a project flow of its own for
-- 0101C001G, and the demo stock-in bill NO.005 waiting in step 2.

INSERT INTO flowStep (MachID, comid, ProjID, FlowID, FlowName, StepID, ActionID, ActName, ishq, shComLevel) VALUES
  ('{F1000000-0000-4000-8000-000000000101}', '01', '01', 'P0103102', '材料入库', 1, 1, '部门审核', 0, '0'),
  ('{F1000000-0000-4000-8000-000000000102}', '01', '01', 'P0103102', '材料入库', 2, 2, '会签', 1, '1'),
  ('{F1000000-0000-4000-8000-000000000103}', '01', '01', 'P0103102', '材料入库', 3, 3, '项目经理审批', 0, '2'),
  ('{F1000000-0000-4000-8000-000000000104}', '0101C001G', '0101C001G', 'P0103102', '材料入库', 1, 1, '项目审核', 0, '0');
INSERT INTO FlowStepPerson (MachID, comid, ProjID, Flowid, stepid, FlowName, ActionID, UserID, UserName, Type) VALUES
  ('{F2000000-0000-4000-8000-000000000101}', '01', '01', 'P0103102', 1, '材料入库', 1, 'zhangsan', '张三', 5),
  ('{F2000000-0000-4000-8000-000000000102}', '01', '01', 'P0103102', 2, '材料入库', 2, 'Admin', '系统管理员', 5),
  ('{F2000000-0000-4000-8000-000000000103}', '01', '01', 'P0103102', 2, '材料入库', 2, 'zhangsan', '张三', 5),
  ('{F2000000-0000-4000-8000-000000000104}', '01', '01', 'P0103102', 3, '材料入库', 3, 'zhangsan', '张三', 5),
  ('{F2000000-0000-4000-8000-000000000105}', '01', '01', 'P0103102', 3, '材料入库', 3, 'Admin', '系统管理员', 5),
  ('{F2000000-0000-4000-8000-000000000106}', '0101C001G', '0101C001G', 'P0103102', 1, '材料入库', 1, 'Admin', '系统管理员', 5);

-- The demo stock-in bill on its way: started by the administrator, passed by 张三 in step 1, waiting
-- for the countersign of both.
INSERT INTO FlowDocAudi (PKID, MachID, ComID, ProjID, jstype, StepID, stepName, flowID, isAudi, isHQ, isBack, isComplete, receiveUser, sMemo,
                         senduser, sendTime, UpdateTime, OperaterID, Title, urlAddr) VALUES
  ('{F4000000-0000-4000-8000-000000000101}', '5{DEMO-RK-0005}', '01', '01001G', '材料入库', 0, '发起', 'P0103102', 1, 0, 0, 1,
   '张三;', '发起', '系统管理员', '2024-03-18 09:10:00', '2024-03-18 09:10:00', '系统管理员', 'NO.005材料入库审核流程',
   '?id=5{DEMO-RK-0005}'),
  ('{F4000000-0000-4000-8000-000000000102}', '5{DEMO-RK-0005}', '01', '01001G', '材料入库', 1, '部门审核', 'P0103102', 1, 0, 0, 0,
   '系统管理员;张三;', '同意', '张三', '2024-03-18 10:00:00', '2024-03-18 10:00:00', '张三', 'NO.005材料入库审核流程',
   '?id=5{DEMO-RK-0005}');
