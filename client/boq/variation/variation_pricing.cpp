/*
 * Prices change bills: a header list and, under each bill, a tree of items, quotas and materials
 * whose quantities, prices and amounts depend on one another. All lines are loaded together and
 * filtered to the current bill by MachID. Field handlers recompute a row as it changes; posting it
 * rolls amounts up through its parents to the header's total, while a quota pushes its quantity
 * down to its materials. The flags saving, rescaling_, quotaEdit and materialEdit decide which way
 * this runs and keep it from looping. Changes wait in two logs until a save sends them in one
 * call.
 */
#include "veltrane/boq/variation.h"
#include "veltrane/framework/server/server.h"

#include "veltrane/boq/billfamily.h"

#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/fieldtext.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/helpers/pinyin.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"
#include "veltrane/os/gbk.h"

#include <QDate>

#include <cmath>
#include <optional>

using namespace Qt::StringLiterals;

namespace veltrane::boq {

using dataset::Field;

namespace {

const QString kNoHeader = QStringLiteral("请点添加按钮,先填写签证信息!");
const QString kAuditedLock = QStringLiteral("该数据已经审核,不允许修改或删除!");

// An absent column reads as 0, whereas setNum below has no such check and needs the column to
// exist.
double num(const ClientDataSet& ds, const char* name) {
    Field* f = ds.findField(QString::fromLatin1(name));
    return f ? f->asFloat() : 0.0;
}
// Every number written this way passes RoundDecimal, so an infinite or undefined result raises an
// error before it reaches the row.
void setNum(ClientDataSet& ds, const char* name, double v) { ds.fieldByName(QString::fromLatin1(name)).setAsFloat(RoundDecimal(v)); }
void setTxt(ClientDataSet& ds, const char* name, const QString& v) { ds.fieldByName(QString::fromLatin1(name)).setAsString(v); }
// The row kind steers most steps below: 1 is an item, 2 a quota, 3 a material; 0 stands for a
// dataset without the column.
int kindOf(const ClientDataSet& ds) {
    Field* f = ds.findField(QStringLiteral("iType"));
    return f ? f->asInteger() : 0;
}
// Sets a flag for the lifetime of the scope; the previous value comes back also on errors.
struct FlagOn {
    bool& flag;
    bool before;
    // Because the old value is kept, scopes may nest: an inner one that found the flag already
    // true leaves it true for the outer one.
    explicit FlagOn(bool& f) : flag(f), before(f) { f = true; }
    ~FlagOn() { flag = before; }
    FlagOn(const FlagOn&) = delete;
    FlagOn& operator=(const FlagOn&) = delete;
};

// A code of "0" counts as not yet assigned, just like an empty one.
bool isEmptyCode(const QString& code) { return code.isEmpty() || code == QLatin1String("0"); }
double toNumber(const QString& text, bool* ok) { return text.trimmed().toDouble(ok); }

}  // namespace

// Rounds to four decimals, halves away from zero: 100 / 3 becomes 33.3333. Infinity and NaN are
// turned into an error here, so a bad division cannot be stored as a price or an amount.
double RoundDecimal(double v) {
    if (!std::isfinite(v)) throw core::Error(u"计算结果不是有效的数字，请检查工程量和单价！"_s);
    return std::round(v * 10000.0) / 10000.0;
}

VariationPricingModel::VariationPricingModel(const framework::AncestorEnvironment& env) : framework::TfrmAncestorEX(env) {
    FormName = QStringLiteral("FrmProjBGQZQYDE");
    KeyFieldName = QStringLiteral("MachID");
    BG001.setName(QStringLiteral("BG001"));
    BG001.setProviderName(QStringLiteral("DSP_BG001"));
    BG003.setName(QStringLiteral("BG003"));
    BG003.setProviderName(QStringLiteral("DSP_BG003"));
    // The ancestor's various roles all point at the header dataset; only DetailDataSet is the
    // lines. Both must stay members that live as long as the model, since just their addresses are
    // handed over.
    DSMaster = &BG001;
    MasterDataSet = &BG001;
    NavDataSet = &BG001;
    MainDataSet = &BG001;
    DetailDataSet = &BG003;
    DataSources = {&BG001, &BG003};
    Hooks = VariationHooks::coreDefaults(Env);

    using framework::ControlKind;
    framework::ControlSet& c = Controls;
    // The window audits and re-audits (the rights decide whether the buttons work).
    c.setVisible(QStringLiteral("btnAudi"), true);
    c.setVisible(QStringLiteral("BtnReAudi"), true);
    c.setCaption(QStringLiteral("BtnDel"), u"全删"_s);
    c[QStringLiteral("BtnDel")].hint = u"删除全部的数据"_s;
    c[QStringLiteral("btnAudi")].hint = u"复制标准层"_s;
    // the tool bar: "全删除", "附件" and "流程"
    framework::ControlState& delAll = c.add(QStringLiteral("TlbtnDelAll"), ControlKind::ToolButton, QStringLiteral("ToolBarCell"),
                                            u"全删除"_s);
    delAll.hint = u"删除全部的数据"_s;
    delAll.onClick = [this] { BtnDelClick(); };
    c.setVisible(QStringLiteral("BtnUpload"), true);
    c.setVisible(QStringLiteral("BtnDownLoad"), true);
    c.add(QStringLiteral("pnlInput"), ControlKind::Panel, QString(), u"变更签证信息"_s);
    auto edit = [&](const char* name, const char* caption, const char* field, ControlKind k = ControlKind::Edit) {
        framework::ControlState& s = c.add(QString::fromLatin1(name), k, QStringLiteral("pnlInput"), QString::fromUtf8(caption));
        s.dataSet = &BG001;
        s.field = QString::fromLatin1(field);
        return &s;
    };
    // the header in three rows: number, people and date; class, amount, project and month; the note
    edit("EdtBillNO", "变更单号", "BillNO");
    edit("EdtProjMgr", "项目经理", "ProjMgr");
    c.add(QStringLiteral("btnProjMgr"), ControlKind::Button, QStringLiteral("pnlInput"), QStringLiteral("..")).onClick = [this] {
        PickClerkInto(QStringLiteral("ProjMgr"));
    };
    edit("EdtAudiClerk", "批准人", "AudiClerk");
    c.add(QStringLiteral("btnAudiClerk"), ControlKind::Button, QStringLiteral("pnlInput"), QStringLiteral("..")).onClick = [this] {
        PickClerkInto(QStringLiteral("AudiClerk"));
    };
    edit("EdtJSDate", "日  期", "JSDate");
    framework::ControlState* cls = edit("cbbJSTYPE", "变更类型", "JSTYPE", ControlKind::Combo);
    cls->items = {u"A类"_s, u"B类"_s, u"C类"_s, u"D类"_s, u"E类"_s, u"F类"_s};
    cls->tag = 99;  // a fixed choice, no history
    cls->hint = VariationExplanation();
    edit("EdtTotalMoney", "金  额", "TotalMoney")->readOnly = true;
    c.add(QStringLiteral("lblYuan"), ControlKind::Label, QStringLiteral("pnlInput"), u"元"_s);
    edit("EdtProjName", "项目阶段", "ProjName")->readOnly = true;
    edit("EdtJSMonth", "月", "JSMonth")->readOnly = true;
    edit("EdtsMemo", "变更说明", "sMemo");
    c.add(QStringLiteral("lblMemoNote"), ControlKind::Label, QStringLiteral("pnlInput"), u"（1200字内）"_s);
    edit("chkIsAudi", "审核(审核后生效)", "IsAudi", ControlKind::Check)->readOnly = true;
    // the coefficients in their group, the entry mode and the two buttons in a row
    c.add(QStringLiteral("grpXS"), ControlKind::Panel, QStringLiteral("pnlInput"), u"系数调整"_s);
    // The three factors start at 1, which leaves the original prices unchanged. Coefficient()
    // parses these texts when a quota is picked or the run is started.
    c.add(QStringLiteral("ERG"), ControlKind::Edit, QStringLiteral("grpXS"), u"人工×"_s).text = QStringLiteral("1");
    c.add(QStringLiteral("ECL"), ControlKind::Edit, QStringLiteral("grpXS"), u"辅材×"_s).text = QStringLiteral("1");
    c.add(QStringLiteral("EJX"), ControlKind::Edit, QStringLiteral("grpXS"), u"机械×"_s).text = QStringLiteral("1");
    c.add(QStringLiteral("BtnRun"), ControlKind::Button, QStringLiteral("grpXS"), u"执行"_s).onClick = [this] { CoefficientRun(); };
    c.add(QStringLiteral("pnlMode"), ControlKind::Panel, QStringLiteral("pnlInput"));
    c.add(QStringLiteral("chkHandW"), ControlKind::Check, QStringLiteral("pnlMode"), u"手输模式（可手工输入定额材料等）"_s);
    c.add(QStringLiteral("BtnQD"), ControlKind::Button, QStringLiteral("pnlMode"), u"分部分项清单"_s).onClick = [this] { DrillDown(); };
    c.add(QStringLiteral("BtnBGGCL"), ControlKind::Button, QStringLiteral("pnlMode"), u"变更工程量"_s).onClick = [this] {
        if (Hooks.runAction) Hooks.runAction(QStringLiteral("ActNBBGQZ"));
    };
    c.add(QStringLiteral("lblExplain"), ControlKind::Label, QStringLiteral("pnlInput"), VariationExplanation());
    c.add(QStringLiteral("pnlGRID"), ControlKind::Panel, QString());
    framework::ControlState& hg = c.add(QStringLiteral("DBGridHeader"), ControlKind::Grid, QStringLiteral("pnlGRID"));
    hg.dataSet = &BG001;
    c.add(QStringLiteral("lblTree"), ControlKind::Label, QStringLiteral("pnlGRID"), u"明细内容点右键增加手动录入"_s);
    framework::ControlState& tree = c.add(QStringLiteral("dxDBTreeList1"), ControlKind::Tree, QStringLiteral("pnlGRID"));
    tree.dataSet = &BG003;
    // A row hangs under the row whose SubProjID equals its ParentID, so a row needs its code
    // before others can be placed below it.
    tree.keyField = QStringLiteral("SubProjID");
    tree.parentField = QStringLiteral("ParentID");
    for (const auto& [field, caption] : DetailColumns()) {
        framework::TreeColumn column{field, caption, {}, {}};
        if (field == QLatin1String("fbType"))
            column.pickList = {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};
        if (field == QLatin1String("SubProjName")) column.onButton = [this] { PickForCurrent(); };
        tree.columns.push_back(std::move(column));
    }
    tree.popupMenu = QStringLiteral("PopupMenu1");
    tree.onDoubleClick = [this] { DrillDown(); };
    // Typing in a cell sets the direction flags before the row is posted, so that the roll-up
    // knows whether a quota or a material was the source.
    tree.onEditChange = [this] { CellEdited(); };
    c.add(QStringLiteral("ToolBtnAddChild"), ControlKind::Button, QStringLiteral("pnlGRID"), u"增加明细"_s).onClick = [this] {
        AddQuotaRow();
    };
    // Mind the names: the control called btnAddChild deletes the current row, while
    // ToolBtnAddChild above adds one.
    framework::ControlState& del = c.add(QStringLiteral("btnAddChild"), ControlKind::Button, QStringLiteral("pnlGRID"), u"删除"_s);
    del.hint = u"删除当前行"_s;
    del.onClick = [this] { DeleteCurrentRow(); };
    c.add(QStringLiteral("PopupMenu1"), ControlKind::Menu, QString());
    c.add(QStringLiteral("NAddFB"), ControlKind::MenuItem, QStringLiteral("PopupMenu1"), u"增加分部分项"_s).onClick = [this] {
        AddQuotaRow();
    };
    c.add(QStringLiteral("NAddCl"), ControlKind::MenuItem, QStringLiteral("PopupMenu1"), u"增加材料"_s).onClick = [this] {
        AddMaterialRow();
    };
    c.add(QStringLiteral("NDel"), ControlKind::MenuItem, QStringLiteral("PopupMenu1"), u"删除"_s).onClick = [this] { DeleteCurrentRow(); };
    // "项目阶段": the project's name from the session's project list
    BG001.addCalculatedField(QStringLiteral("ProjName"), dataset::DataType::String, 50);
    BG001.onCalcFields = [this](ClientDataSet& ds) {
        if (Hooks.projectName && ds.findField(QStringLiteral("ProjID")))
            ds.fieldByName(QStringLiteral("ProjName")).setAsString(Hooks.projectName(ds.fieldByName(QStringLiteral("ProjID")).asString()));
    };
    // "序号": the row kind's sign and the record number
    BG003.addCalculatedField(QStringLiteral("RecNO"), dataset::DataType::String, 8);
    BG003.onCalcFields = [](ClientDataSet& ds) {
        ds.fieldByName(QStringLiteral("RecNO")).setAsString(DetailRecNo(kindOf(ds), ds.recNo()));
    };
}

// A quota at record 5 shows as "定5". Kinds outside 1 to 3 get the bare number, and the range check
// also keeps the array index valid.
QString DetailRecNo(int kind, int recNo) {
    static const char* const signs[] = {"", "目", "定", "材"};
    return QString::fromUtf8(kind >= 1 && kind <= 3 ? signs[kind] : "") + QString::number(recNo);
}

std::vector<std::pair<QString, QString>> VariationPricingModel::DetailColumns() {
    static const char* const list[][2] = {
        {"RecNO", "序号"},          {"fbType", "类型"},         {"SubProjID", "自动编号"},
        {"StandardNO", "清单定额"}, {"MaterialID", "材料编号"}, {"SubProjName", "分部分项工程名称/材料名称"},
        {"TheType", "规格型号"},    {"TheUnit", "单位"},        {"EasyID", "拼音码"},
        {"yl", "单位用量"},         {"ysl", "工程量"},          {"ysj", "预算价"},
        {"yse", "预算金额"},        {"rgdj", "人工价"},         {"cldj", "材料价"},
        {"jxdj", "机械价"},         {"zhdj", "综合价"},         {"rgf", "人工费"},
        {"clf", "材料费"},          {"jxf", "机械费"},          {"zhf", "综合费"},
        {"declj", "辅材价"},        {"declf", "辅材费"},        {"IsAudi", "审核"},
        {"OrgRGJ", "原人工价"},     {"OrgFCJ", "原辅材价"},     {"OrgJXJ", "原机械价"}};
    std::vector<std::pair<QString, QString>> out;
    for (const auto& c : list) out.emplace_back(QString::fromLatin1(c[0]), QString::fromUtf8(c[1]));
    return out;
}

QString VariationExplanation() {
    return u"变更类型说明：\nA类 为以会审纪要、会议纪要、设计变更、技术核定单等形式引起的事件，导致分部分项成本预算支出增减；相关资料齐全有效且按工程合同约定费用可索赔；\nB类 为以会审纪要、会议纪要、设计变更、技术核定单等形式引起的事件，导致分部分项成本预算支出增减；相关资料齐全有效，但按工程合同约定费用不可索赔；\nC类 为以会审纪要、会议纪要、设计变更、技术核定单等形式引起的事件，导致分部分项成本预算支出增减；相关资料尚在办理过程中且按工程合同约定费用可索赔；\nD类 为以会审纪要、会议纪要、设计变更、技术核定单等形式引起的事件，导致分部分项成本预算支出增减；相关资料尚在办理过程中，但按工程合同约定费用不可索赔；\nE类 为因项目经理部管理失控(失误)造成返工等事件，导致分部分项成本预算支出增减；\nF类 为其它事件导致导致分部分项成本预算支出增减；\n类型 0-自营 1-单包，2-双包，3-甲供"_s;
}

void VariationPricingModel::PickClerkInto(const QString& field) {
    if (!BG001.active() || BG001.isEmpty() || !Hooks.pickClerk) return;
    const std::optional<QString> name = Hooks.pickClerk();
    if (!name) return;
    // A header already being edited or inserted is left in that state, so picking a clerk does not
    // disturb values typed so far.
    if (BG001.state() != dataset::DataSetState::Edit && BG001.state() != dataset::DataSetState::Insert) BG001.edit();
    BG001.fieldByName(field).setAsString(*name);
}

// Accepts any number, including 0 and negatives, with blanks around it. An empty box is not a
// number and raises the error, so callers read the factors before they change any row.
double VariationPricingModel::Coefficient(const QString& box) const {
    bool ok = false;
    const QString text = Controls.text(box);
    const double v = toNumber(text, &ok);
    if (!ok) throw core::Error(u"系数调整：'"_s + text + u"' 不是有效的数字！"_s);
    return v;
}

void VariationPricingModel::FormCreate() {
    // The audit locks go before the ancestor's own handlers.
    BG001.beforeEdit = [this](ClientDataSet& ds) { auditLock(ds); };
    BG001.beforeDelete = [this](ClientDataSet& ds) { auditLock(ds); };
    // A line belongs to a bill through its MachID, so inserting one is refused while there is no
    // header to take the key from.
    BG003.beforeInsert = [this](ClientDataSet&) {
        if (!BG001.active() || BG001.isEmpty()) {
            WarnMessageBox(kNoHeader);
            core::Abort();
        }
    };
    BG003.beforeEdit = [this](ClientDataSet& ds) {
        if (!BG001.active() || BG001.isEmpty()) {
            WarnMessageBox(kNoHeader);
            core::Abort();
        }
        // While saving is set, the program's own edits pass the lock. CoefficientRun therefore
        // picks out unaudited rows itself.
        if (!saving) auditLock(ds);
    };
    BG003.beforeDelete = [this](ClientDataSet& ds) { auditLock(ds); };
    TfrmAncestorEX::FormCreate();
    Caption = u"工程变更签证"_s;
    // The bottom panel's "增加明细" takes the place of the ancestor's hidden tool of that name.
    Controls.setVisible(QStringLiteral("ToolBtnAddChild"), true);
    Load();
}

// Aborts the edit or delete of an audited row. A user with the re-audit right is not stopped, and
// BtnReAudiClick borrows that right for its own edits by raising CanReAudit.
void VariationPricingModel::auditLock(ClientDataSet& ds) {
    if (CanReAudit) return;
    Field* a = ds.findField(QStringLiteral("IsAudi"));
    if (a && a->asBoolean()) {
        WarnMessageBox(kAuditedLock);
        core::Abort();
    }
}

// Fetches the lines of every bill the project filter admits; the choice of one bill is made on the
// client in HeaderChanged. The isadd condition is met by new lines because detailBeforePost sets
// IsAdd.
QString VariationPricingModel::DetailSql() const {
    return QStringLiteral("select * from BG003  where ") + Session().ProjFilterText() +
           QStringLiteral(" and isnull(isadd,0)<>0 order by projid,iscs,subprojid");
}

// The dataset is called BG001 but its rows come from table BG002. OperType=3 must agree with the
// value headerBeforePost writes, or a saved bill would not return on the next load.
QString VariationPricingModel::HeaderSql() const {
    const core::TGVar& g = Session();
    const QString own = (g.IsAZ && g.UserProjLevel <= 77) ? g.OwnRecordsFilterText() : QString();
    return QStringLiteral("select * from BG002  where ") + g.ProjFilterText() + QStringLiteral(" and OperType=3") + own +
           QStringLiteral("   order by projid,jsdate");
}

void VariationPricingModel::Load() {
    BG003.setCommandText(DetailSql());
    BG001.setCommandText(HeaderSql());
    // The packets come back in the order of the requests, lines first and headers second; the
    // indexes below depend on it.
    const std::vector<QByteArray> packets = Ctx().Server().batch(
        framework::BatchService::DRSJ, {{BG003.providerName(), BG003.commandText()}, {BG001.providerName(), BG001.commandText()}});
    // Checked before either dataset is replaced, so a short answer leaves the data on screen as it
    // was.
    if (packets.size() < 2) throw core::Error(u"读取变更签证数据失败！"_s);
    BG003.setData(packets[0]);
    BG001.setData(packets[1]);
    auto cols = [](std::initializer_list<std::pair<const char*, const char*>> l) {
        Columns out;
        for (const auto& [f, t] : l) out.emplace_back(QString::fromLatin1(f), QString::fromUtf8(t));
        return out;
    };
    ShowColumns(BG001, cols({{"BillNO", "变更单号"},
                             {"JSTYPE", "变更类型"},
                             {"JSDate", "日期"},
                             {"ProjMgr", "项目经理"},
                             {"AudiClerk", "批准人"},
                             {"TotalMoney", "金额"},
                             {"sMemo", "变更说明"},
                             {"IsAudi", "审核"}}));
    ShowColumns(BG003, DetailColumns());
    wire();
    BG001.first();
    // A bill made pending elsewhere (the quantity window, the message reminder) becomes current.
    const QString pending = Session().VariationID;
    if (!pending.isEmpty()) BG001.locate(QStringLiteral("MachID"), QVariantList{pending});
    // Called explicitly so that filter, buttons and total are right even if the locate did not
    // move the cursor or the list is empty.
    HeaderChanged();
}

// Runs after each load and again at the end of CoefficientRun, which removes a handler. Repeating
// it is harmless, as each assignment replaces the previous handler. Writing a field from inside a
// handler starts that field's own handler, and several steps below count on this.
void VariationPricingModel::wire() {
    BG001.afterScroll = [this](ClientDataSet&) { HeaderChanged(); };
    BG001.beforePost = [this](ClientDataSet& ds) { headerBeforePost(ds); };
    BG003.beforePost = [this](ClientDataSet& ds) { detailBeforePost(ds); };
    BG003.afterPost = [this](ClientDataSet& ds) { detailAfterPost(ds); };
    auto on = [this](const char* name, std::function<void(ClientDataSet&)> fn) {
        // Columns missing from the result are skipped, so no handler may assume that another one
        // is attached.
        if (Field* f = BG003.findField(QString::fromLatin1(name))) f->onChange = [fn](Field& fld) { fn(fld.dataSet()); };
    };
    // 1. the quantity
    on("ysl", [this](ClientDataSet& d) {
        const double ysl = num(d, "ysl");
        setNum(d, "yse", ysl * num(d, "ysj"));
        if (kindOf(d) == 2) {
            // The materials are rescaled first, because the quota's price contains their cost per
            // unit. With quantity 10 and materials worth 100, the share is 10; with labour 3,
            // auxiliary 1, machinery 2 and composite 0.5 the price becomes 16.5. Setting ysj then
            // starts handler 2, which corrects the amount to 165. A quantity of 0 stops in
            // divide().
            const double m = RescaleMaterialsQuiet(core::TrimmedFieldText(d, "SubProjID"), ysl);
            setNum(d, "ysj", divide(m, ysl) + num(d, "rgdj") + num(d, "declj") + num(d, "jxdj") + num(d, "zhdj"));
        }
        setNum(d, "dergf", ysl * num(d, "dergj"));
        setNum(d, "rgf", ysl * num(d, "rgdj"));
        setNum(d, "clf", ysl * num(d, "cldj"));
        setNum(d, "declf", ysl * num(d, "declj"));
        setNum(d, "jxf", ysl * num(d, "jxdj"));
        setNum(d, "zhf", ysl * num(d, "zhdj"));
    });
    // 2. the unit price
    on("ysj", [](ClientDataSet& d) { setNum(d, "yse", num(d, "ysl") * num(d, "ysj")); });
    // 3. the component prices
    const std::pair<const char*, const char*> parts[] = {{"rgdj", "rgf"}, {"cldj", "clf"}, {"jxdj", "jxf"}, {"zhdj", "zhf"}};
    for (const auto& [price, amount] : parts) {
        // Structured bindings cannot be captured by a lambda before C++20, hence plain pointers.
        // They point at string literals, which outlive the handlers.
        const char* a = amount;
        const char* p = price;
        on(price, [a, p](ClientDataSet& d) {
            setNum(d, a, num(d, "ysl") * num(d, p));
            // The auxiliary price is not added here, because cldj already includes it; adding
            // declj too would count it twice.
            setNum(d, "ysj", num(d, "rgdj") + num(d, "cldj") + num(d, "jxdj") + num(d, "zhdj"));
        });
    }
    // 4. the auxiliary-material price
    on("declj", [this](ClientDataSet& d) {
        const double ysl = num(d, "ysl");
        setNum(d, "declf", ysl * num(d, "declj"));
        // The material price consists of the materials' cost per unit plus the auxiliary price.
        // Materials worth 100 for 10 units and an auxiliary price of 1 give 11. As this divides by
        // the quantity, ysl has to be set before declj.
        const double m = RescaleMaterialsQuiet(core::TrimmedFieldText(d, "SubProjID"), ysl);
        setNum(d, "cldj", divide(m, ysl) + num(d, "declj"));
        setNum(d, "ysj", num(d, "rgdj") + num(d, "cldj") + num(d, "jxdj") + num(d, "zhdj"));
    });
    // 5. the usage of a material
    on("yl", [this](ClientDataSet& d) {
        const QString parent = core::TrimmedFieldText(d, "ParentID");
        // A usage of 2 under a quota with quantity 10 gives 20, and writing ysl then updates the
        // amount. A parent that is not found counts as quantity 0.
        if (kindOf(d) == 3 && !parent.isEmpty()) setNum(d, "ysl", num(d, "yl") * ParentQuantity(parent));
    });
    // 6. the name's pinyin initials
    on("SubProjName", [](ClientDataSet& d) {
        if (Field* e = d.findField(QStringLiteral("EasyID")))
            e->setAsString(core::SetPinyinField(core::TrimmedFieldText(d, "SubProjName"), e->asString()));
    });
}

double VariationPricingModel::divide(double a, double b) const {
    // A zero quantity would give inf or NaN: the step stops and the row stays in edit.
    if (b == 0.0) throw core::Error(u"工程量为0，无法计算单价，请先录入工程量！"_s);
    return a / b;
}

bool VariationPricingModel::headerAudited() const {
    return BG001.active() && !BG001.isEmpty() && BG001.fieldByName(QStringLiteral("IsAudi")).asBoolean();
}

QString VariationPricingModel::machId() const {
    return BG001.active() && !BG001.isEmpty() ? BG001.fieldByName(QStringLiteral("MachID")).asString() : QString();
}

// Brings everything that depends on the current bill into line: the line filter, the buttons, the
// tree's read-only state, the attachment key and the shown total. Code that changes MachID or
// IsAudi without a scroll has to call it itself, as BtnInsertClick and BtnReAudiClick do.
void VariationPricingModel::HeaderChanged() {
    const QString id = machId();
    BG003.setFilter(QStringLiteral("MachID=") + core::QuotedStr(id));
    BG003.setFiltered(true);
    const bool audited = headerAudited();
    Controls.setEnabled(QStringLiteral("BtnRun"), !audited && !id.isEmpty());
    for (const char* n : {"ToolBtnAddChild", "NAddFB", "NAddCl", "btnAddChild", "NDel"})
        Controls.setEnabled(QString::fromLatin1(n), !audited && CanAdd);
    if (Controls.has(QStringLiteral("dxDBTreeList1"))) Controls[QStringLiteral("dxDBTreeList1")].readOnly = audited;
    AttachKey = id;
    if (Field* t = BG001.findField(QStringLiteral("TotalMoney")); t && BG001.active() && !BG001.isEmpty())
        Controls.setText(QStringLiteral("EdtTotalMoney"), QString::number(t->asFloat(), 'f', 2));
}

// Gives a second cursor over the same lines with a filter and position of its own, so loops can
// read or post without moving the row the user is on. With allBills the filter is switched off and
// the lines of every loaded bill are visible.
void VariationPricingModel::cursor(ClientDataSet& c, bool allBills) {
    c.cloneCursor(BG003);
    if (!allBills) {
        c.setFilter(QStringLiteral("MachID=") + core::QuotedStr(machId()));
        c.setFiltered(true);
    } else {
        c.setFiltered(false);
    }
}

double VariationPricingModel::ParentQuantity(const QString& code) {
    ClientDataSet c;
    cursor(c);
    for (c.first(); !c.eof(); c.next())
        if (core::TrimmedFieldText(c, "SubProjID") == code) return num(c, "ysl");
    return 0.0;
}

double VariationPricingModel::SumChildAmounts(const QString& code) {
    ClientDataSet c;
    cursor(c);
    double s = 0;
    for (c.first(); !c.eof(); c.next())
        if (core::TrimmedFieldText(c, "ParentID") == code) s += num(c, "yse");
    return s;
}

// Applies a quota's quantity to its materials and returns their total amount. It posts through the
// clone, on which no handlers are set here, so nothing rolls up and BG003 stays on its row; this
// makes it usable inside a field handler. For the same reason yse has to be computed by hand.
double VariationPricingModel::RescaleMaterialsQuiet(const QString& code, double qty) {
    if (code.isEmpty()) return 0.0;
    ClientDataSet c;
    cursor(c);
    double s = 0;
    for (c.first(); !c.eof(); c.next()) {
        if (core::TrimmedFieldText(c, "ParentID") != code) continue;
        c.edit();
        // A usage of 0 means the quantity was entered directly, so it is kept and does not follow
        // the quota.
        if (num(c, "yl") != 0.0) setNum(c, "ysl", num(c, "yl") * qty);
        setNum(c, "yse", num(c, "ysl") * num(c, "ysj"));
        c.post();
        s += num(c, "yse");
    }
    return s;
}

// One pass collects two different things: the sums over the direct children of code, and
// quotaTotal over all quotas of the bill, whatever their parent.
VariationPricingModel::ChildSums VariationPricingModel::SumChildren(const QString& code) {
    ChildSums s;
    ClientDataSet c;
    cursor(c);
    for (c.first(); !c.eof(); c.next()) {
        if (core::TrimmedFieldText(c, "ParentID") == code) {
            s.yse += num(c, "yse");
            s.rgf += num(c, "rgf");
            s.clf += num(c, "clf");
            s.jxf += num(c, "jxf");
            s.zhf += num(c, "zhf");
        }
        if (kindOf(c) == 2) s.quotaTotal += num(c, "yse");
    }
    return s;
}

// An item's amount already holds its quotas. With an item of 200 whose quotas are 165 and 35, plus
// a quota of 50 whose parent is no item, the total is 250; adding every row would give 450. Item
// codes are gathered first, because a quota may come before its item.
double VariationPricingModel::BillTotal() {
    // Items and the quotas that hang under no existing item: each amount counted once.
    ClientDataSet c;
    cursor(c);
    QStringList items;
    for (c.first(); !c.eof(); c.next())
        if (kindOf(c) == 1) items << core::TrimmedFieldText(c, "SubProjID");
    double total = 0;
    for (c.first(); !c.eof(); c.next()) {
        const int k = kindOf(c);
        if (k == 1 || (k == 2 && !items.contains(core::TrimmedFieldText(c, "ParentID")))) total += num(c, "yse");
    }
    return RoundDecimal(total);
}

// Unlike the quiet variant, this posts through BG003 itself, so the handlers and the checks before
// posting run for each material. Audited materials are passed over. The rows are bookmarked first
// because posting moves the cursor and would upset a running loop.
void VariationPricingModel::RescaleMaterials(const QString& code, double qty) {
    const QString back = code;
    std::vector<dataset::Bookmark> rows;
    for (BG003.first(); !BG003.eof(); BG003.next())
        if (core::TrimmedFieldText(BG003, "ParentID") == code && !BG003.fieldByName(QStringLiteral("IsAudi")).asBoolean())
            rows.push_back(BG003.bookmark());
    // The quota's prices already hold its materials (its quantity's validator): the materials
    // posted here do not roll up into it again, which would run this step once more.
    FlagOn rescaling(rescaling_);
    for (const auto& b : rows) {
        BG003.gotoBookmark(b);
        BG003.edit();
        if (num(BG003, "yl") != 0.0) setNum(BG003, "ysl", num(BG003, "yl") * qty);
        BG003.post();
    }
    // The loop ends on a material, so the quota is made current again.
    BG003.locate(QStringLiteral("SubProjID"), QVariantList{back});
}

// The parent's code becomes the prefix, and the counter is kept per project and parent. If the
// server hands out 007 under a1, the code is a1007.
QString VariationPricingModel::nextCode(const QString& parent) {
    return parent + Ctx().Server().nextNumber(GetProjID() + u"变更签证"_s + parent, 3);
}

// ------------------------------------------------------------------------------------------------
// posting

void VariationPricingModel::headerBeforePost(ClientDataSet& ds) {
    FillComProjFields(ds);
    ds.fieldByName(QStringLiteral("OperType")).setAsInteger(3);
    if (core::TrimmedFieldText(ds, "OperaterID").isEmpty()) setTxt(ds, "OperaterID", Session().UserName);
    StampRecord(ds);
    if (core::TrimmedFieldText(ds, "MachID").isEmpty()) setTxt(ds, "MachID", Env.newGuid());
    // Writes an explicit false where the flag was empty, so an unaudited bill carries a definite
    // value.
    if (!ds.fieldByName(QStringLiteral("IsAudi")).asBoolean()) ds.fieldByName(QStringLiteral("IsAudi")).setAsBoolean(false);
    RequireFieldAs(ds.fieldByName(QStringLiteral("JSTYPE")), u"变更类型"_s, QStringLiteral("cbbJSTYPE"));
    Field& date = ds.fieldByName(QStringLiteral("JSDate"));
    // The default precedes the requirement and the derivation: 2024-03-15 yields year 2024 and
    // month 3, so these two always follow the bill's date and are not entered separately.
    if (date.isNull()) date.setAsDateTime(Env.now());
    if (core::TrimmedFieldText(ds, "BillNO").isEmpty())
        setTxt(ds, "BillNO", QStringLiteral("BGX.") + Ctx().Server().nextNumber(GetProjID() + QStringLiteral("BGQZNB"), 3));
    RequireFieldAs(date, u"日期"_s, QStringLiteral("EdtJSDate"));
    ds.fieldByName(QStringLiteral("JSYear")).setAsInteger(date.asDate().year());
    ds.fieldByName(QStringLiteral("JSMonth")).setAsInteger(date.asDate().month());
    RequireFieldAs(ds.fieldByName(QStringLiteral("JSYear")), u"年"_s);
    RequireFieldAs(ds.fieldByName(QStringLiteral("JSMonth")), u"月"_s);
    RequireFieldAs(ds.fieldByName(QStringLiteral("sMemo")), u"变更说明"_s, QStringLiteral("EdtsMemo"));
}

void VariationPricingModel::detailBeforePost(ClientDataSet& ds) {
    FillComProjFields(ds);
    // The line is tied to the bill that is current at the time of posting; the filter and all the
    // cursors find it by this key.
    setTxt(ds, "MachID", machId());
    ds.fieldByName(QStringLiteral("OperType")).setAsInteger(3);
    if (core::TrimmedFieldText(ds, "PKID").isEmpty()) setTxt(ds, "PKID", Env.newGuid());
    // The server keys the lines by ID: a new row takes its PKID.
    if (Field* id = ds.findField(QStringLiteral("ID")); id && id->asString().isEmpty()) id->setAsString(core::TrimmedFieldText(ds, "PKID"));
    if (core::TrimmedFieldText(ds, "fbType").isEmpty()) ds.fieldByName(QStringLiteral("fbType")).setAsInteger(0);
    // The code must exist before the next two steps, which use it as the default for StandardNO on
    // items and quotas and for MaterialID on materials.
    if (isEmptyCode(core::TrimmedFieldText(ds, "SubProjID"))) setTxt(ds, "SubProjID", nextCode(core::TrimmedFieldText(ds, "ParentID")));
    const int k = kindOf(ds);
    if ((k == 1 || k == 2) && core::TrimmedFieldText(ds, "StandardNO").isEmpty())
        setTxt(ds, "StandardNO", core::TrimmedFieldText(ds, "SubProjID"));
    if (k == 3 && core::TrimmedFieldText(ds, "MaterialID").isEmpty()) setTxt(ds, "MaterialID", core::TrimmedFieldText(ds, "SubProjID"));
    for (const char* b : {"IsValid", "IsUse"})
        if (ds.fieldByName(QString::fromLatin1(b)).isNull()) ds.fieldByName(QString::fromLatin1(b)).setAsBoolean(true);
    ds.fieldByName(QStringLiteral("IsAdd")).setAsBoolean(true);
    RequireFieldAs(ds.fieldByName(QStringLiteral("ysl")), u"工程量"_s);
    RequireFieldAs(ds.fieldByName(QStringLiteral("SubProjName")), u"名称"_s);
    setTxt(ds, "OperaterID", Session().UserName);
    StampRecord(ds);
}

void VariationPricingModel::detailAfterPost(ClientDataSet& ds) {
    // During bulk steps nothing is rolled up, so whoever sets saving has to leave the prices
    // consistent itself.
    if (saving) return;
    // The roll-up moves through the parents; the posted row is current again afterwards.
    const QString posted = core::TrimmedFieldText(ds, "PKID");
    // The destructor puts the cursor back even when the roll-up throws. It does so only in browse
    // state: a parent that an error left in edit stays current, so its values are not lost by
    // moving away.
    struct Back {
        ClientDataSet& d;
        QString pk;
        ~Back() {
            if (!pk.isEmpty() && d.state() == dataset::DataSetState::Browse) d.locate(QStringLiteral("PKID"), QVariantList{pk});
        }
    } back{ds, posted};
    rollUp(ds);
}

// Carries a posted row's effect upwards. A material updates its quota, the quota's post enters
// here again and updates its item, and the item does the same for its own parent, until no parent
// is found. Parent, code and kind are read at the start because ds is BG003 itself and the locates
// below change its current row.
void VariationPricingModel::rollUp(ClientDataSet& ds) {
    const QString p = core::TrimmedFieldText(ds, "ParentID");
    const QString s = core::TrimmedFieldText(ds, "SubProjID");
    const int k = kindOf(ds);
    if (k == 1 || k == 2) {
        // A quota hands its quantity down, except when the change came from a material. In that
        // case the materials are already right and rescaling them would overwrite what was just
        // entered.
        if (k == 2 && !materialEdit) RescaleMaterials(s, num(ds, "ysl"));
        const ChildSums sums = SumChildren(p);
        // A row that names itself as parent would otherwise post itself without end.
        if (!p.isEmpty() && p != s && BG003.locate(QStringLiteral("SubProjID"), QVariantList{p})) {
            if (!BG003.fieldByName(QStringLiteral("IsAudi")).asBoolean()) {
                BG003.edit();
                const double q = num(BG003, "ysl");
                // Amounts are divided by the parent's quantity: children with 100 of labour under
                // an item of quantity 4 give a labour price of 25. The four component writes below
                // each set ysj again through their handlers, so the price ends up as the sum of
                // the components.
                setNum(BG003, "ysj", divide(sums.yse, q));
                setNum(BG003, "rgdj", divide(sums.rgf, q));
                setNum(BG003, "cldj", divide(sums.clf, q));
                setNum(BG003, "jxdj", divide(sums.jxf, q));
                setNum(BG003, "zhdj", divide(sums.zhf, q));
                BG003.post();
            }
        }
        // The header's total: the amounts of the bill's quotas.
        const double total = RoundDecimal(sums.quotaTotal);
        if (BG001.active() && !BG001.isEmpty()) {
            // The lines' roll-up opens the header for editing, so the lock on BG001 applies to it
            // as well, and headerBeforePost checks the bill each time.
            BG001.edit();
            BG001.fieldByName(QStringLiteral("TotalMoney")).setAsFloat(total);
            Controls.setText(QStringLiteral("EdtTotalMoney"), QString::number(total, 'f', 2));
            BG001.post();  // the header's checks run here
        }
        return;
    }
    // Materials roll up only when they are the source of the change. While a quota is being edited
    // or its materials are being rescaled, the quota already accounts for them, and updating it
    // here would start the cycle anew.
    if (k == 3 && !quotaEdit && !rescaling_) {
        const double m = SumChildAmounts(p);
        if (BG003.locate(QStringLiteral("SubProjID"), QVariantList{p}) && kindOf(BG003) == 2 &&
            !BG003.fieldByName(QStringLiteral("IsAudi")).asBoolean()) {
            BG003.edit();
            // With materials worth 100, quantity 10 and an auxiliary price of 1, cldj becomes 11.
            // The post that follows leads back into rollUp for the quota, which passes the change
            // on to its item and the header.
            setNum(BG003, "cldj", num(BG003, "declj") + divide(m, num(BG003, "ysl")));
            setNum(BG003, "ysj", num(BG003, "rgdj") + num(BG003, "cldj") + num(BG003, "jxdj") + num(BG003, "zhdj"));
            BG003.post();
        }
    }
}

void VariationPricingModel::requireHeader() {
    if (!BG001.active() || BG001.isEmpty()) {
        WarnMessageBox(kNoHeader);
        core::Abort();
    }
}

// ------------------------------------------------------------------------------------------------
// the tree

void VariationPricingModel::appendRow(const QString& parent, int kind, const QString& name, const QString& standardNo,
                                      const QString& comId) {
    // The caller must have read everything it needs from the current row before this, because
    // append makes the new row current.
    BG003.append();
    setTxt(BG003, "ParentID", parent);
    setTxt(BG003, "PKID", Env.newGuid());
    setTxt(BG003, "MachID", machId());
    setTxt(BG003, "ComID", comId);
    if (!standardNo.isEmpty()) setTxt(BG003, "StandardNO", standardNo);
    // The kind goes in before the quantity, because the ysl handler treats quotas differently. A
    // new row starts with quantity 1, price 1 and so amount 1, which also keeps later divisions by
    // the quantity possible.
    BG003.fieldByName(QStringLiteral("iType")).setAsInteger(kind);
    BG003.fieldByName(QStringLiteral("ysl")).setAsFloat(1);
    BG003.fieldByName(QStringLiteral("ysj")).setAsFloat(1);
    setTxt(BG003, "SubProjName", name);
    BG003.post();
}

// Chooses the parent from the current row so that the new quota lands at quota level: under a
// current item, beside a current quota, and beside the quota that owns a current material. If
// material M hangs under quota Q of item X, the locate moves to Q and takes X from it.
void VariationPricingModel::AddQuotaRow() {
    BG001.checkBrowseMode();
    requireHeader();
    if (headerAudited()) return;
    BG003.checkBrowseMode();
    QString parent;
    QString comId;
    if (BG003.active() && !BG003.isEmpty()) {
        comId = core::TrimmedFieldText(BG003, "ComID");
        switch (kindOf(BG003)) {
            case 1:
                parent = core::TrimmedFieldText(BG003, "SubProjID");
                break;
            case 2:
                parent = core::TrimmedFieldText(BG003, "ParentID");
                quotaEdit = true;
                materialEdit = false;
                break;
            case 3:
                if (BG003.locate(QStringLiteral("SubProjID"), QVariantList{core::TrimmedFieldText(BG003, "ParentID")}))
                    parent = core::TrimmedFieldText(BG003, "ParentID");
                quotaEdit = false;
                materialEdit = true;
                break;
            default:
                break;
        }
    }
    parent = parent.trimmed();
    // Stands in when no parent was found, for example in an empty bill, because an empty ParentID
    // would leave the quota without any group.
    if (parent.isEmpty()) parent = QStringLiteral("a1");
    LastParent = parent;
    appendRow(parent, 2, u"请录入分部分项名称"_s, QString(), comId);
    if (!Controls.checked(QStringLiteral("chkHandW"))) PickForCurrent();
}

void VariationPricingModel::AddMaterialRow() {
    requireHeader();
    if (headerAudited()) return;
    BG003.checkBrowseMode();
    if (BG003.isEmpty()) {
        WarnMessageBox(u"请先增加定额！"_s);
        core::Abort();
    }
    // A material added from another material becomes its sibling; from any other row it becomes
    // that row's child.
    const QString parent = kindOf(BG003) == 3 ? core::TrimmedFieldText(BG003, "ParentID") : core::TrimmedFieldText(BG003, "SubProjID");
    appendRow(parent, 3, u"请录入材料"_s, core::TrimmedFieldText(BG003, "StandardNO"), core::TrimmedFieldText(BG003, "ComID"));
    if (!Controls.checked(QStringLiteral("chkHandW"))) PickForCurrent();
}

// Fills the current row from the pick window that suits its kind. A missing hook or a cancelled
// choice leaves the row untouched. Columns are read by position with value(), which gives an empty
// text, and so 0, for a missing one.
void VariationPricingModel::PickForCurrent() {
    requireHeader();
    if (headerAudited() || BG003.isEmpty()) return;
    switch (kindOf(BG003)) {
        case 1: {
            if (!Hooks.pickBillItems) return;
            const auto rows = Hooks.pickBillItems();
            if (!rows || rows->empty()) return;
            bool first = true;
            for (const QStringList& r : *rows) {
                // The first choice goes into the current row and each further one into a new row.
                // The parent is read before append, so all chosen items end up on the same level.
                if (first) BG003.edit();
                else {
                    const QString parent = core::TrimmedFieldText(BG003, "ParentID");
                    BG003.append();
                    setTxt(BG003, "PKID", Env.newGuid());
                    setTxt(BG003, "ParentID", parent);
                }
                setTxt(BG003, "StandardNO", r.value(0));
                setTxt(BG003, "SubProjName", r.value(1));
                if (isEmptyCode(core::TrimmedFieldText(BG003, "SubProjID"))) setTxt(BG003, "SubProjID", nextCode(QString()));
                setTxt(BG003, "TheUnit", r.value(2));
                BG003.fieldByName(QStringLiteral("ysl")).setAsFloat(1);
                BG003.fieldByName(QStringLiteral("iType")).setAsInteger(1);
                BG003.post();
                first = false;
            }
            return;
        }
        case 2: {
            if (!Hooks.pickQuota) return;
            // Read before the window opens, so a factor that is not a number stops the step before
            // anything is picked or changed.
            const double erg = Coefficient(QStringLiteral("ERG"));
            const double ecl = Coefficient(QStringLiteral("ECL"));
            const double ejx = Coefficient(QStringLiteral("EJX"));
            const auto picked = Hooks.pickQuota();
            if (!picked) return;
            const QStringList& q = picked->first;
            auto n = [&](int i) { return q.value(i).toDouble(); };
            // Marks the quota as the source, so the materials posted below do not each roll up
            // into it.
            quotaEdit = true;
            materialEdit = false;
            BG003.edit();
            setTxt(BG003, "StandardNO", q.value(0));
            setTxt(BG003, "SubProjName", q.value(1));
            if (isEmptyCode(core::TrimmedFieldText(BG003, "SubProjID")))
                setTxt(BG003, "SubProjID", nextCode(core::TrimmedFieldText(BG003, "ParentID")));
            setTxt(BG003, "TheUnit", q.value(2));
            setNum(BG003, "ysj", n(3));
            BG003.fieldByName(QStringLiteral("iType")).setAsInteger(2);
            // Has to precede declj, whose handler divides by the quantity.
            setNum(BG003, "ysl", 1);
            setNum(BG003, "dergj", n(4));
            setNum(BG003, "rgdj", erg * n(4));
            setNum(BG003, "cldj", ecl * n(5));
            setNum(BG003, "declj", ecl * n(5));
            setNum(BG003, "jxdj", ejx * n(6));
            setNum(BG003, "zhdj", n(7));
            // The prices are kept without the factors. CoefficientRun multiplies these, so runs do
            // not build on each other: a price of 100 run with 1.1 and later with 1.2 gives 110
            // and then 120, not 132.
            setNum(BG003, "OrgRGJ", n(4));
            setNum(BG003, "OrgFCJ", n(5));
            setNum(BG003, "OrgJXJ", n(6));
            BG003.post();
            const QString code = core::TrimmedFieldText(BG003, "SubProjID");
            const QString std = core::TrimmedFieldText(BG003, "StandardNO");
            for (const QStringList& m : picked->second) {
                BG003.append();
                setTxt(BG003, "PKID", Env.newGuid());
                setTxt(BG003, "ParentID", code);
                setTxt(BG003, "StandardNO", std);
                setTxt(BG003, "MaterialID", m.value(0));
                setNum(BG003, "ysl", 1);
                setTxt(BG003, "SubProjName", m.value(1));
                setTxt(BG003, "SubProjID", nextCode(code));
                BG003.fieldByName(QStringLiteral("iType")).setAsInteger(3);
                // The kind was set just before because the yl handler acts only on materials. The
                // quota's quantity is 1 at this point, so usage and quantity are the same.
                setNum(BG003, "yl", m.value(4).toDouble());
                setNum(BG003, "ysl", m.value(4).toDouble());
                setTxt(BG003, "TheType", m.value(2));
                setTxt(BG003, "TheUnit", m.value(3));
                setNum(BG003, "ysj", m.value(5).toDouble());
                BG003.fieldByName(QStringLiteral("IsAdd")).setAsBoolean(true);
                BG003.post();
            }
            BG003.locate(QStringLiteral("SubProjID"), QVariantList{code});
            return;
        }
        case 3: {
            if (!Hooks.pickMaterial) return;
            const auto m = Hooks.pickMaterial();
            if (!m) return;
            // The reverse of the quota case: the material is the source, so its post updates the
            // quota, and the quota does not rescale its materials in return.
            quotaEdit = false;
            materialEdit = true;
            BG003.edit();
            setTxt(BG003, "SubProjName", m->value(1));
            setTxt(BG003, "PKID", Env.newGuid());
            setTxt(BG003, "MaterialID", m->value(0));
            setNum(BG003, "ysl", 1);
            // Comes after ysl on purpose: its handler replaces the 1 by usage times the parent's
            // quantity, so under a quota of 10 the material gets 10.
            setNum(BG003, "yl", 1);
            setTxt(BG003, "TheType", m->value(2));
            setTxt(BG003, "TheUnit", m->value(3));
            // A price of 0 or none from the pick window leaves the row's present price in place.
            if (m->value(4).toDouble() != 0.0) setNum(BG003, "ysj", m->value(4).toDouble());
            BG003.fieldByName(QStringLiteral("IsAdd")).setAsBoolean(true);
            BG003.post();
            return;
        }
        default:
            return;
    }
}

// Deleting a quota takes its materials with it; any other row goes alone. The scan starts again
// after each deletion because the cursor has moved, and ends once a full pass finds nothing. The
// header's total is not touched here; saving computes it anew.
void VariationPricingModel::DeleteCurrentRow() {
    requireHeader();
    if (BG003.isEmpty()) return;
    if (Ask(u" 您确认要删除该记录吗？"_s, core::BoxButtons::YesNo) != core::IDYES) return;
    const QString code = core::TrimmedFieldText(BG003, "SubProjID");
    if (kindOf(BG003) == 2 && !code.isEmpty()) {
        BG003.deleteRecord();
        bool found = true;
        while (found) {
            found = false;
            for (BG003.first(); !BG003.eof(); BG003.next())
                if (core::TrimmedFieldText(BG003, "ParentID") == code || core::TrimmedFieldText(BG003, "SubProjID") == code) {
                    BG003.deleteRecord();
                    found = true;
                    break;
                }
        }
        return;
    }
    BG003.deleteRecord();
}

// Reprices all unaudited quotas of the bill from their original prices and the three factors. With
// saving set, the posts neither roll up nor meet the lines' audit lock. The factors are read
// first, so an invalid one changes nothing.
void VariationPricingModel::CoefficientRun() {
    if (!BG003.active() || BG003.isEmpty() || headerAudited()) return;
    const double erg = Coefficient(QStringLiteral("ERG"));
    const double ecl = Coefficient(QStringLiteral("ECL"));
    const double ejx = Coefficient(QStringLiteral("EJX"));
    BG003.checkBrowseMode();
    std::optional<FlagOn> run(std::in_place, saving);
    std::vector<dataset::Bookmark> quotas;
    for (BG003.first(); !BG003.eof(); BG003.next())
        if (kindOf(BG003) == 2 && !BG003.fieldByName(QStringLiteral("IsAudi")).asBoolean()) quotas.push_back(BG003.bookmark());
    for (const auto& b : quotas) {
        BG003.gotoBookmark(b);
        BG003.edit();
        setNum(BG003, "rgdj", erg * num(BG003, "OrgRGJ"));
        setNum(BG003, "declj", ecl * num(BG003, "OrgFCJ"));
        setNum(BG003, "jxdj", ejx * num(BG003, "OrgJXJ"));
        const double ysl = num(BG003, "ysl");
        // The declj write above has already refreshed declf, so this sum is the auxiliary cost
        // under the new factor plus the materials.
        setNum(BG003, "clf", num(BG003, "declf") + SumChildAmounts(core::TrimmedFieldText(BG003, "SubProjID")));
        // The handler would compute clf back from the rounded price: 100 over a quantity of 3 is
        // 33.3333, which would turn the amount into 99.9999. It would also bring the composite
        // price into ysj.
        BG003.fieldByName(QStringLiteral("cldj")).onChange = nullptr;  // the amount is set here
        setNum(BG003, "cldj", divide(num(BG003, "clf"), ysl));
        // The run's amount is labour, material and machinery: the composite fee is not part of it
        // (the next edit of a price adds it back into the price).
        setNum(BG003, "yse", num(BG003, "rgf") + num(BG003, "clf") + num(BG003, "jxf"));
        setNum(BG003, "ysj", divide(num(BG003, "yse"), ysl));
        BG003.post();
    }
    // Puts the cldj handler back, which the loop has removed.
    wire();
    run.reset();
    // Items and the header's total are left as they are.
    BG003.first();
}

void VariationPricingModel::DrillDown() {
    if (!BG003.active() || BG003.isEmpty() || kindOf(BG003) != 2) return;
    if (Hooks.showValuationImport) Hooks.showValuationImport(core::TrimmedFieldText(BG003, "SubProjID"), 1);
}

// On an item both flags become false. On a quota the change goes down to its materials, on a
// material it goes up to its quota; rollUp reads the flags when the row is posted.
void VariationPricingModel::CellEdited() {
    materialEdit = kindOf(BG003) == 3;
    quotaEdit = kindOf(BG003) == 2;
}

// Returns the code the current material should carry, compared over all loaded bills. Equal name,
// specification and unit share one code: if another material has the same three, its code wins.
// Otherwise, if M1 already stands for something different, the counter is appended, so with the
// counter at 0 the result is M11. If neither applies, the code stays.
QString VariationPricingModel::UnifyMaterialID() {
    const QString id = core::TrimmedFieldText(BG003, "MaterialID");
    const QString pk = core::TrimmedFieldText(BG003, "PKID");
    const QString sig = core::TrimmedFieldText(BG003, "SubProjName") + core::TrimmedFieldText(BG003, "TheType") +
                        core::TrimmedFieldText(BG003, "TheUnit");
    ClientDataSet c;
    cursor(c, true);
    QString result = id;
    for (c.first(); !c.eof(); c.next()) {
        if (core::TrimmedFieldText(c, "MaterialID") != id) continue;
        const QString other = core::TrimmedFieldText(c, "SubProjName") + core::TrimmedFieldText(c, "TheType") +
                              core::TrimmedFieldText(c, "TheUnit");
        if (other != sig && core::TrimmedFieldText(c, "PKID") != pk) {
            ++MaterialCounter;
            result = id + QString::number(MaterialCounter);
        }
        // Only the first row with this code is compared; the loop ends there whether or not it
        // differs.
        break;
    }
    for (c.first(); !c.eof(); c.next())
        if (kindOf(c) == 3 && core::TrimmedFieldText(c, "PKID") != pk &&
            core::TrimmedFieldText(c, "SubProjName") + core::TrimmedFieldText(c, "TheType") + core::TrimmedFieldText(c, "TheUnit") == sig)
            return core::TrimmedFieldText(c, "MaterialID");
    return result;
}

// ------------------------------------------------------------------------------------------------
// header, save, audit

void VariationPricingModel::BtnInsertClick() {
    BG001.checkBrowseMode();
    BG001.append();
    if (FocusControl) FocusControl(QStringLiteral("EdtBillNO"));
    // The key is given at once instead of at posting, so that HeaderChanged can filter on it and
    // the new bill shows an empty tree, not the lines of the bill before.
    setTxt(BG001, "MachID", Env.newGuid());
    BG001.fieldByName(QStringLiteral("JSDate")).setAsString(Env.now().date().toString(QStringLiteral("yyyy-MM-dd")));
    HeaderChanged();
    Controls.setEnabled(QStringLiteral("BtnRun"), true);
}

void VariationPricingModel::BtnEditClick() {
    if (headerAudited()) return;
    requireHeader();
    BG001.edit();
    if (FocusControl) FocusControl(QStringLiteral("EdtBillNO"));
    BG001.fieldByName(QStringLiteral("JSDate")).setAsString(Env.now().date().toString(QStringLiteral("yyyy-MM-dd")));
}

// Settles open edits, unifies material codes, warns about zero prices, writes the total and then
// sends both logs. SaveSucceeded starts as false and turns true only at the end, so an early
// return, including the one for nothing to save, leaves it false.
void VariationPricingModel::BtnApplyClick() {
    SaveSucceeded = false;
    if (!CanSave) return;
    framework::ProgressScope progress(Env);
    BG001.checkBrowseMode();
    if (BG003.isEmpty()) {
        WarnMessageBox(u"系统提示:变更明细信息不能为空,请录入!"_s);
        return;
    }
    BG003.checkBrowseMode();
    {
        // Changing a code does not affect prices, so the posts in this block skip the roll-up. The
        // block ends the flag before the header is edited.
        FlagOn quiet(saving);
        std::vector<dataset::Bookmark> rows;
        for (BG003.first(); !BG003.eof(); BG003.next())
            if (kindOf(BG003) == 3) rows.push_back(BG003.bookmark());
        for (const auto& b : rows) {
            BG003.gotoBookmark(b);
            const QString unified = UnifyMaterialID();
            if (unified != core::TrimmedFieldText(BG003, "MaterialID")) {
                BG003.edit();
                setTxt(BG003, "MaterialID", unified);
                BG003.post();
            }
        }
    }
    ZeroPriceWarnings = 0;
    for (BG003.first(); !BG003.eof(); BG003.next())
        if (num(BG003, "ysj") == 0.0) {
            ++ZeroPriceWarnings;
            WarnMessageBox(u"系统提示:单价为空(0)!但还是可以保存！"_s);
        }
    const double total = BillTotal();
    // The header is edited only when the figure differs; otherwise every save would produce a
    // change even if nothing had been altered.
    if (BG001.fieldByName(QStringLiteral("TotalMoney")).asFloat() != total) {
        BG001.edit();
        BG001.fieldByName(QStringLiteral("TotalMoney")).setAsFloat(total);
    }
    BG001.checkBrowseMode();
    const auto items = pendingPackets();
    if (items.empty()) return;
    Ctx().Server().applyEx(items);  // an error leaves both change logs pending
    // The logs are cleared only once the server has accepted them, since they are all that a
    // second attempt could send.
    BG003.mergeChangeLog();
    BG001.mergeChangeLog();
    const QString flag = headerAudited() ? QStringLiteral("1") : QStringLiteral("0");
    SendMsgTip(machId(), core::TrimmedFieldText(BG001, "BillNO"), flag, flag);
    SaveSucceeded = true;
    core::ShowBox(Owner, u"提示"_s, u"保存成功!"_s, core::BoxIcon::Information, core::BoxButtons::Ok);
}

void VariationPricingModel::BtnRollClick() {
    if (core::DllMyMsgBoxEx(Owner, 9, 1) != core::IDOK) return;
    // Open edits are dropped before the logs are undone, so a half-typed row does not remain in
    // edit over restored data.
    BG003.cancel();
    BG001.cancel();
    BG003.cancelUpdates();
    BG001.cancelUpdates();
    HeaderChanged();
}

void VariationPricingModel::BtnROpenClick() {
    const QString keep = machId();
    Load();
    // Load chooses a bill by itself, the session's pending one or the first; this returns to the
    // bill that was open, if it still exists.
    if (!keep.isEmpty() && BG001.locate(QStringLiteral("MachID"), QVariantList{keep})) HeaderChanged();
}

void VariationPricingModel::BtnDelClick() {
    if (!BG001.active() || BG001.isEmpty()) return;
    if (Ask(u"您确认要删除该变更记录吗？注意：已经审核确认的不能删除或者修改！"_s, core::BoxButtons::YesNo) != core::IDYES) return;
    // Tested before the first line is deleted, so an audited bill is refused while it is still
    // complete.
    auditLock(BG001);
    BG003.checkBrowseMode();
    BG001.checkBrowseMode();
    BG003.last();
    while (!BG003.isEmpty()) BG003.deleteRecord();
    BG001.deleteRecord();
    // Both packets in one call: all or nothing.
    const auto items = pendingPackets();
    try {
        Ctx().Server().applyEx(items);
    } catch (...) {
        // The rows are already gone locally, so after a server error both datasets are restored
        // before the error is passed on.
        BG003.cancelUpdates();
        BG001.cancelUpdates();
        HeaderChanged();
        throw;
    }
    BG003.mergeChangeLog();
    BG001.mergeChangeLog();
    HeaderChanged();
}

bool VariationPricingModel::pendingRefused() {
    // Open edits are posted first, because changeCount would not yet include them.
    BG001.checkBrowseMode();
    BG003.checkBrowseMode();
    if (BG001.changeCount() == 0 && BG003.changeCount() == 0) return false;
    WarnMessageBox(u"请先保存数据！"_s);
    return true;
}

// Lines come before the header, and a dataset without changes is left out, so an empty result
// means there is nothing to send.
std::vector<std::pair<QString, QByteArray>> VariationPricingModel::pendingPackets() {
    std::vector<std::pair<QString, QByteArray>> items;
    for (ClientDataSet* ds : {&BG003, &BG001}) {
        ds->checkBrowseMode();
        if (ds->changeCount() > 0) items.emplace_back(ds->providerName(), ds->delta());
    }
    return items;
}

void VariationPricingModel::btnAudiClick() {
    if (pendingRefused()) return;
    if (!BG001.active() || BG001.isEmpty() || headerAudited()) return;
    if (Ask(u"是否确定审核全部数据？审核后不能修改,也不能重新导入,数据逻辑开始生效!"_s, core::BoxButtons::YesNo, core::BoxIcon::Question) !=
        core::IDYES)
        return;
    AuditVariation();
}

// The server does the audit; the reload then shows its result. For company C1, project P1 and bill
// G1 in install mode the call reads " Exec UpdateBGQZQYDE 'C1','P1','G1',2". As the reload
// replaces both datasets, callers first make sure through pendingRefused that nothing is unsaved.
void VariationPricingModel::AuditVariation() {
    if (headerAudited()) return;
    const QString proc = Hooks.installMode && Hooks.installMode() ? QStringLiteral(" Exec UpdateBGQZQYDE ")
                                                                  : QStringLiteral(" Exec UpdateBGQZCtl ");
    Ctx().Server().exec(proc + core::QuotedStr(GetComID()) + QLatin1Char(',') + core::QuotedStr(core::TrimmedFieldText(BG001, "ProjID")) +
                        QLatin1Char(',') + core::QuotedStr(machId()) + QStringLiteral(",2"));
    core::ShowBox(Owner, u"提示"_s, u"审核成功！"_s, core::BoxIcon::Information, core::BoxButtons::Ok);
    BtnROpenClick();
}

// Takes the audit mark off the header and all its lines. The result is local until the user saves,
// and prices are left alone because saving suppresses the roll-up. Both flags return to their
// former values at the end, even after an error.
void VariationPricingModel::BtnReAudiClick() {
    if (!BG001.active() || BG001.isEmpty()) return;
    BG001.checkBrowseMode();
    BG003.checkBrowseMode();
    FlagOn quiet(saving);
    FlagOn unlocked(CanReAudit);  // the locks let the re-audit through
    BG001.edit();
    BG001.fieldByName(QStringLiteral("IsAudi")).setAsBoolean(false);
    BG001.fieldByName(QStringLiteral("IsRun")).setAsBoolean(false);
    BG001.post();
    std::vector<dataset::Bookmark> rows;
    // Bookmarks are collected first, as posting inside the scan could move the cursor.
    for (BG003.first(); !BG003.eof(); BG003.next()) rows.push_back(BG003.bookmark());
    for (const auto& b : rows) {
        BG003.gotoBookmark(b);
        BG003.edit();
        BG003.fieldByName(QStringLiteral("IsAudi")).setAsBoolean(false);
        BG003.post();
    }
    HeaderChanged();
}

void VariationPricingModel::BtnDownLoadClick() {
    // The workflow may end in an audit on the server, so unsaved changes are refused here as well.
    if (pendingRefused()) return;
    if (!BG001.active() || BG001.isEmpty()) return;
    const QString key = machId();
    const QString audited = headerAudited() ? QStringLiteral("True") : QStringLiteral("False");
    // the workflow window is handed this window's descriptor with the variation's values
    services::TRunVarStruct rv = RunDescriptor();
    rv.CaptionName = os::toGbk(Caption);
    rv.ModuleName = os::toGbk(Caption);
    rv.TheType = os::toGbk(QStringLiteral("流程"));
    rv.MasterTableName = "FlowDocAudi";
    rv.Val1 = os::toGbk(key);
    rv.Val2 = os::toGbk(key);
    rv.Val3 = os::toGbk(audited);
    rv.val5 = os::toGbk(audited);
    rv.BillNO = os::toGbk(GetBillNo());
    rv.SqlVar = os::toGbk(QStringLiteral("  MachID = ") + core::QuotedStr(key) + QStringLiteral("   "));
    // Needs a name: an unnamed temporary would be destroyed at the end of the statement, before
    // the window opens.
    const core::HandOverRunVars handed(rv);
    // A result of 1 leads straight into the audit without a further question; AuditVariation does
    // nothing if the bill is already audited.
    if (Env.showModalForm && Env.showModalForm(QStringLiteral("TFrmFlowList")) == 1) AuditVariation();
}

void VariationPricingModel::BtnUploadClick() {
    AttachKey = machId();
    TfrmAncestorEX::BtnUploadClick();
}

}  // namespace veltrane::boq
