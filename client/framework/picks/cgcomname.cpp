/*
 * Holds the rules of the directory window for business partners kept in table base004. The
 * constructor builds the query boxes and the inputs bound to CdsMaster, and FormCreate attaches
 * the record hooks before it loads rows from the session's cached packet or, without one, from the
 * server. Searches, tree clicks and saves write the resulting rows back to that cache, so the next
 * window starts from them. The box RGDWk chooses between the project's partners and all visible
 * ones, and both the SQL builders and the move button depend on it. Posting a record runs
 * CGComNameBeforePost, which numbers it and refuses duplicates; btnOKClick saves the picked record
 * and closes the window.
 */
#include "veltrane/framework/picks/cgcomname.h"

#include "veltrane/framework/ancestors/bound_control.h"
#include "veltrane/framework/ancestors/directory_helpers.h"
#include "veltrane/framework/ancestors/side_tree_window.h"
#include "veltrane/framework/client/window_factory.h"
#include "veltrane/framework/grid/rownumbers.h"
#include "veltrane/framework/server/server.h"
#include "veltrane/core/session/dm_client.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/pinyin.h"
#include "veltrane/core/session/session.h"
#include "veltrane/core/helpers/sqltext.h"

namespace veltrane::framework {

using core::QuotedLike;
using core::QuotedStr;
using dataset::ClientDataSet;
using dataset::DataSetState;
using dataset::Field;

namespace {

// Serves both as the window title and as RightsObjectName, so changing this text also changes the
// object under which the rights are looked up.
const char* const kCaption = "往来单位信息";

// Input boxes: name, caption, field.
const char* const kInputs[][3] = {
    {"DBECGComID", "单位编号", "CGComID"}, {"DBECGComName", "单位名称", "CGComName"},
    {"DBEtel", "电    话", "tel"},         {"DBEfax", "传    真", "fax"},
    {"DBEfzr", "负 责 人", "fzr"},         {"DBElxr", "联 系 人", "lxr"},
    {"DBEzch", "注 册 号", "zch"},         {"DBEaddr", "地    址", "addr"},
    {"DBEBankID", "银行帐号", "BankID"},   {"DBEjyfw", "经营范围", "jyfw"},
    {"DBEzip", "邮    编", "zip"},         {"DBEBankName", "银行名称", "BankName"},
    {"DBEEasyID", "拼 音 码", "EasyID"},
};
// Check boxes: name, caption, field.
const char* const kChecks[][3] = {
    {"DBCHaveInstall", "具有安装资质", "HaveInstall"},
    {"DBCIsAudi", "审核", "IsAudi"},
    {"DBCIsJF", "甲方", "IsJF"},
    {"DBCIsYH", "银行", "IsYH"},
    {"DBCIsQT", "其它", "IsQT"},
    {"DBCIsCL", "材料供应", "IsCL"},
    {"DBCISZZC", "材料租赁", "ISZZC"},
    {"DBCIsRG", "劳务单位", "IsRG"},
    {"DBCIsSB", "设备租赁", "IsSB"},
    {"DBCIsHZF", "合作分包", "IsHZF"},
    {"DBCIsZF", "政府", "IsZF"},
};

// Matches records whose projid starts with g and records linked to g in base004R. For where "
// where" and g "P1" it gives " where (projid like 'P1%' or cgcomid in (select cgcomid from
// base004R where orgid='P1'))". The outer brackets keep the "or" together, so callers can append
// further " and ..." conditions that hold for both halves.
QString projectListCondition(const char* where, const QString& g) {
    return QString::fromLatin1(where) + QStringLiteral(" (projid like ") + QuotedStr(g + QLatin1Char('%')) +
           QStringLiteral(" or cgcomid in (select cgcomid from base004R where orgid=") + QuotedStr(g) + QStringLiteral("))");
}

// Runs from the afterOpen hook, and FormCreate also calls it directly after loading the cached
// packet.
void labelFields(ClientDataSet& ds) {
    SetFieldLabels(
        ds,
        {{"RecNO", "序号"},    {"ComID", "公司编号"},  {"ProjID", "项目编号"},  {"CGComID", "单位编号"},  {"CGComName", "单位名称"},
         {"tel", "电话"},      {"fax", "传真"},        {"fzr", "负责人"},       {"lxr", "联系人"},        {"zch", "注册号"},
         {"addr", "地址"},     {"sType", "单位类别"},  {"IsAudi", "审核"},      {"AudiDept", "审核部门"}, {"HaveInstall", "具有安装资质"},
         {"xydj", "信用等级"}, {"IsRG", "劳务单位"},   {"IsCL", "材料商"},      {"IsSB", "设备商"},       {"IsJF", "甲方"},
         {"IsYH", "银行"},     {"IsHZF", "合作方"},    {"IsQT", "其它"},        {"IsZF", "政府"},         {"ISZZC", "材料租赁商"},
         {"EasyID", "记忆码"}, {"BankID", "银行编号"}, {"BankName", "银行名称"}});
    ShowOnlyFields(ds, {QStringLiteral("RecNO"),    QStringLiteral("CGComID"), QStringLiteral("CGComName"), QStringLiteral("lxr"),
                        QStringLiteral("tel"),      QStringLiteral("fax"),     QStringLiteral("fzr"),       QStringLiteral("addr"),
                        QStringLiteral("zch"),      QStringLiteral("IsAudi"),  QStringLiteral("IsJF"),      QStringLiteral("IsRG"),
                        QStringLiteral("IsCL"),     QStringLiteral("ISZZC"),   QStringLiteral("IsSB"),      QStringLiteral("IsHZF"),
                        QStringLiteral("IsZF"),     QStringLiteral("IsYH"),    QStringLiteral("IsQT"),      QStringLiteral("EasyID"),
                        QStringLiteral("BankName"), QStringLiteral("BankID"),  QStringLiteral("ProjID")});
}

}  // namespace

// The bound controls take their dataset from CdsMaster, so its name and provider are set first.
// Rows are loaded later, in FormCreate.
TfrmCGComName::TfrmCGComName(const AncestorEnvironment& env) : TFrmAncestorEXSingle(env) {
    Caption = QString::fromUtf8(kCaption);
    KeyFieldName = QStringLiteral("CGComID");
    CdsMaster.setName(QStringLiteral("CGComName"));
    CdsMaster.setProviderName(QStringLiteral("DSP_CGComName"));
    // "序号": the record's position, the grid's first column
    NumberRows(CdsMaster, QStringLiteral("RecNO"), RowNumbering::Record);
    GridColumnOrder = {QStringLiteral("RecNO")};
    ControlSet& c = Controls;
    for (const auto& in : kInputs) {
        BoundControl(c, in[0], ControlKind::Edit, QStringLiteral("pnlInput"), in[1], CdsMaster, in[2]);
    }
    c.add(QStringLiteral("grpCategory"), ControlKind::Label, QStringLiteral("pnlInput"), QStringLiteral("单位分类（可多选）"));
    for (const auto& ck : kChecks) {
        BoundControl(c, ck[0], ControlKind::Check, QStringLiteral("pnlInput"), ck[1], CdsMaster, ck[2]);
    }
    c.setVisible(QStringLiteral("pnlQuery"), true);
    // The order of these two items is a contract with the code below: ViewIndex() returns 0 for
    // the project's partners and 1 for all partners, and the SQL builders and btnMoveClick compare
    // against those numbers.
    ControlState& view = c.add(QStringLiteral("RGDWk"), ControlKind::Combo, QStringLiteral("pnlQuery"), QStringLiteral("范围"));
    view.items = {QStringLiteral("项目常用单位"), QStringLiteral("所有往来单位")};
    view.text = view.items.first();
    view.tag = 99;  // not cleared with the query boxes
    view.onClick = [this] { RGDWkClick(); };
    // the search box keeps what was searched for (its history)
    c.add(QStringLiteral("EasyID"), ControlKind::Combo, QStringLiteral("pnlQuery"), QStringLiteral("拼音码 /编号/名称"));
    c.add(QStringLiteral("edt3"), ControlKind::Edit, QStringLiteral("pnlQuery"), QStringLiteral("联系人"));
    // QuerySql() reads this box as the "top" count, so an untouched window asks for at most 500
    // rows. The tree's queries do not use it.
    c.add(QStringLiteral("edtts"), ControlKind::Edit, QStringLiteral("pnlQuery"), QStringLiteral("显示条数")).text = QStringLiteral("500");
    c.setVisible(QStringLiteral("btnQryEx"), true);
    ControlState& move = c.add(QStringLiteral("btnMove"), ControlKind::Button, QStringLiteral("pnlQuery"), QStringLiteral("归入项目"));
    move.onClick = [this] { btnMoveClick(); };
    // ToolBtnCopy gets another caption and handler here: a click saves pending changes through
    // ToolBtnCopyClick. Copying a record is reached through BtnCopyClick instead.
    ControlState& copy = c[QStringLiteral("ToolBtnCopy")];
    copy.caption = QStringLiteral("单位类别");
    copy.onClick = [this] { ToolBtnCopyClick(); };
}

void TfrmCGComName::Register() {
    static bool registered = false;  // once: a window class has one registration
    if (registered) return;
    registered = true;
    RegisterWindowClass(QStringLiteral("TfrmCGComName"), [](const AncestorEnvironment& env, QWidget* parent) -> QWidget* {
        auto rules = std::make_unique<TfrmCGComName>(env);
        // The plain pointer is taken before the rules are moved into the window, because the
        // unique_ptr is empty afterwards. The tree callback uses it, so it must not outlive the
        // window that owns the rules.
        TfrmCGComName* r = rules.get();
        return new SideTreeWindow(std::move(rules), parent, TextTree{TreeNodes(), [r](const QString& node) { r->TreeView1Click(node); }});
    });
}

// Apart from the first node, each text must match an entry of CategoryCondition() exactly, since
// the clicked text itself is the lookup key.
QStringList TfrmCGComName::TreeNodes() {
    return {QStringLiteral("全部"),       QStringLiteral("甲方"),       QStringLiteral("劳务单位"), QStringLiteral("材料供应"),
            QStringLiteral("材料租赁商"), QStringLiteral("设备租赁商"), QStringLiteral("合作分包"), QStringLiteral("政府机构"),
            QStringLiteral("银行"),       QStringLiteral("其它")};
}

// Turns a tree node into a condition that starts with " and", so it has to follow an existing
// where clause. "银行", for example, gives " and IsYH=1".
QString TfrmCGComName::CategoryCondition(const QString& node) {
    static const std::pair<const char*, const char*> kinds[] = {
        {"甲方", " and IsJF=1"},     {"材料供应", " and IsCL=1"},   {"材料租赁商", " and ISZZC=1"},
        {"劳务单位", " and IsRG=1"}, {"设备租赁商", " and IsSB=1"}, {"合作分包", " and ISHZF=1"},
        {"政府机构", " and IsZF=1"}, {"银行", " and IsYH=1"},       {"其它", " and ISQT=1"},
    };
    for (const auto& [name, cond] : kinds)
        if (node == QString::fromUtf8(name)) return QString::fromLatin1(cond);
    // "全部" and unknown texts have no entry and add no restriction.
    return QString();
}

// A text that is not among the items makes indexOf return -1, which is raised to 0, so it counts
// as the project view.
int TfrmCGComName::ViewIndex() const {
    const ControlState& v = Controls[QStringLiteral("RGDWk")];
    return std::max(0, static_cast<int>(v.items.indexOf(v.text)));
}

// An index outside the list falls back to the first item. Only the text changes; no query is run
// here.
void TfrmCGComName::SetViewIndex(int index) {
    ControlState& v = Controls[QStringLiteral("RGDWk")];
    v.text = v.items.value(index, v.items.first());
}

// The range of the first load: the company filter, narrowed in the project view to projid values
// with the project prefix. Unlike projectListCondition() it does not look at the links in
// base004R.
QString TfrmCGComName::CreationCondition() const {
    QString cond = QStringLiteral(" where ") + Session().GetComFilter();
    if (ViewIndex() == 0) cond += QStringLiteral(" and projid like ") + QuotedStr(Session().GetProjPrefix() + QLatin1Char('%'));
    return cond;
}

// Builds the range from the chosen view and then adds the filled search boxes. Boxes holding only
// blanks are trimmed to nothing and add no condition.
QString TfrmCGComName::QueryCondition() const {
    const QString group = Session().GetProjPrefix();
    // "所有往来单位" keeps the range of companies the user may see, as the creation and the tree do.
    QString cond = ViewIndex() == 0 ? projectListCondition(" where", group) : QStringLiteral(" where ") + Session().GetComFilter();
    const QString t = Controls.text(QStringLiteral("EasyID")).trimmed();
    if (!t.isEmpty()) {
        const QString like = QuotedLike(t);
        // The brackets bind the three alternatives together; without them the "or" parts would
        // escape the range set above and the contact condition below.
        cond += QStringLiteral(" and  (EasyID like ") + like + QStringLiteral(" or  CGComID like ") + like +
                QStringLiteral(" or  CGComName like ") + like + QLatin1Char(')');
    }
    const QString contact = Controls.text(QStringLiteral("edt3")).trimmed();
    if (!contact.isEmpty()) cond += QStringLiteral(" and  lxr like ") + QuotedLike(contact);
    return cond;
}

// A count below 1 is raised to 1, so an entry of 0 gives "select top 1 * ..." rather than an empty
// result.
QString TfrmCGComName::QuerySql() const {
    const int limit = NumberBoxValue(Controls.text(QStringLiteral("edtts")), QStringLiteral("显示条数"));
    return QStringLiteral("select top ") + QString::number(std::max(limit, 1)) + QStringLiteral(" * from base004") + QueryCondition();
}

// Uses the same range as a search but ignores the search boxes and the row count box: the node's
// category is the only extra condition, with a fixed limit of 500 rows.
QString TfrmCGComName::TreeSql(const QString& node) const {
    const QString group = Session().GetProjPrefix();
    const QString cond = ViewIndex() == 0 ? projectListCondition(" Where", group) : QStringLiteral(" where ") + Session().GetComFilter();
    return QStringLiteral("select top 500 * from base004 ") + cond + CategoryCondition(node);
}

// Links the current partner to the project prefix. The partner's own row in base004 is untouched,
// and the link is what the second half of projectListCondition() finds.
QString TfrmCGComName::MoveInSql() const {
    return QStringLiteral("insert into base004R(cgcomid,orgid) values(") +
           QuotedStr(CdsMaster.fieldByName(QStringLiteral("CGComID")).asString()) + QLatin1Char(',') +
           QuotedStr(Session().GetProjPrefix()) + QStringLiteral(") ");
}

// Removes only the link. A partner whose own projid starts with the project prefix still matches
// the first half of projectListCondition() and therefore stays in the project view.
QString TfrmCGComName::MoveOutSql() const {
    return QStringLiteral("delete base004R where cgcomid=") + QuotedStr(CdsMaster.fieldByName(QStringLiteral("CGComID")).asString()) +
           QStringLiteral(" and orgid=") + QuotedStr(Session().GetProjPrefix()) + QLatin1Char(' ');
}

void TfrmCGComName::FormCreate() {
    // The rights are those of the directory, whichever window asked for the pick.
    RightsObjectName = QString::fromUtf8(kCaption);
    UseConnection(CdsMaster, QStringLiteral("RODSBase"));
    TFrmAncestorEXSingle::FormCreate();
    Caption = QString::fromUtf8(kCaption);
    CdsMaster.beforePost = [this](ClientDataSet& ds) { CGComNameBeforePost(ds); };
    // Keeps the session's CGComID equal to the current record's id while the user moves through
    // the rows; FormDestroy clears it again.
    CdsMaster.afterScroll = [this](ClientDataSet& ds) {
        if (Field* f = ds.findField(QStringLiteral("CGComID"))) Session().CGComID = f->asString();
    };
    CdsMaster.afterOpen = [](ClientDataSet& ds) { labelFields(ds); };
    const QString sql = QStringLiteral("select * from base004") + CreationCondition();
    const QByteArray& cached = Session().CGComData;
    // A stored packet saves the server call. It may hold the rows of the last search or tree click
    // rather than those of this statement; the command text is set to the creation query all the
    // same.
    if (!cached.isEmpty()) {
        CdsMaster.close();
        CdsMaster.setCommandText(sql);
        CdsMaster.setData(cached);
        labelFields(CdsMaster);
    } else {
        Ctx().Server().openSql(CdsMaster, sql);
    }
    FillPinyinFromName(CdsMaster, QStringLiteral("CGComName"));
}

void TfrmCGComName::FormShow() {
    TFrmAncestorEXSingle::FormShow();
    LoadComboHistory();
    if (FocusControl) FocusControl(QStringLiteral("EasyID"));
}

void TfrmCGComName::FormDestroy() {
    Session().CGComID.clear();
    TFrmAncestorEXSingle::FormDestroy();
}

// Posts an open edit first, which runs the checks of CGComNameBeforePost and can stop there. False
// means that posted changes still wait to be applied; a closed dataset counts as saved.
bool TfrmCGComName::IsSaved() {
    if (!CdsMaster.active()) return true;
    if (CdsMaster.state() == DataSetState::Edit || CdsMaster.state() == DataSetState::Insert) CdsMaster.post();
    return CdsMaster.changeCount() == 0;
}

// Keeps the current rows for the next window's FormCreate. With a closed dataset the stored packet
// stays as it was.
void TfrmCGComName::cachePacket() {
    if (CdsMaster.active()) Store().SetCGComData(CdsMaster.data());
}

void TfrmCGComName::BtnQryDataClick() {
    SaveComboHistory();
    const QString sql = QuerySql();
    Ctx().Server().openSql(CdsMaster, sql);
    cachePacket();
}

void TfrmCGComName::RGDWkClick() { BtnQryDataClick(); }

void TfrmCGComName::TreeView1Click(const QString& node) {
    Ctx().Server().openSql(CdsMaster, TreeSql(node));
    cachePacket();
}

// In the view of all partners the click adds the link, and the list needs no refresh because it
// does not depend on links. In the project view it removes the link and queries again, so that a
// partner held only by that link disappears.
void TfrmCGComName::btnMoveClick() {
    if (!CdsMaster.active() || CdsMaster.isEmpty()) return;
    if (ViewIndex() == 1) {
        Ctx().Server().exec(MoveInSql());
        return;
    }
    Ctx().Server().exec(MoveOutSql());
    BtnQryDataClick();
}

// With a record present the user may start from a copy of it; any answer but yes falls through to
// the ancestor's empty insert.
void TfrmCGComName::BtnInsertClick() {
    showInput(true);
    if (FocusControl) FocusControl(QStringLiteral("DBECGComName"));
    if (CdsMaster.active() && !CdsMaster.isEmpty() && Ask(QStringLiteral("是否复制当前记录？"), core::BoxButtons::YesNo) == core::IDYES) {
        BtnCopyClick();
        return;
    }
    TFrmAncestorEXSingle::BtnInsertClick();
}

void TfrmCGComName::BtnEditClick() {
    TFrmAncestorEXSingle::BtnEditClick();
    if (FocusControl) FocusControl(QStringLiteral("DBECGComName"));
}

void TfrmCGComName::BtnCopyClick() {
    if (!CanAdd) return;
    // An edit in progress is posted first, so the copy is made from values that passed the checks.
    if (CdsMaster.state() == DataSetState::Edit || CdsMaster.state() == DataSetState::Insert) CdsMaster.post();
    if (CdsMaster.fieldByName(QStringLiteral("CGComName")).asString().trimmed().isEmpty()) {
        WarnMessageBox(QStringLiteral("不能复制数据!"));
        core::Abort();
    }
    // Every field from ProjID on, except the audit flag; the id is numbered anew on saving.
    std::vector<std::pair<QString, QVariant>> values;
    // Copying starts at ProjID in the dataset's own field order. With fields RecNO, ComID, ProjID,
    // CGComName, the first two are skipped and the last two are copied; a dataset without ProjID
    // would yield nothing.
    bool from = false;
    for (int i = 0; i < CdsMaster.fieldCount(); ++i) {
        Field& f = CdsMaster.field(i);
        if (f.fieldName().compare(QStringLiteral("ProjID"), Qt::CaseInsensitive) == 0) from = true;
        if (!from || f.isCalculated() || f.isLookup()) continue;
        if (f.fieldName().compare(QStringLiteral("IsAudi"), Qt::CaseInsensitive) == 0) continue;
        values.emplace_back(f.fieldName(), f.value());
    }
    // The values were collected beforehand because append() makes the new empty record current,
    // after which the source fields can no longer be read.
    CdsMaster.append();
    for (const auto& [name, value] : values) CdsMaster.fieldByName(name).setValue(value);
    // An empty id is the signal on which CGComNameBeforePost assigns a new number.
    CdsMaster.fieldByName(QStringLiteral("CGComID")).clear();
}

// The order matters: defaults and the number are filled in before the required fields are checked,
// and the duplicate checks come last because they query the server with the final id.
// core::Abort() stops the post.
void TfrmCGComName::CGComNameBeforePost(ClientDataSet& ds) {
    CdsBeforePost(ds);
    FillComProjFields(ds);
    Field& id = ds.fieldByName(QStringLiteral("CGComID"));
    Field& name = ds.fieldByName(QStringLiteral("CGComName"));
    const ServerFacade& server = Ctx().Server();
    if (id.asString().trimmed().isEmpty()) id.setAsString(QStringLiteral("CG") + server.nextNumber(QStringLiteral("往来单位编号"), 3));
    RequireField(id, QStringLiteral("DBECGComID"));
    RequireField(name, QStringLiteral("DBECGComName"));
    // An unchanged id is not looked up, since the query would find the record itself. The check
    // covers the whole table, not just the user's company, and also tests a number assigned just
    // above.
    if (!core::IsFieldUnchanged(id) &&
        !server.lookup(QStringLiteral("select CGComID from base004 where cgcomid=") + QuotedStr(id.asString())).toString().isEmpty()) {
        WarnMessageBox(QStringLiteral("系统提示:当前的往来单位编号重复!请重新设定编号!"));
        if (FocusControl) FocusControl(QStringLiteral("DBECGComID"));
        core::Abort();
    }
    // Names need to be unique only within one company. The condition on cgcomid leaves out the
    // record being edited.
    if (!core::IsFieldUnchanged(name) &&
        !server
             .lookup(QStringLiteral("select CGComID from base004 where cgcomid<>") + QuotedStr(id.asString()) +
                     QStringLiteral(" and cgcomName=") + QuotedStr(name.asString()) + QStringLiteral(" and comid=") + QuotedStr(GetComID()))
             .toString()
             .isEmpty()) {
        WarnMessageBox(QStringLiteral("系统提示:当前往来单位已存在!可以从公共库中移入项目库!"));
        if (FocusControl) FocusControl(QStringLiteral("DBECGComName"));
        core::Abort();
    }
    StampRecord(ds);
}

// The input panel closes and the cache is renewed only after the ancestor's save has returned, so
// an exception there leaves both as they were.
void TfrmCGComName::BtnApplyClick() {
    TFrmAncestorEXSingle::BtnApplyClick();
    showInput(false);
    cachePacket();
}

void TfrmCGComName::ToolBtnCopyClick() {
    if ((CanAdd || CanEdit) && core::DataSetHasChanges(&CdsMaster)) BtnApplyClick();
}

void TfrmCGComName::BtnROpenClick() {
    // The id is remembered first because the query replaces the rows and with them the current
    // record.
    const QString id = CdsMaster.active() && !CdsMaster.isEmpty() ? CdsMaster.fieldByName(QStringLiteral("CGComID")).asString() : QString();
    BtnQryDataClick();
    if (!id.isEmpty()) core::LocateFieldText(CdsMaster, QStringLiteral("CGComID"), id);
}

// Picking a partner also marks it as audited. An open edit is posted beforehand, so its checks run
// before the flag is set in an edit of its own.
void TfrmCGComName::btnOKClick() {
    if (!CdsMaster.active() || CdsMaster.isEmpty()) return;
    if (CdsMaster.state() == DataSetState::Edit || CdsMaster.state() == DataSetState::Insert) CdsMaster.post();
    if (!CdsMaster.fieldByName(QStringLiteral("IsAudi")).asBoolean()) {
        CdsMaster.edit();
        CdsMaster.fieldByName(QStringLiteral("IsAudi")).setAsBoolean(true);
        CdsMaster.post();
    }
    if (CdsMaster.changeCount() > 0) {
        // The id is kept across the save so that the picked record can be found again afterwards.
        // If the save fails, the window stays open and ModalResult is not set.
        const QString id = CdsMaster.fieldByName(QStringLiteral("CGComID")).asString();
        if (!ApplyMasterUpdates()) return;
        // An empty packet makes the next FormCreate read from the server instead of showing rows
        // from before this save.
        Store().SetCGComData(QByteArray());
        core::LocateFieldText(CdsMaster, QStringLiteral("CGComID"), id);
    }
    ModalResult = 1;
    if (CloseWindow) CloseWindow();
}

}  // namespace veltrane::framework
