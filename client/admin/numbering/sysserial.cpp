/*
 * Maintains the rows of Sys006 in one grid with an input panel below a title. The constructor
 * binds the boxes to CdsMaster; FormCreate attaches the dataset handlers and then runs the query.
 * The insert and edit clicks add only focus handling to the base class. A post passes through
 * SysSerialBeforePost, which either stops it or fills the empty step and length.
 */
#include "sysserial.h"

#include "common/rules_common.h"
#include "veltrane/framework/ancestors/directory_helpers.h"
#include "veltrane/framework/server/server.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/msgbox.h"

namespace veltrane::admin {

TFrmSysSerial::TFrmSysSerial(const framework::AncestorEnvironment& env) : framework::TFrmAncestorEXSingle(env) {
    Caption = QStringLiteral("系统编号");
    KeyFieldName = QStringLiteral("sName");
    CdsMaster.setName(QStringLiteral("SysSerial"));
    CdsMaster.setProviderName(QStringLiteral("DSP_SysSerial"));
    framework::ControlSet& c = Controls;
    c.setCaption(QStringLiteral("pnlTitle"), QStringLiteral("编号信息"));
    // the name is a drop-down edit without preset items
    BoundControl(c, "DBCBsName", ControlKind::Combo, QStringLiteral("pnlInput"), "编号名称", CdsMaster, "sName");
    const char* const inputs[][3] = {{"DBEBeginID", "开始编号", "BeginID"},
                                     {"DBECurID", "当前编号", "CurID"},
                                     {"DBEiStep", "递增数量", "iStep"},
                                     {"DBEMLength", "长    度", "MLength"},
                                     {"DBEEndID", "结束编号", "EndID"}};
    for (const auto& in : inputs) BoundControl(c, in[0], ControlKind::Edit, QStringLiteral("pnlInput"), in[1], CdsMaster, in[2]);
    // The same list goes to ShowOnlyFields after each open, so order and choice of the columns are
    // changed in one place.
    GridColumnOrder = {QStringLiteral("ComID"), QStringLiteral("ProjID"), QStringLiteral("sName"), QStringLiteral("BeginID"),
                       QStringLiteral("CurID"), QStringLiteral("iStep"),  QStringLiteral("EndID"), QStringLiteral("MLength")};
}

void TFrmSysSerial::FormCreate() {
    TFrmAncestorEXSingle::FormCreate();
    GridDblClickPicks = false;
    GridQueryMenu = true;
    Controls.setVisible(QStringLiteral("btnOK"), false);  // nothing to pick here
    // Both handlers must be attached before the query below: the first open already needs the
    // labels and the column choice.
    CdsMaster.beforePost = [this](ClientDataSet& ds) { SysSerialBeforePost(ds); };
    CdsMaster.afterOpen = [this](ClientDataSet& ds) {
        ShowOnlyFields(ds, GridColumnOrder);
        SetFieldLabels(ds, {{"sName", "编号名称"},
                            {"BeginID", "开始编号"},
                            {"CurID", "当前编号"},
                            {"iStep", "递增数量"},
                            {"MLength", "长度"},
                            {"EndID", "结束编号"},
                            {"ComID", "公司编号"},
                            {"ProjID", "工程编号"}});
    };
    Ctx().Server().openSql(CdsMaster, QStringLiteral("select * from Sys006 order by sName "));
}

void TFrmSysSerial::BtnInsertClick() {
    // FocusControl is a callback and may be unset, so each call is guarded.
    if (FocusControl) FocusControl(QStringLiteral("DBCBsName"));
    TFrmAncestorEXSingle::BtnInsertClick();
}

void TFrmSysSerial::BtnEditClick() {
    TFrmAncestorEXSingle::BtnEditClick();
    if (FocusControl) FocusControl(QStringLiteral("DBCBsName"));
}

// Refusals come before the defaults, so an aborted post leaves step and length as the user left
// them.
void TFrmSysSerial::SysSerialBeforePost(ClientDataSet& ds) {
    Field& name = ds.fieldByName(QStringLiteral("sName"));
    RequireFieldAs(name, QStringLiteral("编号名称"), QStringLiteral("DBCBsName"));
    const QVariant old = name.oldValue();
    // The server is asked only for a new or changed name, since an unchanged one would find its
    // own row. Changing "A" to "B" while a "B" is stored counts 1 and is refused; changing only
    // the step of "A" asks nothing.
    if ((old.isNull() || old.toString() != name.asString()) &&
        Ctx().Server().lookupCount(QStringLiteral("select count(*) from Sys006 where sName=") + QuotedStr(name.asString())) >= 1) {
        core::WarnMsg(QStringLiteral("定义的编号序列重复,请检查!"));
        if (FocusControl) FocusControl(QStringLiteral("DBCBsName"));
        core::Abort();
    }
    // Only a null is replaced: a 0 the user typed stays 0.
    if (Field& step = ds.fieldByName(QStringLiteral("iStep")); step.isNull()) step.setAsInteger(1);
    if (Field& length = ds.fieldByName(QStringLiteral("MLength")); length.isNull()) length.setAsInteger(3);
}

}  // namespace veltrane::admin
