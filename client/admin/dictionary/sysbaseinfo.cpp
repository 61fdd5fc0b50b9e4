/*
 * Edits the table Sys007 through two datasets: SysBaseInfo lists the distinct types, CdsMaster
 * holds the items of all types. Moving to another type runs no query; SysBaseInfoAfterScroll only
 * changes the filter on the loaded items. SelectedType ties the two together, as it supplies the
 * filter, the type of new items and the name of their number sequence. After a successful save
 * BtnApplyClick passes the rows on to RefreshDictionary.
 */
#include "sysbaseinfo.h"
#include "veltrane/admin/tree_window.h"

#include "common/rules_common.h"
#include "veltrane/framework/ancestors/directory_helpers.h"
#include "veltrane/framework/grid/fieldtitles.h"
#include "veltrane/framework/server/server.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/msgbox.h"

#include <QInputDialog>
#include <QThread>

namespace veltrane::admin {

namespace {

// A type has no row of its own: it exists only as long as some item carries it. This is why
// N1Click has to insert an item to create a type.
const char* const kTypesSql = "select distinct sType from Sys007  ";
const char* const kItemsSql = "select * from Sys007  order by stype,sno";

}  // namespace

TFrmSysBaseInfo::TFrmSysBaseInfo(const framework::AncestorEnvironment& env) : framework::TFrmAncestorEXSingle(env) {
    Caption = QStringLiteral("数据字典");
    KeyFieldName = QStringLiteral("sNO");
    CdsMaster.setName(QStringLiteral("SysBaseInfoDetail"));
    CdsMaster.setProviderName(QStringLiteral("DSP_SysBaseInfo"));
    SysBaseInfo.setName(QStringLiteral("SysBaseInfo"));
    SysBaseInfo.setProviderName(QStringLiteral("DSP_SysBaseInfo"));
    // Returning nothing for a cancelled box keeps it apart from a confirmed empty text. This and
    // RefreshDictionary are replaceable members, so the window's rules can run with other
    // callbacks.
    AskText = [this](const QString& title, const QString& prompt) -> std::optional<QString> {
        bool ok = false;
        const QString text = QInputDialog::getText(Owner, title, prompt, QLineEdit::Normal, QString(), &ok);
        if (!ok) return std::nullopt;
        return text;
    };
    RefreshDictionary = [this](const QByteArray& rows) {
        ClientDataSet* base = Ctx().SharedData(QStringLiteral("dsBase"));
        if (!base) return;
        if (!base->active()) Ctx().Server().open(*base, QStringLiteral("select * from sys007"), framework::OpenMode::Retry);
        // The shared content is replaced, not merged, so the rows passed in must cover all types,
        // or the missing ones vanish from the session's dictionary.
        base->close();
        base->setData(rows);
    };
    Controls.setCaption(QStringLiteral("pnlTitle"), QStringLiteral("数据字典"));
    // "合计" under the number, the count of the type's items under the name
    GridFooterTexts = {{QStringLiteral("sNo"), QStringLiteral("合计")}};
    GridFooterCounts = {QStringLiteral("sName")};
    ControlState& add = Controls.add(QStringLiteral("N1"), ControlKind::Button, QStringLiteral("PnlBotton"), QStringLiteral("增加类别"));
    add.onClick = [this] { N1Click(); };
}

void TFrmSysBaseInfo::FormCreate() {
    TFrmAncestorEXSingle::FormCreate();
    GridDblClickPicks = true;
    GridQueryMenu = true;
    // The type list borrows the server of the item list unless it already has one; this has to
    // happen before the queries below.
    if (!SysBaseInfo.remoteServer()) SysBaseInfo.setRemoteServer(CdsMaster.remoteServer());
    CdsMaster.beforePost = [this](ClientDataSet& ds) { SysBaseInfoDetailBeforePost(ds); };
    CdsMaster.beforeEdit = [this](ClientDataSet& ds) { SysBaseInfoDetailBeforeEdit(ds); };
    // a new item belongs to the chosen type from the start (the list shows that type only)
    CdsMaster.onNewRecord = [this](ClientDataSet& ds) { ds.fieldByName(QStringLiteral("sType")).setAsString(SelectedType()); };
    // Deleting is held to the same conditions as editing, so both share one handler.
    CdsMaster.beforeDelete = [this](ClientDataSet& ds) { SysBaseInfoDetailBeforeEdit(ds); };
    CdsMaster.afterOpen = [](ClientDataSet& ds) {
        SetFieldLabels(ds, {{"sNo", "编号(原始)"},
                            {"sType", "类型"},
                            {"sName", "信息名称"},
                            {"IsDefault", "系统缺省"},
                            {"IsDelete", "是否删除"},
                            {"IsAudi", "审核"}});
        ShowOnlyFields(ds, {QStringLiteral("sNo"), QStringLiteral("sName"), QStringLiteral("IsAudi")});
    };
    framework::KeepFieldTitles(SysBaseInfo, {{QStringLiteral("sType"), QStringLiteral("基础类型")}});
    SysBaseInfo.afterScroll = [this](ClientDataSet&) { SysBaseInfoAfterScroll(); };
    // While the types open, a scroll event finds CdsMaster still closed and returns at once. The
    // filter is therefore set by the direct call after both queries.
    Ctx().Server().openSql(SysBaseInfo, QString::fromLatin1(kTypesSql));
    Ctx().Server().openSql(CdsMaster, QString::fromLatin1(kItemsSql));
    SysBaseInfoAfterScroll();
}

// Returns an empty text when the list is closed or has no types.
QString TFrmSysBaseInfo::SelectedType() const {
    return SysBaseInfo.active() && !SysBaseInfo.isEmpty() ? SysBaseInfo.fieldByName(QStringLiteral("sType")).asString() : QString();
}

bool TFrmSysBaseInfo::SelectType(const QString& type) { return core::LocateFieldText(SysBaseInfo, QStringLiteral("sType"), type); }

void TFrmSysBaseInfo::SysBaseInfoAfterScroll() {
    if (!CdsMaster.active()) return;
    // The type is quoted because it is free text typed by users and may itself contain a quote.
    CdsMaster.setFilter(QStringLiteral("sType=") + QuotedStr(SelectedType()));
    CdsMaster.setFiltered(true);
}

void TFrmSysBaseInfo::BtnInsertClick() {
    TFrmAncestorEXSingle::BtnInsertClick();
    // Counted from 0, column 1 is the name; the number before it may stay empty, since posting
    // fills it in.
    if (FocusGridColumn) FocusGridColumn(QStringLiteral("DBGEHMaster"), 1);
}

// Creates a type by writing its first item straight to the server, past CdsMaster. Neither list
// knows of that row, so both are queried again before the new type can be selected.
void TFrmSysBaseInfo::N1Click() {
    const std::optional<QString> typed = AskText(QStringLiteral("输入类别名称"), QStringLiteral("请输入新的类别"));
    // a cancelled box or an empty name creates nothing (an empty type could not be chosen again)
    if (!typed || typed->trimmed().isEmpty()) return;
    const QString type = typed->trimmed();
    const QString number = Ctx().Server().nextNumber(QStringLiteral("基础信息"), 3);
    Ctx().Server().exec(QStringLiteral("insert into Sys007(sNO,sType,sName) values(") + QuotedStr(number) + QLatin1Char(',') +
                        QuotedStr(type) + QStringLiteral(",'请输入') "));
    QThread::msleep(100);
    Ctx().Server().openSql(SysBaseInfo, QString::fromLatin1(kTypesSql));
    Ctx().Server().openSql(CdsMaster, QString::fromLatin1(kItemsSql));
    SelectType(type);
    // Called directly because SelectType causes no scroll if the new type is already the current
    // one. The filter then matches the type that is really selected.
    SysBaseInfoAfterScroll();
}

// Ties the item to the selected type on every post and then checks the required fields. An empty
// number comes from the sequence named after the type, so each type counts on its own. The type
// has no grid column, so a missing one points to column 0, the number; a missing name points to
// column 1.
void TFrmSysBaseInfo::SysBaseInfoDetailBeforePost(ClientDataSet& ds) {
    ds.fieldByName(QStringLiteral("sType")).setAsString(SelectedType());
    Field& no = ds.fieldByName(QStringLiteral("sNo"));
    if (no.asString().isEmpty()) no.setAsString(Ctx().Server().nextNumber(SelectedType(), 3));
    RequireGridField(no, QStringLiteral("DBGEHMaster"), 0);
    RequireGridField(ds.fieldByName(QStringLiteral("sType")), QStringLiteral("DBGEHMaster"), 0);
    RequireGridField(ds.fieldByName(QStringLiteral("sName")), QStringLiteral("DBGEHMaster"), 1);
}

void TFrmSysBaseInfo::SysBaseInfoDetailBeforeEdit(ClientDataSet& ds) {
    // The re-audit right lifts only the second condition: an audited item can then be changed, but
    // a system item is refused even so.
    if (ds.fieldByName(QStringLiteral("IsSys")).asBoolean() || (ds.fieldByName(QStringLiteral("IsAudi")).asBoolean() && !CanReAudit)) {
        core::WarnMsg(QStringLiteral("系统数据或已经审核，不允许删除或者修改！"));
        // Ends the operation after the message, so that the edit or delete doesn't go on.
        core::Abort();
    }
}

void TFrmSysBaseInfo::btnOKClick() {
    if (!CdsMaster.active() || CdsMaster.isEmpty()) return;
    ModalResult = 1;
    if (CloseWindow) CloseWindow();
}

void TFrmSysBaseInfo::BtnApplyClick() {
    // Must be read before the base call, because a successful save leaves no changes to detect.
    // Without it, pressing save with nothing to store would rebuild the dictionary each time.
    const bool pending = CdsMaster.active() && (Editing(CdsMaster) || CdsMaster.changeCount() > 0);
    TFrmAncestorEXSingle::BtnApplyClick();
    if (!pending || !SaveSucceeded || !RefreshDictionary) return;
    // every row of the window, not only the chosen type
    const bool filtered = CdsMaster.filtered();
    // The filter is lifted only while the rows are taken and then put back as it was, so the user
    // still sees the chosen type.
    CdsMaster.setFiltered(false);
    const QByteArray rows = CdsMaster.data();
    CdsMaster.setFiltered(filtered);
    RefreshDictionary(rows);
}

QWidget* NewSysBaseInfoWindow(const framework::AncestorEnvironment& env, QWidget* parent) {
    auto rules = std::make_unique<TFrmSysBaseInfo>(env);
    TFrmSysBaseInfo* r = rules.get();
    // The parent field is empty because types have no levels: the tree is a flat list.
    return new SideTreeWindow(std::move(rules), parent,
                              DataTree{&r->SysBaseInfo, QStringLiteral("sType"), QString(), {QStringLiteral("sType")}, {}});
}

}  // namespace veltrane::admin
