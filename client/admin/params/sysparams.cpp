/*
 * Shows the Sys090 parameter rows of one project group as boxes on pages and writes them back.
 * SysParamTable drives it: the constructor makes a control per entry, loadBoxes fills the controls
 * from the rows, boxValue turns them back into stored text and StoreText puts that into CdsMaster.
 * ComID and GroupKey say whose rows these are; FormCreate takes them from the session, SetKeys may
 * replace them, and FormShow rereads the rows if the query changed. btnOKClick runs check, store,
 * server update and session reload in that order, and a failure in one keeps the later ones from
 * running.
 */
#include "sysparams.h"
#include "veltrane/admin/tree_window.h"

#include "common/rules_common.h"
#include "veltrane/framework/ancestors/directory_helpers.h"
#include "veltrane/framework/server/server.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/session/session.h"
#include "veltrane/core/helpers/settings.h"
#include "veltrane/core/helpers/sqltext.h"

#include <QRegularExpression>
#include <QTime>

#include <map>

namespace veltrane::admin {

using K = SysParamDef::Kind;

namespace {

// These captions are also the identity of the pages: table entries, tree nodes and panel numbers
// are matched through this text, so each must stay unique.
const char* const kBase = "基础数据";
const char* const kCost = "成本控制";
const char* const kItems = "分项指标控制";
const char* const kOper = "业务操作";
const char* const kFund = "资金控制";
const char* const kOther = "其它设置";
const char* const kAll = "全部参数";

// Empty parts are kept, so the positions in a Choice's items and values stay parallel.
QStringList split(const char* text) { return QString::fromUtf8(text).split(QLatin1Char('|')); }

}  // namespace

// One entry per parameter; its order here is the order in which controls are added, loaded and
// stored. A Choice needs as many values as items, because they are paired by position: the third
// item of ResSelect is stored as "9". The default is not used for a Switch, which is simply off
// when its row is absent.
const std::vector<SysParamDef>& SysParamTable() {
    static const std::vector<SysParamDef> t = {
        {"OperAudi", kBase, K::Switch, "业务单据会计期末自动审核", "", "", "", true},
        {"ResAudi", kBase, K::Switch, "人材机资源需要审核生效", "", "", "", true},
        {"ResSelect", kBase, K::Choice, "资源库", "项目资源库|公司资源库|系统资源库", "0|1|9", ""},
        {"UseJSGS", kBase, K::Switch, "采用公式计算中标收入", "", "", ""},
        {"ChkYDJQ", kBase, K::Switch, "采用移动加权平均", "", "", ""},
        {"ChkYMJQ", kBase, K::Switch, "采用月末一次加权平均", "", "", ""},
        {"ACBegin", kBase, K::Number, "会计期间 从", "", "", "26"},
        {"ACEnd", kBase, K::Number, "到", "", "", "25"},
        {"sbksTime", kBase, K::Time, "上班时间 从", "", "", "3:00"},
        {"sbjsTime", kBase, K::Time, "到", "", "", "9:00"},
        {"xbksTime", kBase, K::Time, "下班时间 从", "", "", "17:00"},
        {"xbjsTime", kBase, K::Time, "到", "", "", "23:00"},
        {"rgCellType", kBase, K::Choice, "表单格式", "全局|公司|项目|本地", "0|1|2|3", "0"},
        {"chk_xyjh", kCost, K::Switch, "需用计划从总计划取材料", "", "", ""},
        {"chkIsAZNot", kCost, K::Choice, "是否控制模式", "不控制|控制", "0|1", ""},
        {"IsMaterialPlan", kCost, K::Switch, "材料入库从需用计划取材料", "", "", ""},
        {"ChkOnlyZjh", kCost, K::Switch, "材料入库从总计划取材料", "", "", ""},
        {"ChkFLCL", kCost, K::Switch, "分类材料不能超量(控制模式)", "", "", ""},
        {"chkkzj", kCost, K::Switch, "允许价格任意浮动（控制模式）", "", "", ""},
        {"ChkclAudi", kCost, K::Switch, "材料总计划一次审核通过(控制模式)", "", "", ""},
        {"chkclglht", kCost, K::Switch, "材料合同从总计划取材料", "", "", ""},
        {"RGControl", kItems, K::Switch, "人工费用总额控制", "", "", ""},
        {"CLControl", kItems, K::Switch, "材料费用总额控制", "", "", ""},
        {"SBControl", kItems, K::Switch, "设备费用总额控制", "", "", ""},
        {"ZZCControl", kItems, K::Switch, "周转材费用总额控制", "", "", ""},
        {"chkSubProj", kItems, K::Switch, "按分部分项控制收方", "", "", ""},
        {"chkTotal", kItems, K::Switch, "数量控制", "", "", ""},
        {"chkPrice", kItems, K::Switch, "单价控制", "", "", ""},
        {"QTControl", kItems, K::Switch, "其它费用总额控制", "", "", ""},
        {"chkBZBX", kOper, K::Switch, "出库必须选择班组", "", "", ""},
        {"chkBWBX", kOper, K::Switch, "出库必须选择部位", "", "", ""},
        {"ChkLWHT", kOper, K::Switch, "根据计划签订劳务合同", "", "", ""},
        {"AutoFCD", kOper, K::Switch, "辅材单", "", "", ""},
        {"AutoJXD", kOper, K::Switch, "机械单", "", "", ""},
        {"AutoZCD", kOper, K::Switch, "周材单", "", "", ""},
        {"Chk_isFlow", kOper, K::Switch, "采用流程审核（消息提醒）", "", "", ""},
        {"Chk_IsZZCAuto", kOper, K::Switch, "周转材不自动结转", "", "", ""},
        {"Chkjxglht", kOper, K::Switch, "机械关联合同金额", "", "", ""},
        {"Chkzjglht", kOper, K::Switch, "资金费用关联合同金额", "", "", ""},
        {"Chkclcgglht", kOper, K::Switch, "材料采购关联合同金额", "", "", ""},
        {"chklwglht", kOper, K::Switch, "劳务收方关联合同金额", "", "", ""},
        {"Chkfbglht", kOper, K::Switch, "分包关联合同金额", "", "", ""},
        {"ZJDMan", kFund, K::Switch, "劳务费用资金单自动生成", "", "", ""},
        {"ZJDMaterial", kFund, K::Switch, "收料资金单自动生成", "", "", ""},
        {"ZJDEmquipMent", kFund, K::Switch, "设备购买资金单自动生成", "", "", ""},
        {"ZJDZZC", kFund, K::Switch, "材料租赁资金单自动生成", "", "", ""},
        {"ZJDOther", kFund, K::Switch, "其它费用资金单自动生成", "", "", ""},
        {"FinanceZZC", kFund, K::Switch, "周转材费用支付进行控制", "", "", ""},
        {"FinanceSB", kFund, K::Switch, "机械费用支付进行控制", "", "", ""},
        {"FinanceCL", kFund, K::Switch, "材料费用支付进行控制", "", "", ""},
        {"FinanceRG", kFund, K::Switch, "人工费用支付进行控制", "", "", ""},
        {"FinanceQT", kFund, K::Switch, "其它费用支付进行控制", "", "", ""},
        {"AutoReg", kOther, K::Switch, "用户注册自动审批", "", "", ""},
        {"ChkZBQD", kOther, K::Switch, "关闭中标预算导入", "", "", ""},
        {"ChkTSQD", kOther, K::Switch, "关闭图算数据导入", "", "", ""},
        {"ChkReBud", kOther, K::Switch, "关闭成本预算", "", "", ""},
    };
    return t;
}

// The position of a page is the number of its panel: the first is pg0, the sixth pg5. The page of
// all rows must stay last, because ShowPage leaves the last entry out when it switches the panels.
QStringList SysParamPages() {
    return {QString::fromUtf8(kBase), QString::fromUtf8(kCost),  QString::fromUtf8(kItems), QString::fromUtf8(kOper),
            QString::fromUtf8(kFund), QString::fromUtf8(kOther), QString::fromUtf8(kAll)};
}

// The prefix goes in front of the unchanged name, so ChkYDJQ gets the control "chkChkYDJQ" and the
// Choice chkIsAZNot gets "rgchkIsAZNot". The click handlers spell these names out, so renaming a
// parameter means changing them too.
QString SysParamControl(const SysParamDef& d) {
    const char* prefix = d.kind == K::Switch ? "chk" : d.kind == K::Choice ? "rg" : "edt";
    return QString::fromLatin1(prefix) + QString::fromLatin1(d.name);
}

bool PeriodAccepted(int first, int last) {
    if (first < 0 || last < 0 || first > 31 || last > 31) return false;
    // A period that runs over the month's end must leave no gap: 26 to 25 gives 1 and passes, 26
    // to 24 gives 2 and is refused.
    if (last < first) return first - last == 1;
    // Within one month only a distance of 30 passes, as from 1 to 31; 1 to 30 gives 29 and is
    // refused. Equal days fall through and are accepted.
    if (first < last) return last - first == 30;
    return true;
}

// The pattern checks the shape and QTime the range. "8:30" passes both, "8:5" fails the pattern,
// and "25:00" fits the pattern but is no valid time.
bool TimeTextAccepted(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^\\d{1,2}:\\d{2}(:\\d{2})?$"));
    const QString t = text.trimmed();
    if (!form.match(t).hasMatch()) return false;
    return QTime::fromString(t, QStringLiteral("H:mm")).isValid() || QTime::fromString(t, QStringLiteral("H:mm:ss")).isValid();
}

TFrmSysParams::TFrmSysParams(const framework::AncestorEnvironment& env) : framework::TFrmAncestorEXSingle(env) {
    Caption = QStringLiteral("系统参数设置");
    KeyFieldName = QStringLiteral("sName");
    CdsMaster.setName(QStringLiteral("SysParams"));
    CdsMaster.setProviderName(QStringLiteral("DSP_SysParams"));
    framework::ControlSet& c = Controls;
    for (const char* name : {"pnlTitle", "pnlQuery"}) c.setVisible(QString::fromLatin1(name), false);
    // The panels come first because the boxes added below name them as parents. The page of all
    // rows has no panel; it uses the grid.
    for (const QString& page : SysParamPages()) {
        if (page == QString::fromUtf8(kAll)) continue;
        c.add(QStringLiteral("pg") + QString::number(SysParamPages().indexOf(page)), ControlKind::Panel, QString(), page);
    }
    auto panelOf = [](const char* page) {
        return QStringLiteral("pg") + QString::number(SysParamPages().indexOf(QString::fromUtf8(page)));
    };
    // switches that belong together stand in a group box of their own on their page
    const std::map<QString, std::pair<const char*, const char*>> groups = {{QStringLiteral("chkBZBX"), {"grpOutbound", "出库操作"}},
                                                                           {QStringLiteral("chkBWBX"), {"grpOutbound", "出库操作"}},
                                                                           {QStringLiteral("AutoFCD"), {"grpAutoBills", "收方自动生成"}},
                                                                           {QStringLiteral("AutoJXD"), {"grpAutoBills", "收方自动生成"}},
                                                                           {QStringLiteral("AutoZCD"), {"grpAutoBills", "收方自动生成"}}};
    // A Choice is a combo here even though its control name starts with "rg". The kind picked here
    // must suit the access in loadBoxes and boxValue: checked state for a Switch, text for the
    // others.
    for (const SysParamDef& d : SysParamTable()) {
        const QString name = SysParamControl(d);
        const ControlKind kind = d.kind == K::Switch ? ControlKind::Check : d.kind == K::Choice ? ControlKind::Combo : ControlKind::Edit;
        QString parent = panelOf(d.page);
        // The first member of a group creates the box on its own page and the later ones find it
        // with has(). BZBX thus creates grpOutbound and BWBX only joins it, which requires the
        // members of a group to be on the same page.
        if (const auto g = groups.find(QString::fromLatin1(d.name)); g != groups.end()) {
            parent = QString::fromLatin1(g->second.first);
            if (!c.has(parent)) c.add(parent, ControlKind::Panel, panelOf(d.page), QString::fromUtf8(g->second.second));
        }
        ControlState& s = c.add(name, kind, parent, QString::fromUtf8(d.caption));
        // A hidden parameter still has its control, so it is loaded and saved like the rest and
        // keeps its stored value.
        s.visible = !d.hidden;
        if (d.kind == K::Choice) s.items = split(d.items);
    }
    c[QStringLiteral("pg0")].caption = QString::fromUtf8(kBase);
    ControlState& ime = c.add(QStringLiteral("ComboBox1"), ControlKind::Combo, panelOf(kBase), QStringLiteral("输入法"));
    ime.onClick = [this] { ComboBox1Change(); };
    c.add(QStringLiteral("lblHint"), ControlKind::Label, panelOf(kCost),
          QStringLiteral("提示：控制模式对劳务、分包、材料均会进行总量控制，不允许过程中随意添加项次"));
    // These handlers are attached by control name after the table loop has added the controls.
    c[QStringLiteral("chkChkYDJQ")].onClick = [this] { ChkBYDJQClick(); };
    c[QStringLiteral("chkChkYMJQ")].onClick = [this] { ChkBYMJQClick(); };
    c[QStringLiteral("chkIsMaterialPlan")].onClick = [this] { ChkMaterialPlanClick(); };
    c[QStringLiteral("chkChkOnlyZjh")].onClick = [this] { ChkOnlyZjhClick(); };
    c[QStringLiteral("rgchkIsAZNot")].onClick = [this] { chkIsAZNotClick(); };
    // the buttons of this window: "确定[&O]" and "取消[&Q]"
    for (ControlState* b : c.childrenOf(QStringLiteral("PnlBotton"))) b->visible = false;
    c.setCaption(QStringLiteral("btnOK"), QStringLiteral("确定[&O]"));
    c.setVisible(QStringLiteral("btnOK"), true);
    ControlState& close = c.add(QStringLiteral("btnClose"), ControlKind::Button, QStringLiteral("PnlBotton"), QStringLiteral("取消[&Q]"));
    close.onClick = [this] { btnCloseClick(); };
    for (const char* bar : {"ToolBarOpration", "ToolBarCell"}) c.setVisible(QString::fromLatin1(bar), false);

    // The parameter dataset is reopened before ReadParameters, which would otherwise read the
    // values from before the save. Without a backend nothing happens; with an empty command text
    // only the reading is done.
    ReloadSession = [this] {
        core::SessionStore& store = Store();
        core::SessionBackend* b = store.Backend();
        if (!b) return;
        ClientDataSet& p = b->SysParams();
        if (!p.commandText().isEmpty()) b->OpenDataSetRetry(p, p.commandText());
        store.ReadParameters();
    };
    SetImeName = [](const QString& name) { core::ClientSettings().setImeName(name); };
    // the window is laid out with its first page only, as it shows
    ShowPage(SysParamPages().first());
}

// Only the two keys are set; the rows follow in FormShow. The call has to come after FormCreate,
// which overwrites both keys from the session.
void TFrmSysParams::SetKeys(const QString& comId, const QString& groupKey) {
    ComID = comId;
    GroupKey = groupKey;
}

void TFrmSysParams::FormCreate() {
    TFrmAncestorEXSingle::FormCreate();
    Caption = QStringLiteral("系统参数设置");
    const core::TGVar& g = Session();
    ComID = g.ComID;
    // A session on a single project takes its DataProjID as the key, any other the value of
    // GetProjID().
    GroupKey = g.IsSingleProj ? g.DataProjID : g.GetProjID();
    // directory of parameter rows: no pick, no input panel
    Controls.setVisible(QStringLiteral("btnOK"), true);
    GridDblClickPicks = false;
    // The empty first entry lets the user go back to no input method; ComboBox1Change then passes
    // an empty name on.
    QStringList imes = {QString()};
    for (const char* m : {"fcitx", "ibus", "xim"}) imes << QString::fromLatin1(m);
    Controls[QStringLiteral("ComboBox1")].items = imes;
    // Handlers are attached before the query, so the first open already gets its labels and column
    // choice.
    CdsMaster.beforePost = [this](ClientDataSet& ds) { SysParamsBeforePost(ds); };
    CdsMaster.afterOpen = [](ClientDataSet& ds) {
        SetFieldLabels(ds, {{"sName", "参数名称"}, {"sVale", "参数值"}});
        ShowOnlyFields(ds, {QStringLiteral("sName"), QStringLiteral("sVale")});
    };
    Ctx().Server().openSql(CdsMaster, rowsSql());
}

void TFrmSysParams::FormShow() {
    // The base class comes first, then the check of the query, then the boxes: loadBoxes reads the
    // rows, so it must run after a possible reread. When the keys are unchanged the text is equal
    // and no second read is made.
    TFrmAncestorEXSingle::FormShow();
    // an opener may have changed the keys after the creation
    if (CdsMaster.commandText() != rowsSql()) Ctx().Server().openSql(CdsMaster, rowsSql());
    loadBoxes();
    ShowPage(SysParamPages().first());
}

// The query text also serves as the mark of what is loaded: FormShow compares it with the
// dataset's command text.
QString TFrmSysParams::rowsSql() const { return QStringLiteral("select * from Sys090 where ProjID=") + QuotedStr(GroupKey); }

// The loop covers the panels only. For the page of all rows the index is 6, which matches none of
// the panels 0 to 5, so all are hidden and the grid is shown.
void TFrmSysParams::ShowPage(const QString& page) {
    page_ = page;
    const int index = static_cast<int>(SysParamPages().indexOf(page));
    for (int i = 0; i + 1 < SysParamPages().size(); ++i) Controls.setVisible(QStringLiteral("pg") + QString::number(i), i == index);
    Controls.setVisible(QStringLiteral("pnlGRID"), page == QString::fromUtf8(kAll));
}

// Scans the rows by index and leaves the dataset's cursor where it is. The first row with the name
// wins, upper and lower case being equal. A closed dataset, a missing row and an empty value all
// give an empty string, so callers that must tell them apart need a locate.
QString TFrmSysParams::LoadText(const QString& name) const {
    if (!CdsMaster.active()) return QString();
    const int n = CdsMaster.fieldByName(QStringLiteral("sName")).index();
    const int v = CdsMaster.fieldByName(QStringLiteral("sVale")).index();
    for (int r = 0; r < CdsMaster.rowsShown(); ++r)
        if (CdsMaster.textAt(r, n).compare(name, Qt::CaseInsensitive) == 0) return CdsMaster.textAt(r, v);
    return QString();
}

// Changes the local dataset only; btnOKClick sends the result. Each post made here runs
// SysParamsBeforePost, which adds company and group to a new row and refuses an empty value.
void TFrmSysParams::StoreText(const QString& name, const QString& value) {
    // A row the user is still editing in the grid is posted first, so that it goes through the
    // same checks before the cursor moves.
    if (CdsMaster.state() != DataSetState::Browse) CdsMaster.post();
    if (CdsMaster.locate(QStringLiteral("sName"), name, dataset::LocateCaseInsensitive)) {
        // An equal value is left alone. This keeps the change count at 0 when nothing was altered,
        // and btnOKClick then skips the server.
        if (CdsMaster.fieldByName(QStringLiteral("sVale")).asString() == value) return;
        CdsMaster.edit();
    } else {
        CdsMaster.append();
        CdsMaster.fieldByName(QStringLiteral("sName")).setAsString(name);
    }
    CdsMaster.fieldByName(QStringLiteral("sVale")).setAsString(value);
    CdsMaster.post();
}

// Fills the controls in table order. The locate moves the dataset's cursor, so afterwards it
// stands wherever the last search left it.
void TFrmSysParams::loadBoxes() {
    const core::TGVar& g = Session();
    for (const SysParamDef& d : SysParamTable()) {
        const QString name = QString::fromLatin1(d.name);
        const QString control = SysParamControl(d);
        const bool present = CdsMaster.active() && CdsMaster.locate(QStringLiteral("sName"), name, dataset::LocateCaseInsensitive);
        QString value = LoadText(name);
        switch (d.kind) {
            case K::Switch:
                // Only the text "1" ticks the box; an absent row, an empty value or any other text
                // leaves it off.
                Controls.setChecked(control, value == QLatin1String("1"));
                break;
            case K::Choice: {
                // For this parameter a missing row means the state the session holds, not the
                // table's default. A row that exists but is empty does not take this path.
                if (!present && name == QLatin1String("chkIsAZNot")) value = g.IsAZ ? QStringLiteral("1") : QStringLiteral("0");
                if (value.isEmpty()) value = QString::fromUtf8(d.def);
                // The stored value is translated by position: for ResSelect "9" is at 2 and shows
                // the third item. A value that is not in the list leaves the combo empty, and the
                // save then falls back to the default.
                const int at = static_cast<int>(split(d.values).indexOf(value));
                Controls.setText(control, at >= 0 ? split(d.items).at(at) : QString());
                break;
            }
            case K::Number:
            case K::Time:
                Controls.setText(control, value.isEmpty() ? QString::fromUtf8(d.def) : value);
                break;
        }
    }
}

// The reverse of loadBoxes: for ResSelect the second item has position 1 and yields "1". The items
// are compared by their exact text, so a combo text outside the list counts as no choice.
QString TFrmSysParams::boxValue(const SysParamDef& d) const {
    const QString control = SysParamControl(d);
    switch (d.kind) {
        case K::Switch:
            return Controls.checked(control) ? QStringLiteral("1") : QStringLiteral("0");
        case K::Choice: {
            const int at = static_cast<int>(split(d.items).indexOf(Controls.text(control)));
            if (at < 0) return QString::fromUtf8(d.def);  // no choice: the default ("" for the resource library)
            return split(d.values).at(at);
        }
        case K::Number:
        case K::Time:
            return Controls.text(control).trimmed();
    }
    return QString();
}

// All refusals are made here, before btnOKClick stores the first value, so a refused save leaves
// the rows unchanged. The code relies on core::Abort() not returning, as no return follows it.
void TFrmSysParams::checkBeforeSave() {
    // Saving needs data level 9 or higher; this stands in for the rights checks that the header
    // switches off for edit and insert.
    if (Session().UserDataLevel < 9) {
        WarnMessageBox(QStringLiteral("用户等级不够，不允许修改数据，请向公司申请!"));
        core::Abort();
    }
    const int first = NumberBoxValue(Controls.text(QStringLiteral("edtACBegin")), QStringLiteral("会计期间"));
    const int last = NumberBoxValue(Controls.text(QStringLiteral("edtACEnd")), QStringLiteral("会计期间"));
    if (!PeriodAccepted(first, last)) {
        WarnMessageBox(QStringLiteral("会计期间设置不正确!"));
        core::Abort();
    }
    for (const SysParamDef& d : SysParamTable())
        if (d.kind == K::Time && !TimeTextAccepted(Controls.text(SysParamControl(d)))) {
            WarnMessageBox(QStringLiteral("时间设置不正确! 请按 时:分 填写，如 8:30"));
            if (FocusControl) FocusControl(SysParamControl(d));
            core::Abort();
        }
    // A Switch yields "0" or "1" and blank times were refused above, so this mainly stops a Choice
    // without a selection or a default. ResSelect is such a case: its default is empty.
    for (const SysParamDef& d : SysParamTable())
        if (boxValue(d).isEmpty()) {
            WarnMessageBox(QStringLiteral("参数值名称不能为空！"));
            core::Abort();
        }
}

// Runs for rows stored from the boxes and for rows typed in the grid alike. Company and group are
// set on each post, so a new row lands in the group being edited, whatever the fields held before.
void TFrmSysParams::SysParamsBeforePost(ClientDataSet& ds) {
    ds.fieldByName(QStringLiteral("ComID")).setAsString(ComID);
    ds.fieldByName(QStringLiteral("ProjID")).setAsString(GroupKey);
    if (ds.fieldByName(QStringLiteral("sName")).asString().isEmpty()) {
        WarnMessageBox(QStringLiteral("参数名称不能为空！"));
        core::Abort();
    }
    if (ds.fieldByName(QStringLiteral("sVale")).asString().isEmpty()) {
        WarnMessageBox(QStringLiteral("参数值名称不能为空！"));
        core::Abort();
    }
}

// The order matters: check everything, store into the local rows, send them, and touch the session
// last.
void TFrmSysParams::btnOKClick() {
    checkBeforeSave();
    for (const SysParamDef& d : SysParamTable()) StoreText(QString::fromLatin1(d.name), boxValue(d));
    // applyUpdates returns the number of rows in error, and a limit of 0 tolerates none. Any count
    // above 0 ends the save here, so there is no success message and the window stays open.
    if (CdsMaster.changeCount() > 0 && CdsMaster.applyUpdates(0) > 0) {
        // the server refused: nothing of the session changes
        core::Abort();
    }
    // only now the session: the group it reads is the one saved
    const core::TGVar& g = Session();
    // The session is reloaded only if it works in the group just saved. Saving another project's
    // settings leaves the current parameters alone. The callback is called untested, so a
    // replacement must not be empty.
    if (g.DataProjID == GroupKey || g.GetProjPrefix() == GroupKey) ReloadSession();
    WarnMessageBox(QStringLiteral("设置成功！"));
    // The result is set before closing, so the opener finds 1 once the window is gone.
    ModalResult = 1;
    if (CloseWindow) CloseWindow();
}

void TFrmSysParams::btnCloseClick() {
    if (CloseWindow) CloseWindow();
}

// Ticking one averaging method clears the other. Clearing a box changes nothing else, so both may
// be off but not both on by clicking.
void TFrmSysParams::ChkBYDJQClick() {
    if (Controls.checked(QStringLiteral("chkChkYDJQ"))) Controls.setChecked(QStringLiteral("chkChkYMJQ"), false);
}

void TFrmSysParams::ChkBYMJQClick() {
    if (Controls.checked(QStringLiteral("chkChkYMJQ"))) Controls.setChecked(QStringLiteral("chkChkYDJQ"), false);
}

// This box drives the other in both directions: ticking it clears ChkOnlyZjh and clearing it ticks
// ChkOnlyZjh.
void TFrmSysParams::ChkMaterialPlanClick() {
    Controls.setChecked(QStringLiteral("chkChkOnlyZjh"), !Controls.checked(QStringLiteral("chkIsMaterialPlan")));
}

// The reverse click works in one direction only, so clearing this box leaves both off.
void TFrmSysParams::ChkOnlyZjhClick() {
    if (Controls.checked(QStringLiteral("chkChkOnlyZjh"))) Controls.setChecked(QStringLiteral("chkIsMaterialPlan"), false);
}

// Choosing control also ticks the limits by sub-item and by quantity. Going back to no control
// does not clear them; the user does that by hand.
void TFrmSysParams::chkIsAZNotClick() {
    if (Controls.text(QStringLiteral("rgchkIsAZNot")) != QStringLiteral("控制")) return;
    Controls.setChecked(QStringLiteral("chkchkSubProj"), true);
    Controls.setChecked(QStringLiteral("chkchkTotal"), true);
}

void TFrmSysParams::ComboBox1Change() { SetImeName(Controls.text(QStringLiteral("ComboBox1"))); }

// The plain pointer is taken before the rules are moved into the window. The window then owns
// them, and the page callback it holds uses the pointer, so the pointer must not be kept beyond
// the window's life.
QWidget* NewSysParamsWindow(const framework::AncestorEnvironment& env, QWidget* parent) {
    auto rules = std::make_unique<TFrmSysParams>(env);
    TFrmSysParams* r = rules.get();
    return new SideTreeWindow(std::move(rules), parent, TextTree{SysParamPages(), [r](const QString& page) { r->ShowPage(page); }});
}

}  // namespace veltrane::admin
