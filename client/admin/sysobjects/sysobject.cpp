/*
 * Maintains the tree of system objects in Sys005, whose ids are the parent's id followed by a
 * random number. FormCreate hooks the data set's events and then loads the whole table; inserting
 * and adding a child both take their id from NewObjectID and post through SysObjectBeforePost,
 * which refuses a name already saved. Saving applies the menu rights anew. Objects whose isbill is
 * 1 can open the flow settings, through a callback that NewSysObjectWindow connects.
 */
#include "sysobject.h"
#include "veltrane/admin/register.h"
#include "veltrane/admin/tree_window.h"

#include "common/rules_common.h"
#include "veltrane/framework/ancestors/directory_helpers.h"
#include "veltrane/framework/server/server.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/mainwindow/operation.h"

#include <QRandomGenerator>

namespace veltrane::admin {

namespace {

const char* const kNotBill = "系统提示：不是可以设定流程审核的模块！";

}  // namespace

TfrmSysObject::TfrmSysObject(const framework::AncestorEnvironment& env) : framework::TFrmAncestorEXSingle(env) {
    Caption = QStringLiteral("系统对象");
    KeyFieldName = QStringLiteral("ObjectID");
    CdsMaster.setName(QStringLiteral("SysObject"));
    CdsMaster.setProviderName(QStringLiteral("sys_object"));
    // bounded leaves out its upper end, so the draws run from 1 to 998. Random and ApplyMenuRights
    // are replaceable members, which lets a caller supply its own numbers or leave the rights
    // alone.
    Random = [] { return static_cast<int>(QRandomGenerator::global()->bounded(1, 999)); };
    ApplyMenuRights = [this] { Ctx().Opener().applyMenuRights(); };
    framework::ControlSet& c = Controls;
    c.setCaption(QStringLiteral("pnlTitle"), QStringLiteral("系统对象信息"));
    auto button = [&](const char* name, const char* caption, std::function<void()> run) -> ControlState& {
        ControlState& b = c.add(QString::fromLatin1(name), ControlKind::Button, QStringLiteral("PnlBotton"), QString::fromUtf8(caption));
        b.onClick = std::move(run);
        return b;
    };
    button("BtnAddchild", "增下级", [this] { BtnAddchildClick(); });
    // btnFlow drops unsent changes before it opens the flow settings, while N1FlowSet opens them
    // and leaves the changes in place.
    button("btnFlow", "审核流程", [this] { btnUnApplyClick(); });
    button("N1FlowSet", "流程设置", [this] { N1FlowSetClick(); });
    c.setVisible(QStringLiteral("pnlQuery"), true);
    c.add(QStringLiteral("edtFind"), ControlKind::Edit, QStringLiteral("pnlQuery"), QStringLiteral("对象名"));
    c.add(QStringLiteral("btnFind"), ControlKind::Button, QStringLiteral("pnlQuery"), QStringLiteral("查找(&W)")).onClick = [this] {
        btnOKClick();
    };
}

// The hooks are set before openSql, so that the first load already gets its labels, its visible
// columns and the validation of classname.
void TfrmSysObject::FormCreate() {
    TFrmAncestorEXSingle::FormCreate();
    GridDblClickPicks = false;
    Controls.setEnabled(QStringLiteral("BtnAddchild"), CanAdd);
    CdsMaster.beforePost = [this](ClientDataSet& ds) { SysObjectBeforePost(ds); };
    CdsMaster.afterScroll = [this](ClientDataSet&) { AdvPopupMenuOperPopup(); };
    CdsMaster.afterOpen = [](ClientDataSet& ds) {
        SetFieldLabels(ds, {{"objectid", "对象编号"},
                            {"classname", "类名"},
                            {"objectname", "对象名"},
                            {"parentid", "上级编号"},
                            {"sysflag", "系统标志"},
                            {"belongForm", "属于窗体"},
                            {"IsBill", "模块类型"},
                            {"MulAudi", "多级审核"},
                            {"ActName", "模块命名"},
                            {"IsClose", "关"}});
        ShowOnlyFields(ds, {QStringLiteral("objectname"), QStringLiteral("objectid"), QStringLiteral("parentid"), QStringLiteral("sysflag"),
                            QStringLiteral("IsBill"), QStringLiteral("MulAudi"), QStringLiteral("IsClose"), QStringLiteral("ActName")});
        // a class name typed while the object has no name names it
        if (Field* cls = ds.findField(QStringLiteral("classname")))
            cls->onValidate = [&ds](Field& f) {
                Field& name = ds.fieldByName(QStringLiteral("objectname"));
                // Only a null name is filled in; a name already there, including the placeholder
                // that BtnInsertClick writes, is kept.
                if (name.isNull()) name.setAsString(f.asString());
            };
    };
    Ctx().Server().openSql(CdsMaster, QStringLiteral("select * from Sys005  order by objectID"));
    AdvPopupMenuOperPopup();
}

// Appends a random number to the parent's id: parent "12" and draw 45 give "1245". There is no
// separator or padding, so parent "1" with 23 and parent "12" with 3 both give "123"; the id is
// therefore compared with all loaded rows and not just with the siblings.
QString TfrmSysObject::NewObjectID(const QString& parent) {
    QSet<QString> loaded;
    const int key = CdsMaster.fieldByName(QStringLiteral("objectid")).index();
    // Both sides are compared in upper case, and the loaded ids without surrounding blanks.
    for (int r = 0; r < CdsMaster.rowsShown(); ++r) loaded.insert(CdsMaster.textAt(r, key).trimmed().toUpper());
    // an id that repeats a loaded one is drawn again; after 998 draws the parent is full
    for (int attempt = 0; attempt < 998 * 4; ++attempt) {
        const QString id = parent + QString::number(Random());
        if (!loaded.contains(id.toUpper())) return id;
    }
    throw core::Error(QStringLiteral("该上级下已没有可用的对象编号！"));
}

// Adds a sibling of the current object. Parent, form and flag are read before the insert, which
// moves to the new record, and the id is drawn before it too, so a full parent raises its error
// while no row has been added. In an empty list the parent is empty and the id is the bare number.
void TfrmSysObject::BtnInsertClick() {
    QString parent, belong;
    QVariant flag;
    if (HasRecord(CdsMaster)) {
        parent = CdsMaster.fieldByName(QStringLiteral("ParentID")).asString().trimmed();
        belong = CdsMaster.fieldByName(QStringLiteral("BelongForm")).asString();
        flag = CdsMaster.fieldByName(QStringLiteral("sysflag")).value();
    }
    const QString id = NewObjectID(parent);
    TFrmAncestorEXSingle::BtnInsertClick();
    CdsMaster.fieldByName(QStringLiteral("ParentID")).setAsString(parent);
    CdsMaster.fieldByName(QStringLiteral("ObjectID")).setAsString(id);
    CdsMaster.fieldByName(QStringLiteral("BelongForm")).setAsString(belong);
    CdsMaster.fieldByName(QStringLiteral("sysflag")).setValue(flag);
    // The placeholder satisfies the required name, but it is also subject to the duplicate check:
    // once a row has been saved under it, the next insert is refused until that row is renamed.
    CdsMaster.fieldByName(QStringLiteral("objectname")).setAsString(QStringLiteral("请输入名称！"));
    CdsMaster.post();
}

// Inserts a sibling first and then turns it into a child: with "12" selected under "1", the new
// row starts as, say, "145" and becomes "12" plus a fresh number. The selected object's values
// must be read before the insert, as the new row is current afterwards.
void TfrmSysObject::BtnAddchildClick() {
    if (!HasRecord(CdsMaster)) return;
    const QString parent = CdsMaster.fieldByName(QStringLiteral("ObjectID")).asString().trimmed();
    const QString belong = CdsMaster.fieldByName(QStringLiteral("BelongForm")).asString();
    const QVariant flag = CdsMaster.fieldByName(QStringLiteral("sysflag")).value();
    BtnInsertClick();
    const QString id = NewObjectID(parent);
    CdsMaster.edit();
    CdsMaster.fieldByName(QStringLiteral("ParentID")).setAsString(parent);
    CdsMaster.fieldByName(QStringLiteral("ObjectID")).setAsString(id);
    CdsMaster.fieldByName(QStringLiteral("BelongForm")).setAsString(belong);
    CdsMaster.fieldByName(QStringLiteral("sysflag")).setValue(flag);
    CdsMaster.post();
}

// Checks a row before it enters the change log. The name must be unique in the whole of sys005,
// not just under one parent.
void TfrmSysObject::SysObjectBeforePost(ClientDataSet& ds) {
    RequireField(ds.fieldByName(QStringLiteral("ObjectID")));
    QString sql = QStringLiteral("select count(ObjectName) from sys005 where ObjectName=") +
                  QuotedStr(ds.fieldByName(QStringLiteral("ObjectName")).asString()) + QLatin1Char(' ');
    const Field& aid = ds.fieldByName(QStringLiteral("AID"));
    // A saved row leaves itself out of the count by its AID; a new one has none yet and is
    // compared with every saved row.
    if (!aid.isNull()) sql += QStringLiteral("and aid<>") + QString::number(aid.asInteger());
    if (Ctx().Server().lookupCount(sql) > 0) {
        core::WarnMsg(QStringLiteral("名称重复！"));
        core::Abort();
    }
    RequireField(ds.fieldByName(QStringLiteral("ObjectName")));
}

// The rights follow the base class's save, so that they are worked out from the stored objects.
void TfrmSysObject::BtnApplyClick() {
    TFrmAncestorEXSingle::BtnApplyClick();
    if (ApplyMenuRights) ApplyMenuRights();
}

bool TfrmSysObject::isBill() const { return HasRecord(CdsMaster) && CdsMaster.fieldByName(QStringLiteral("isbill")).asInteger() == 1; }

// Checks isbill itself, because btnFlow stays visible for every object and the menu entry is only
// updated on scrolling. Without a ShowFlowSet callback nothing opens.
void TfrmSysObject::openFlow() {
    if (!isBill()) {
        core::WarnMsg(QString::fromUtf8(kNotBill));
        return;
    }
    if (ShowFlowSet)
        ShowFlowSet(CdsMaster.fieldByName(QStringLiteral("objectid")).asString(),
                    CdsMaster.fieldByName(QStringLiteral("objectName")).asString());
}

void TfrmSysObject::btnUnApplyClick() {
    // the window's unsent changes are given up first
    if (CdsMaster.active()) {
        // An open edit is cancelled before the change log is dropped; the bill check and the id
        // and name handed on then come from the record as loaded.
        if (Editing(CdsMaster)) CdsMaster.cancel();
        CdsMaster.cancelUpdates();
    }
    openFlow();
}

void TfrmSysObject::N1FlowSetClick() { openFlow(); }

void TfrmSysObject::AdvPopupMenuOperPopup() { Controls.setVisible(QStringLiteral("N1FlowSet"), isBill()); }

// Searches downwards from the current row, that row included, so a second click on a match stays
// there. Rows above are not searched, and upper and lower case differ.
void TfrmSysObject::btnOKClick() {
    const QString text = Controls.text(QStringLiteral("edtFind"));
    if (!CdsMaster.active() || CdsMaster.isEmpty()) return;
    // from the current row onwards; an empty text matches no row; without a match the last row stays
    while (!CdsMaster.eof()) {
        if (!text.isEmpty() && CdsMaster.fieldByName(QStringLiteral("objectname")).asString().contains(text)) return;
        CdsMaster.next();
    }
    // The loop has run past the end here; last() makes a real row current again.
    CdsMaster.last();
}

QWidget* NewSysObjectWindow(const framework::AncestorEnvironment& env, QWidget* parent) {
    auto rules = std::make_unique<TfrmSysObject>(env);
    // The pointer is taken before the rules move into the window; the tree and the callback reach
    // the form through it.
    TfrmSysObject* r = rules.get();
    r->ShowFlowSet = [](const QString& flowId, const QString& flowName) { ShowFlowSet(flowId, flowName); };
    return new SideTreeWindow(
        std::move(rules), parent,
        DataTree{&r->CdsMaster,
                 QStringLiteral("objectid"),
                 QStringLiteral("parentid"),
                 {QStringLiteral("objectname"), QStringLiteral("objectid"), QStringLiteral("parentid"), QStringLiteral("sysflag"),
                  QStringLiteral("IsBill"), QStringLiteral("MulAudi"), QStringLiteral("IsClose"), QStringLiteral("ActName")},
                 {}});
}

}  // namespace veltrane::admin
