/*
 * Supplies the data the flow tests share: the demo bill's key and caption, a function that fills
 * the run descriptor, and the SQL that puts the demo flow into a known state. The statements are
 * to be run in order before a flow window is opened. FlowRunVars() then has to come before the
 * window is created, as it writes the process-wide core::RunVars(). Everything is inline, so
 * several test sources can include the header.
 */
#pragma once
// The flow of the tests: three more users (password "123456") with rights on the sample bill
// window, the demo flow's persons replaced (step 1 李四; step 2 王五 and 赵六 countersigning; step 3
// 张三 and the administrator, of range "2"), and the demo bill's flow rows removed.

#include "veltrane/core/session/runvars.h"
#include "veltrane/os/gbk.h"

#include <QStringList>

namespace veltrane::admin::test {

// The first statement of TestFlowStatements() spells this key out again, so the two have to change
// together.
inline const QString kDemoBill = QStringLiteral("{5A3E0C1D-7B2F-4C8E-9D61-0F2B7A4C9E01}");
inline const QString kSampleCaption = QStringLiteral("示例入库单");

// The run descriptor of the sample bill window's "流程" button.
inline void FlowRunVars(const QString& key, bool audited = false, const QString& billNo = QStringLiteral("NO.RK-2024-001")) {
    // Clears what an earlier window left in the shared descriptor, since only some of its fields
    // are set below.
    core::ResetRunVars();
    services::TRunVarStruct& rv = core::RunVars();
    rv.CaptionName = rv.ModuleName = os::toGbk(kSampleCaption);
    rv.TheType = os::toGbk(QStringLiteral("流程"));
    rv.MasterTableName = "FlowDocAudi";
    rv.Val1 = rv.Val2 = os::toGbk(key);
    // The audited state travels as text, not as a flag.
    rv.Val3 = audited ? "True" : "False";
    rv.BillNO = os::toGbk(billNo);
    rv.SqlVar = os::toGbk(QStringLiteral("  MachID = '") + key + QStringLiteral("'   "));
}

// The deletes come before the inserts, so the flow's company-level persons are exactly the five
// rows added last. The users and their rights have no delete, so a second run on one database
// would try to insert them again. Note the two identifiers: the rights tables refer to a user by
// the AutoID of sys001, while FlowStepPerson uses the login name. Two rows with stepid 2 make that
// step a countersigning.
inline QStringList TestFlowStatements() {
    return {
        QStringLiteral("delete from FlowDocAudi where MachID='{5A3E0C1D-7B2F-4C8E-9D61-0F2B7A4C9E01}'"),
        QStringLiteral("delete from FlowStepPerson where comid='01' and Flowid='FW0101'"),
        QStringLiteral("insert into sys001 (ComID, RoleID, UserID, UserName, sPassword, UserLevel, AutoID, isDelete, Valide, DataLevel, "
                       "AudiLevel) values "
                       "('01','001','lisi','李四','e10adc3949ba59abbe56e057f20f883e',77,'4C495349',0,0,5,1),"
                       "('01','001','wangwu','王五','e10adc3949ba59abbe56e057f20f883e',77,'57414E475755',0,0,5,1),"
                       "('01','001','zhaoliu','赵六','e10adc3949ba59abbe56e057f20f883e',77,'5A48414F4C4955',0,0,5,1)"),
        QStringLiteral("insert into Sys030 (ComID, UserID, RoleID) values "
                       "('01','4C495349','001'),('01','57414E475755','001'),('01','5A48414F4C4955','001')"),
        QStringLiteral("insert into sys020 (ComID, UserID, ProjID) values "
                       "('01','4C495349','01001G'),('01','57414E475755','01001G'),('01','5A48414F4C4955','01001G')"),
        QStringLiteral("insert into sys004 (ComID, UserID, ObjectID, RoleID, cansee, canadd, candel, canedit, canquery, cancopy, canaudit, "
                       "canreaudit, canexport, canprint, sother) "
                       "values ('01','4C495349','FW0101','','1','0','0','1','1','0','1','1','0','1',''),"
                       "('01','57414E475755','FW0101','','1','0','0','1','1','0','1','1','0','1',''),"
                       "('01','5A48414F4C4955','FW0101','','1','0','0','1','1','0','1','1','0','1','')"),
        QStringLiteral(
            "insert into FlowStepPerson (MachID, comid, ProjID, Flowid, stepid, FlowName, ActionID, UserID, UserName, Type) values "
            "('{T1}','01','01','FW0101',1,'示例入库单',1,'lisi','李四',5),"
            "('{T2}','01','01','FW0101',2,'示例入库单',2,'wangwu','王五',5),"
            "('{T3}','01','01','FW0101',2,'示例入库单',2,'zhaoliu','赵六',5),"
            "('{T4}','01','01','FW0101',3,'示例入库单',3,'zhangsan','张三',5),"
            "('{T5}','01','01','FW0101',3,'示例入库单',3,'Admin','系统管理员',5)"),
    };
}

}  // namespace veltrane::admin::test
