#pragma once
// Rows of the tests only, never of the shipped demo: the framework's sample bill window "示例入库单"
// (bill table SampleBill) as a protected object with three audit levels under "框架示例", its
// approval flow for the company (step 1 "部门审核" 张三; step 2 "会签" countersigned by the
// administrator and 张三; step 3 "项目经理审批" of range "2"), a project flow of its own for
// 0101C001G, and the demo sample bill NO.RK-2024-001 waiting in step 2; the demo's own flows give way
// to it. Tests of the sample bill and of the flow windows load them into their own database on top
// of the demo rows.

namespace veltrane::framework::test {

inline const char* const kSampleBillRows = R"SQL(
-- The sample bill's flow is the only one: the demo's own flows go.
DELETE FROM FlowDocAudi;
DELETE FROM FlowStepPerson;
DELETE FROM flowStep;

INSERT INTO Sys005 (objectid, classname, objectname, parentid, sysflag, belongForm, IsBill, MulAudi, ActName, IsClose) VALUES
  ('FW01', '', '框架示例', '', 1, '', 0, 0, '框架示例', 0),
  ('FW0101', 'TFrmSampleBill', '示例入库单', 'FW01', 1, 'TFrmSampleBill', 1, 3, '示例入库单', 0);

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
)SQL";

}  // namespace veltrane::framework::test
