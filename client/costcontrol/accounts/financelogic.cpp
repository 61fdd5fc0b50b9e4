/*
 * Runs the window for cost accounts: a tree of Fina002 rows split into tabs by account class, with
 * an input panel bound to the current row. Opening a tab builds its SQL from the tab number, the
 * session's cost kind and the template switch, and DataSetAfterOpen then installs the field rules
 * and sums the footers. Adding or editing shows the panel, and BeforePost checks and completes the
 * record before the dataset takes it. ActiveTab and TemplateMode steer both loading and posting,
 * so they must be set before either. Tree reads the loaded rows to find levels, parents and
 * leaves.
 */
#include "accounts/financelogic.h"

#include "common/opensql.h"
#include "veltrane/core/helpers/fieldtext.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/pinyin.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/os/gbk.h"

#include <QSet>

namespace veltrane::costcontrol {

using core::Abort;
using core::QuotedStr;
using dataset::DataSetState;
using dataset::Field;
using framework::ControlKind;
using framework::ControlSet;
using framework::ControlState;

namespace {

// the input panel PnlAdd, laid out where the ancestor windows put their input panel
const QString kPanel = QStringLiteral("pnlInput");

bool editing(const ClientDataSet& ds) { return ds.state() == DataSetState::Edit || ds.state() == DataSetState::Insert; }

// The accounts whose amounts make the hidden totals.
bool totalAccount(const QString& code) {
    static const QStringList codes = {QStringLiteral("000"), QStringLiteral("006"), QStringLiteral("050"), QStringLiteral("200"),
                                      QStringLiteral("100"), QStringLiteral("300"), QStringLiteral("090"), QStringLiteral("500")};
    return codes.contains(code);
}

}  // namespace

// The position in this list is the ACType value: TabCondition puts the tab number straight into
// the SQL, so reordering the captions would attach them to other accounts.
QStringList TfrmFinanceLogic::TabCaptions() {
    return {QStringLiteral("成本类科目"),          QStringLiteral("收入 "),      QStringLiteral("损益类科目"),
            QStringLiteral("资产类科目"),          QStringLiteral("负债类科目"), QStringLiteral("所有者权益科目"),
            QStringLiteral("清单预算费用对应科目")};
}

QStringList TfrmFinanceLogic::OperLogicChoices() {
    return {QStringLiteral("定额人工费RGF×费率/100"), QStringLiteral("定额材料费CLF×费率/100"), QStringLiteral("定额主材费ZCF×费率/100"),
            QStringLiteral("定额辅材费FCF×费率/100"), QStringLiteral("定额机械费JXF×费率/100"), QStringLiteral("定额综合费ZHF×费率/100"),
            QStringLiteral("定额直接费ZJF×费率/100"), QStringLiteral("定额间接费JJF×费率/100"), QStringLiteral("定额分包费FBF×费率/100"),
            QStringLiteral("定额总成本ZCB×费率/100")};
}

TfrmFinanceLogic::TfrmFinanceLogic(const framework::AncestorEnvironment& env) : TfrmAncestorEX(env) {
    Caption = QStringLiteral("成本科目");
    FormName = QStringLiteral("frmFinanceLogic");
    Fina002.setName(QStringLiteral("Fina002"));
    DSMaster = &Fina002;
    // calculated: bid less drawing-based amount on every row; the footer amounts on the rows below level 1
    Fina002.addCalculatedField(QStringLiteral("zbtsc"), dataset::DataType::Float).setDisplayLabel(QStringLiteral("中标－图算"));
    for (const char* f : {"zbje", "tsje", "kzje"}) Fina002.addCalculatedField(QString::fromLatin1(f), dataset::DataType::Float);
    Fina002.onCalcFields = [](ClientDataSet& ds) {
        const double bid = ds.fieldByName(QStringLiteral("SubSum")).asFloat(), drawn = ds.fieldByName(QStringLiteral("tssr")).asFloat();
        ds.fieldByName(QStringLiteral("zbtsc")).setAsFloat(bid - drawn);
        // Level 1 rows stop here and leave zbje, tsje and kzje unset. A bid of 500 with a drawn
        // amount of 420 gives zbtsc 80 on any row.
        if (ds.fieldByName(QStringLiteral("sLevel")).asString() == AccountLevelCaption(0)) return;
        ds.fieldByName(QStringLiteral("zbje")).setAsFloat(bid);
        ds.fieldByName(QStringLiteral("tsje")).setAsFloat(drawn);
        ds.fieldByName(QStringLiteral("kzje")).setAsFloat(ds.fieldByName(QStringLiteral("CtlMoney")).asFloat());
    };
    KeyFieldName = QStringLiteral("CostID");
    ControlSet& c = Controls;
    c.setVisible(QStringLiteral("ToolBarOpration"), true);
    c.setVisible(QStringLiteral("ToolBtnAddChild"), true);
    c.setCaption(QStringLiteral("ToolBtnAddChild"), QStringLiteral("增下级"));
    c[QStringLiteral("ToolBtnAddChild")].onClick = [this] { ToolBtnAddChildClick(); };
    // "增下级" also as the bottom button and in the tree's pop-up menu
    c.add(QStringLiteral("btnAddChild"), ControlKind::Button, QStringLiteral("PnlBotton"), QStringLiteral("增下级")).onClick = [this] {
        ToolBtnAddChildClick();
    };
    c.add(QStringLiteral("pmTree"), ControlKind::Menu, QString());
    c.add(QStringLiteral("NAddChild"), ControlKind::MenuItem, QStringLiteral("pmTree"), QStringLiteral("增下级")).onClick = [this] {
        ToolBtnAddChildClick();
    };
    c.setVisible(QStringLiteral("ToolBtnAddChildEx"), true);
    // Stays off until 增下级 has remembered a parent; ToolBtnAddChildClick turns it on.
    c.setEnabled(QStringLiteral("ToolBtnAddChildEx"), false);
    c[QStringLiteral("ToolBtnAddChildEx")].onClick = [this] { ToolBtnAddChildExClick(); };
    ControlState& sync = c[QStringLiteral("BtnDownLoad")];
    sync.caption = QStringLiteral("同步科目");
    sync.hint = QStringLiteral("新单位工程复制项目科目。");
    c.add(QStringLiteral("pnlTitle"), ControlKind::Panel, QString(), QStringLiteral("成本科目"));
    ControlState& mb = c.add(QStringLiteral("btnMB"), ControlKind::Button, QStringLiteral("pnlTitle"), QStringLiteral("编辑模板"));
    mb.visible = false;
    mb.onClick = [this] { btnMBClick(); };
    c.add(QStringLiteral("chkmb"), ControlKind::Check, QStringLiteral("pnlTitle"), QStringLiteral("模板")).visible = false;
    c[QStringLiteral("chkmb")].enabled = false;
    c.add(QStringLiteral("edtBidTotal"), ControlKind::Edit, QStringLiteral("pnlTitle"), QStringLiteral("中标合计:")).visible = false;
    c.add(QStringLiteral("edtDrawTotal"), ControlKind::Edit, QStringLiteral("pnlTitle"), QStringLiteral("图算合计:")).visible = false;
    // the footer sums in words (the tree draws them under their columns)
    c.add(QStringLiteral("lblFooter"), ControlKind::Label, QStringLiteral("PnlBotton")).visible = false;

    // the input panel, hidden until an insert or edit
    c.add(kPanel, ControlKind::Panel, QString()).visible = false;
    // Adds one control to the panel and binds it to a field of Fina002. Captions go through
    // fromUtf8 because they hold Chinese text; names and fields are plain ASCII.
    auto input = [&](const char* name, ControlKind kind, const char* caption, const char* field, QStringList items = {}) {
        ControlState& s = c.add(QString::fromLatin1(name), kind, kPanel, QString::fromUtf8(caption));
        s.dataSet = &Fina002;
        s.field = QString::fromLatin1(field);
        s.items = std::move(items);
    };
    input("edtCostID", ControlKind::Edit, "成本编号", "CostID");
    input("edtCostName", ControlKind::Edit, "科目名称", "CostName");
    input("cbxLevel", ControlKind::Combo, "科目级次", "sLevel", {QStringLiteral("一级"), QStringLiteral("二级"), QStringLiteral("三级")});
    input("cbxOperName", ControlKind::Combo, "科目类别", "OperName",
          {QStringLiteral("人工"), QStringLiteral("材料"), QStringLiteral("机械"), QStringLiteral("周转材"), QStringLiteral("分包"),
           QStringLiteral("其它")});
    input("edtParentID", ControlKind::Edit, "上级编号", "ParentID");
    input("cbxOperLogic", ControlKind::Combo, "计算依据", "OperLogic", OperLogicChoices());
    input("edtScale", ControlKind::Edit, "费率%", "scale");
    input("edtJSGS", ControlKind::Edit, "计算公式", "JSGS");
    // the formula pick beside the formula: no list of formulas is settled yet, so it offers none
    c.add(QStringLiteral("btnPick"), ControlKind::Button, kPanel, QStringLiteral("公式")).hint = QStringLiteral("计算公式挑选");
    input("edtDefVar", ControlKind::Edit, "变量定义", "DefVar");
    input("edtSubSum", ControlKind::Edit, "中标金额", "SubSum");
    input("edtTssr", ControlKind::Edit, "图算金额", "tssr");
    input("edtCtlDiscount", ControlKind::Edit, "控制比例", "CtlDiscount");
    input("edtCtlMoney", ControlKind::Edit, "控制金额", "CtlMoney");
    input("edtSNO", ControlKind::Edit, "用户编号", "sNO");
    input("edtRepSet", ControlKind::Edit, "分类设置", "RepSet");
    input("edtXH", ControlKind::Edit, "计算顺序", "XH");
    input("cbxACType", ControlKind::Combo, "科目类型", "ACType",
          {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5"),
           QStringLiteral("6")});
}

// Every descriptor type but 99 means picking, an empty one included; it shows the OK button and
// lets a double click choose an account.
bool TfrmFinanceLogic::PickMode() const { return os::fromGbk(RunDescriptor().TheType) != QLatin1String("99"); }

// Returns the tail of a WHERE clause, starting with "and" and ending with the sort order, so no
// condition can be appended after it. The brackets hold the "or" terms of tab 6 inside the company
// and project filter of TabSql; without them "and" binds tighter than "or", and the listed
// accounts of other projects would come in too. On tab 6 those accounts appear whatever their
// class or cost kind.
QString TfrmFinanceLogic::TabCondition(int tab) const {
    QString cond = QStringLiteral(" and (ACType=") + QString::number(tab);
    const QString kind = Session().CostKind;
    if (!kind.isEmpty()) cond += QStringLiteral(" and sType=") + QuotedStr(kind);
    if (tab == 6)
        cond += QStringLiteral(
            "  or costid ='006' or  costid='090' or costid = '100'  or costid = '200' or costid = '050' or costid = '500'   ");
    return cond + QStringLiteral(") order by costid");
}

QString TfrmFinanceLogic::TabSql(int tab) const {
    // The template table is read without a company or project filter; 1=1 gives the leading "and"
    // of TabCondition something to follow.
    if (TemplateMode) return TableWhereSql(QStringLiteral("Fina002def"), QStringLiteral(" where  1=1 ") + TabCondition(tab));
    return TableWhereSql(QStringLiteral("Fina002"), QStringLiteral(" where ComID=") + QuotedStr(GetComID()) +
                                                        QStringLiteral(" and ProjID=") + QuotedStr(GetProjID()) + QLatin1Char(' ') +
                                                        TabCondition(tab));
}

void TfrmFinanceLogic::TabChanging(int tab) {
    if (Fina002.active()) {
        // Posting first turns a half-typed row into a counted change, so the test below sees it.
        if (editing(Fina002)) Fina002.post();
        if (Fina002.changeCount() > 0) {
            WarnMsgTo(QStringLiteral("请先保存数据！"));
            // The code relies on Abort not returning; otherwise LoadTab would replace the unsaved
            // rows.
            Abort();
        }
    }
    LoadTab(tab);
}

void TfrmFinanceLogic::LoadTab(int tab) {
    ActiveTab = tab;
    OpenSql(Fina002, TabSql(tab));
    Fina002.first();
    if (TreeChanged) TreeChanged();
}

void TfrmFinanceLogic::FormCreate() {
    Connect(*this, Fina002, "RODSBase", "DSP_FinanceLogic");
    TfrmAncestorEX::FormCreate();
    const core::TGVar& g = Session();
    // Only these users may switch to the templates: the level must be 10 or more, the same limit
    // btnMBClick tests again.
    const bool templates = CanEdit && g.UserDataLevel > 9;
    Controls.setVisible(QStringLiteral("btnMB"), templates);
    Controls.setVisible(QStringLiteral("chkmb"), templates);
    Controls.setVisible(QStringLiteral("btnOK"), PickMode());
    if (!g.ACType.isEmpty()) {
        // A class given by the session fixes the tab and hides the others. toInt gives 0 for text
        // that is no number, which is the first tab.
        ActiveTab = g.ACType.toInt();
        TabsVisible = false;
    }
    Fina002.beforePost = [this](ClientDataSet& ds) { BeforePost(ds); };
    OpenSql(Fina002, TableWhereSql(QStringLiteral("Fina002"), QStringLiteral(" where ComID=") + QuotedStr(GetComID()) +
                                                                  QStringLiteral(" and ProjID=") + QuotedStr(GetProjID()) +
                                                                  QStringLiteral(" and ACType=") + QString::number(ActiveTab) +
                                                                  QStringLiteral(" order by costid")));
    // the tab set moved to the session's class loads it with the class's condition
    if (!g.ACType.isEmpty() || !g.CostKind.isEmpty()) LoadTab(ActiveTab);
    Controls.setVisible(QStringLiteral("BtnDownLoad"), g.IsSingleProj);
    Controls.setVisible(QStringLiteral("ToolBarCell"), true);
    for (const char* name : {"ToolBtnAddChild", "btnAddChild", "NAddChild"}) Controls.setEnabled(QString::fromLatin1(name), CanAdd);
}

// Run from DataSetAfterOpen, so the handlers are set again each time rows are loaded. A field
// missing from the result is passed over.
void TfrmFinanceLogic::installFieldRules() {
    if (Field* ratio = Fina002.findField(QStringLiteral("CtlDiscount"))) {
        ratio->onValidate = [this](Field& f) {
            const double bid = Fina002.fieldByName(QStringLiteral("SubSum")).asFloat();
            // A ratio of 80 on a bid of 1000 gives a control amount of 800. With either at zero
            // the amount already there stays. BeforePost repeats the sum, because a later change
            // of the bid does not come through this handler.
            if (bid != 0 && f.asFloat() != 0) Fina002.fieldByName(QStringLiteral("CtlMoney")).setAsFloat(f.asFloat() * bid / 100);
        };
    }
    if (Field* rate = Fina002.findField(QStringLiteral("scale"))) {
        rate->onValidate = [this](Field& f) {
            const QString head = Fina002.fieldByName(QStringLiteral("CostID")).asString().left(3);
            Field& formula = Fina002.fieldByName(QStringLiteral("JSGS"));
            // Accounts under 006 and 090 get no automatic formula, and an existing formula is left
            // alone even if the rate changes.
            if (head == QLatin1String("006") || head == QLatin1String("090") || !formula.asString().isEmpty()) return;
            // The rate is written at least five characters wide with two decimals: 3.5 gives
            // rgf*03.50/100.
            formula.setAsString(QStringLiteral("rgf*") + QStringLiteral("%1").arg(f.asFloat(), 5, 'f', 2, QLatin1Char('0')) +
                                QStringLiteral("/100"));
        };
    }
    if (Field* name = Fina002.findField(QStringLiteral("CostName"))) {
        name->onValidate = [this](Field& f) {
            if (!Fina002.fieldByName(QStringLiteral("JSGS")).asString().isEmpty()) return;
            Field& var = Fina002.fieldByName(QStringLiteral("DefVar"));
            var.setAsString(core::SetPinyinField(f.asString(), var.asString()));
        };
    }
}

void TfrmFinanceLogic::DataSetAfterOpen(ClientDataSet& ds) {
    installFieldRules();
    double bid = 0, drawn = 0;
    const Field* code = ds.findField(QStringLiteral("CostID"));
    const Field* sub = ds.findField(QStringLiteral("SubSum"));
    const Field* drawing = ds.findField(QStringLiteral("tssr"));
    if (code && sub && drawing)
        for (int r = 0; r < ds.rowsShown(); ++r) {
            if (!totalAccount(ds.textAt(r, code->index()))) continue;
            bid += ds.valueAt(r, sub->index()).toDouble();
            drawn += ds.valueAt(r, drawing->index()).toDouble();
        }
    // The footers: the amounts of the accounts the tree shows, each counted once. An account's amount
    // already holds those of the accounts below it, so only the accounts under no shown account count
    // (summing every account below level 1 counted a third-level account with its second-level one).
    FooterBid = FooterDrawn = FooterControl = 0;
    const Field* parent = ds.findField(QStringLiteral("ParentID"));
    const Field* control = ds.findField(QStringLiteral("CtlMoney"));
    if (code && parent && sub && drawing && control) {
        // Collecting the codes in a pass of its own makes the result independent of row order.
        // With 001 at 100 and its child 001002 at 60, the child is skipped and the footer shows
        // 100. A child whose parent is not loaded counts itself, so its amount is not lost on a
        // filtered tab.
        QSet<QString> shown;
        for (int r = 0; r < ds.rowsShown(); ++r) shown.insert(ds.textAt(r, code->index()).trimmed());
        for (int r = 0; r < ds.rowsShown(); ++r) {
            if (shown.contains(ds.textAt(r, parent->index()).trimmed())) continue;
            FooterBid += ds.valueAt(r, sub->index()).toDouble();
            FooterDrawn += ds.valueAt(r, drawing->index()).toDouble();
            FooterControl += ds.valueAt(r, control->index()).toDouble();
        }
    }
    Controls.setCaption(QStringLiteral("lblFooter"), QStringLiteral("中标金额 %1    图算金额 %2    控制金额 %3")
                                                         .arg(FooterBid, 0, 'f', 2)
                                                         .arg(FooterDrawn, 0, 'f', 2)
                                                         .arg(FooterControl, 0, 'f', 2));
    BidTotal = QString::number(bid, 'f', 2);
    DrawTotal = QString::number(drawn, 'f', 2);
    Controls.setText(QStringLiteral("edtBidTotal"), BidTotal);
    Controls.setText(QStringLiteral("edtDrawTotal"), DrawTotal);
}

void TfrmFinanceLogic::DataSetBeforeEdit(ClientDataSet& ds) {
    // Audited rows stay open to users of level 10 and above.
    if (Session().UserDataLevel <= 9 && ds.fieldByName(QStringLiteral("IsAudi")).asBoolean()) {
        WarnMessageBox(QStringLiteral("不允许修改已经审核数据!"));
        Abort();
    }
    if (!CanEdit) TfrmAncestorEX::DataSetBeforeEdit(ds);
}

void TfrmFinanceLogic::DataSetBeforeDelete(ClientDataSet& ds) {
    // Unlike editing, deleting a system or audited row is refused at every user level.
    if (ds.fieldByName(QStringLiteral("IsSys")).asBoolean()) {
        WarnMessageBox(QStringLiteral("不允许删除系统设定的成本科目!"));
        Abort();
    }
    if (ds.fieldByName(QStringLiteral("IsAudi")).asBoolean()) {
        WarnMessageBox(QStringLiteral("不允许删除已经审核数据!"));
        Abort();
    }
    TfrmAncestorEX::DataSetBeforeDelete(ds);
}

// Checks and completes the record in a fixed order, later steps using what earlier ones wrote. The
// level checks come before the numbering, so a record with a wrong tree level, or a user whose
// level is too low, draws no number from the server.
void TfrmFinanceLogic::BeforePost(ClientDataSet& ds) {
    const core::TGVar& g = Session();
    Field& code = ds.fieldByName(QStringLiteral("CostID"));
    Field& parent = ds.fieldByName(QStringLiteral("ParentID"));
    // 1. the level of the node on the first tab
    if (ActiveTab == 0) {
        // a code still to be numbered (step 7) is checked at the length the numbering gives it
        const QString typed = code.asString();
        // An empty or 0 code under parent 001 is taken as 3 + 3 = 6 characters, the length a
        // three-digit serial will give it.
        const int length = typed.isEmpty() || typed == QLatin1String("0") ? parent.asString().length() + kCodeWidth : typed.length();
        const QString error = AccountLevelError(Tree.DepthOf(parent.asString()), ds.fieldByName(QStringLiteral("sLevel")).asString(),
                                                length);
        if (!error.isEmpty()) {
            WarnMsgTo(error);
            Abort();
        }
    }
    // 2.
    Controls.setVisible(kPanel, true);
    // Level 9 may post ordinary rows, while DataSetBeforeEdit and btnMBClick ask for 10 on audited
    // rows and templates.
    if (g.UserDataLevel < 9) {
        WarnMessageBox(QStringLiteral("用户等级不够，不允许修改数据，请向公司申请!"));
        Abort();
    }
    // 3.
    FillComProjFields(ds);
    StampRecord(ds);
    // 4.
    Field& proj = ds.fieldByName(QStringLiteral("ProjID"));
    // Template rows belong to a fixed company and project, written after FillComProjFields so that
    // these values stand. Otherwise this step writes the project at insert only.
    if (TemplateMode) {
        ds.fieldByName(QStringLiteral("ComID")).setAsString(QStringLiteral("00"));
        proj.setAsString(QStringLiteral("00001G"));
    } else if (ds.state() == DataSetState::Insert) {
        proj.setAsString(core::ProjectPrefix(GetProjID()));
    }
    // 6. (before the budget expense takes the control amount, so that it takes the new one)
    const double bid = ds.fieldByName(QStringLiteral("SubSum")).asFloat();
    const double ratio = ds.fieldByName(QStringLiteral("CtlDiscount")).asFloat();
    // A bid of 2000 with ratio 90 gives 1800, which BudPayMoney then copies.
    if (bid != 0 && ratio != 0) ds.fieldByName(QStringLiteral("CtlMoney")).setAsFloat(bid * ratio / 100);
    // 5.
    Field& no = ds.fieldByName(QStringLiteral("sNO"));
    if (no.asString().isEmpty()) no.setAsString(code.asString());
    ds.fieldByName(QStringLiteral("BudGetMoney")).setAsFloat(bid);
    ds.fieldByName(QStringLiteral("BudPayMoney")).setAsFloat(ds.fieldByName(QStringLiteral("CtlMoney")).asFloat());
    Field& mach = ds.fieldByName(QStringLiteral("MachID"));
    // An existing MachID is kept, so the identifier does not change on later edits.
    if (mach.asString().isEmpty()) mach.setAsString(Env.newGuid());
    // TabCondition filters by sType, so it has to follow the chosen OperName.
    ds.fieldByName(QStringLiteral("sType")).setAsString(ds.fieldByName(QStringLiteral("OperName")).asString());
    Field& cls = ds.fieldByName(QStringLiteral("ACType"));
    // Only an empty class is filled from the tab: tab 6 also lists accounts of other classes, such
    // as 006, and they keep theirs. A session class overrides both.
    if (cls.isNull() || cls.asString().isEmpty()) cls.setAsInteger(ActiveTab);
    if (!g.ACType.isEmpty()) cls.setAsInteger(g.ACType.toInt());
    // 7. numbering
    if (!TemplateMode)
        code.setAsString(CodedTree::NumberedCode(code.asString(), parent.asString(), [&] {
            return Ctx().Server().nextNumber(AccountNumberingType(g.ComID, g.GetProjID(), parent.asString()), 3);
        }));
    // 8.
    RequireFieldAs(code, QStringLiteral("科目编号"), QStringLiteral("edtCostID"));
    // An unchanged code is not looked up, since its own stored row would count as a duplicate. A
    // changed code must find no row that has it in the same company and project.
    if (!TemplateMode && !core::IsFieldUnchanged(code)) {
        const QString sql = QStringLiteral("select count(*) from Fina002 where CostID=") + QuotedStr(code.asString()) +
                            QStringLiteral(" and ComID=") + QuotedStr(GetComID()) + QStringLiteral(" and ProjID=") +
                            QuotedStr(core::ProjectPrefix(GetProjID()));
        if (Ctx().Server().lookupCount(sql) >= 1) {
            WarnMessageBox(QStringLiteral("定义的成本科目重复,请检查!"));
            if (FocusControl) FocusControl(QStringLiteral("edtCostID"));
            Abort();
        }
    }
    RequireFieldAs(ds.fieldByName(QStringLiteral("CostName")), QStringLiteral("科目名称"), QStringLiteral("edtCostName"));
    RequireFieldAs(ds.fieldByName(QStringLiteral("sLevel")), QStringLiteral("科目级次"), QStringLiteral("cbxLevel"));
    // 9.
    ds.fieldByName(QStringLiteral("sLayer")).setAsString(parent.asString() + code.asString());
    Field& expense = ds.fieldByName(QStringLiteral("hbzckm"));
    if (expense.asString().isEmpty()) expense.setAsString(parent.asString());
    CheckCodePrefix(code, parent, QStringLiteral("edtCostID"));
}

// Starts a new row either beside the current one or below a given parent. Beside takes level,
// parent and kind from the current row; below takes the given parent and works the level out from
// the tree.
void TfrmFinanceLogic::insertRecord(const QString& parent, bool child) {
    Controls.setVisible(kPanel, true);
    // Read before the insert, because afterwards the current row is the new one.
    const QString level = core::CurrentFieldText(Fina002, QStringLiteral("sLevel"));
    const QString parentId = core::CurrentFieldText(Fina002, QStringLiteral("ParentID"));
    const QString kind = core::CurrentFieldText(Fina002, QStringLiteral("OperName"));
    TfrmAncestorEX::BtnInsertClick();
    Fina002.fieldByName(QStringLiteral("sLevel")).setAsString(level);
    Fina002.fieldByName(QStringLiteral("ParentID")).setAsString(child ? parent : parentId);
    Fina002.fieldByName(QStringLiteral("OperName")).setAsString(kind);
    // A starting text to complete: parent 001 gives 00100, and on the first tab BeforePost refuses
    // it until it has six characters.
    Fina002.fieldByName(QStringLiteral("CostID")).setAsString((child ? parent : parentId) + QStringLiteral("00"));
    // a child takes the level of its place in the tree
    if (child) Fina002.fieldByName(QStringLiteral("sLevel")).setAsString(AccountLevelCaption(Tree.DepthOf(parent)));
    if (FocusControl) FocusControl(QStringLiteral("edtCostID"));
    if (TreeChanged) TreeChanged();
}

void TfrmFinanceLogic::BtnInsertClick() { insertRecord(QString(), false); }

void TfrmFinanceLogic::ToolBtnAddChildClick() {
    // The post comes first because BeforePost may number the code, and the code remembered as
    // parent must be the final one.
    if (Fina002.active() && editing(Fina002)) Fina002.post();
    const QString parent = Tree.RememberCurrentAsParent();
    if (parent.isEmpty()) return;
    insertRecord(parent, true);
    Controls.setEnabled(QStringLiteral("ToolBtnAddChildEx"), CanAdd);
}

void TfrmFinanceLogic::ToolBtnAddChildExClick() {
    // Works from the remembered parent rather than the current row, which may by now be the child
    // added last; taking the current row would then go one level deeper each time.
    if (!Tree.CanContinue()) return;
    if (Fina002.active() && editing(Fina002)) Fina002.post();
    insertRecord(Tree.RememberedParent(), true);
}

void TfrmFinanceLogic::BtnEditClick() {
    Controls.setVisible(kPanel, true);
    // A system account keeps its code: the code box is locked and the cursor goes to the name
    // instead.
    const bool sys = core::CurrentFieldText(Fina002, QStringLiteral("IsSys")) == QLatin1String("True") ||
                     (Fina002.active() && !Fina002.isEmpty() && Fina002.fieldByName(QStringLiteral("IsSys")).asBoolean());
    Controls.setEnabled(QStringLiteral("edtCostID"), !sys);
    if (FocusControl) FocusControl(sys ? QStringLiteral("edtCostName") : QStringLiteral("edtCostID"));
    TfrmAncestorEX::BtnEditClick();
}

void TfrmFinanceLogic::btnAudiClick() {
    TfrmAncestorEX::btnAudiClick();
    if (!Fina002.active() || Fina002.isEmpty()) return;
    // The flag is written after the ancestor's step and is not posted here, so the row is left in
    // edit state.
    if (!editing(Fina002)) Fina002.edit();
    Fina002.fieldByName(QStringLiteral("IsAudi")).setAsBoolean(true);
}

void TfrmFinanceLogic::BtnApplyClick() {
    TfrmAncestorEX::BtnApplyClick();
    Controls.setVisible(kPanel, false);
    // Runs on the server for the current company and project once edited templates are saved; a
    // failed save or ordinary accounts skip it.
    if (TemplateMode && SaveSucceeded)
        Ctx().Server().exec(QStringLiteral(" exec InitProj ") + QuotedStr(GetComID()) + QLatin1Char(',') + QuotedStr(GetProjID()) +
                            QStringLiteral(",'',9999"));
}

void TfrmFinanceLogic::BtnROpenClick() {
    TfrmAncestorEX::BtnROpenClick();
    if (Fina002.active()) Store().SetFinanceData(Fina002.data());
    if (TreeChanged) TreeChanged();
}

void TfrmFinanceLogic::btnMBClick() {
    if (Session().UserDataLevel < 10) {
        WarnMessageBox(QStringLiteral("用户等级不够，不允许修改数据，请向公司申请!"));
        Abort();
    }
    Fina002.close();
    // Must be set before LoadTab, because TabSql then reads Fina002def instead of the project's
    // own accounts.
    TemplateMode = true;
    Controls.setChecked(QStringLiteral("chkmb"), true);
    LoadTab(ActiveTab);
}

QString TfrmFinanceLogic::SyncSql() const {
    return QStringLiteral("exec SyncFina002 ") + QuotedStr(GetComID()) + QLatin1Char(',') + QuotedStr(GetProjID()) + QLatin1Char(',') +
           QuotedStr(Session().GetProjPrefix());
}

void TfrmFinanceLogic::BtnDownLoadClick() {
    Ctx().Server().exec(SyncSql());
    // The procedure works on the server, so the tab is read again to show its result.
    LoadTab(ActiveTab);
}

bool TfrmFinanceLogic::CurrentIsLeaf() const {
    if (!Fina002.active() || Fina002.isEmpty()) return false;
    return !Tree.HasChildren(Fina002.fieldByName(QStringLiteral("CostID")).asString());
}

void TfrmFinanceLogic::btnOKClick() {
    // Only accounts without children can be picked; OK or a double click on a group does nothing.
    // Whether it has children is judged by the loaded rows.
    if (!CurrentIsLeaf()) return;
    ModalResult = 1;
    if (CloseWindow) CloseWindow();
}

void TfrmFinanceLogic::TreeDblClick() {
    if (PickMode()) btnOKClick();
}

}  // namespace veltrane::costcontrol
