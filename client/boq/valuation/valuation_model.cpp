/*
 * Runs the window in which a project's budget is imported, edited, audited, saved and carried
 * over. Five client datasets, one per page, are wired with edit and post rules in FormCreate, then
 * filled by one batched server request whose tables follow from the budget type. Edits gather in
 * each dataset's change log until BtnApplyClick sends them table by table, materials in batches,
 * while full deletion, audit withdrawal, merging and carry-over act directly on the server. Page,
 * Family and Mode are the shared state that decides which table, condition and steps a click uses.
 * The tree view works on the same bills, quotas and materials datasets as the grids.
 */
#include "veltrane/boq/valuation.h"
#include "veltrane/boq/imports.h"
#include "veltrane/framework/server/server.h"

#include "veltrane/core/helpers/clock.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/helpers/progress.h"
#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"
#include "veltrane/dataset/packet.h"
#include "veltrane/os/gbk.h"
#include "veltrane/script/script.h"
#include "veltrane/services/services.h"

#include <QCoreApplication>
#include <QThread>

using namespace Qt::StringLiterals;

namespace veltrane::boq {

using core::QuotedStr;
using dataset::DataSetState;
using dataset::Field;
using framework::ControlKind;
using framework::ControlSet;
using framework::ControlState;

namespace {

// Indexed by page number, in step with kGrids and with the dataset array in the constructor. A
// page moved in one of them has to move in all three.
const char* const kPageCaptions[] = {"清单工程量与计价表", "控制工程量与计价表(收方基准)", "材料用量计价表", "措施取费/基本费用、固定费用",
                                     "规费.其它项目.税金/工程总价"};
// The numbers in the control names don't follow the page order: the fourth page uses DBGridEhEx5
// and the fifth DBGridEhEx4. Go through GridOfPage rather than building a name from the page
// number.
const char* const kGrids[] = {"DBGridEhEx1", "DBGridEhEx2", "DBGridEhEx3", "DBGridEhEx5", "DBGridEhEx4"};

bool pendingIn(ClientDataSet& ds) {
    if (!ds.active()) return false;
    // A row still being edited or inserted counts as pending, although it may not be in the change
    // log yet.
    if (ds.state() == DataSetState::Edit || ds.state() == DataSetState::Insert) return true;
    return ds.changeCount() > 0;
}

}  // namespace

// ================================================================================================
// hooks

ValuationHooks ValuationHooks::coreDefaults() {
    ValuationHooks h;
    AddImportDefaults(h);
    // Reads the script at the moment of the call, not when the hooks are built, so a changed
    // GetCostID.pas is picked up by the next run without a restart.
    h.readCostScript = [] { return script::readScriptFile(core::AppPath() + QStringLiteral("GetCostID.pas")); };
    h.pause = [](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); };
    // The core's progress window shows the save's gauge from its first step until it is hidden.
    auto shown = std::make_shared<bool>(false);
    // The flag is held through a shared pointer because copying a std::function copies its
    // captures; with a plain bool each copy of the hook would keep its own idea of whether the
    // window is up.
    h.gauge = [shown](bool visible, int position, int maximum, const QString& text) {
        core::ProgressModel& p = core::Progress();
        if (!visible) {
            // Ends the progress only when this hook began it, so hiding twice, or hiding without
            // having shown, does not close progress begun elsewhere.
            if (*shown) core::EndProgress();
            *shown = false;
            return;
        }
        if (!*shown) {
            core::BeginProgress();
            *shown = true;
        }
        // A negative position leaves the bar where it is, which lets callers pass -1 to change
        // only the title. The maximum is raised to at least 1, so an empty budget does not give a
        // zero range.
        if (position >= 0) p.setGauge(position, std::max(maximum, 1));
        if (!text.isEmpty()) p.setTitle(text);
        // The save keeps the thread busy, so events are processed here to let the window repaint
        // between steps.
        QCoreApplication::processEvents();
    };
    return h;
}

// Returns no value when the window cannot be opened or is not confirmed, and an empty list when it
// is confirmed with nothing usable chosen. Each row holds id, name, type and unit in that order,
// the order in which PickMaterial reads its rows.
std::optional<std::vector<QStringList>> PickCatalogueMaterials(framework::PickWindows& windows) {
    const QString cls = QStringLiteral("TFrmMaterialInfo");
    framework::PickWindow* w = windows.Open(cls);
    if (!w) return std::nullopt;
    // Frees the window on each way out, including a cancelled dialog or an exception. The nodes
    // and the dataset belong to the window, so they have to be read before this guard runs.
    struct Free {
        framework::PickWindows& ws;
        const QString& cls;
        ~Free() { ws.Free(cls); }
    } free{windows, cls};
    w->SetValue(QStringLiteral("TreeVisible"), true);
    w->SetValue(QStringLiteral("GridVisible"), false);
    w->SetValue(QStringLiteral("Library"), QStringLiteral("系统库"));
    if (w->ShowModal() != framework::kPickOk) return std::nullopt;
    std::vector<QStringList> out;
    ClientDataSet* list = w->DataSet();
    // Goes through the tree depth first, a node before its children. It is a std::function so that
    // the lambda can call itself by name.
    std::function<void(const std::vector<framework::PickNode>&)> walk = [&](const std::vector<framework::PickNode>& nodes) {
        for (const framework::PickNode& n : nodes) {
            // A node is taken only if its image index is 1 and its text 2 is found as a
            // MaterialID. The locate also moves the list to the record from which the four fields
            // are then read. Children are visited whether or not the node itself was taken.
            if (n.imageIndex == 1 && list && list->active() && list->locate(QStringLiteral("MaterialID"), n.text(2))) {
                QStringList row;
                for (const char* f : {"MaterialID", "sname", "theType", "theUnit"}) {
                    Field* field = list->findField(QString::fromLatin1(f));
                    // A missing field adds an empty string, so that a row keeps four entries and
                    // the later positions do not shift.
                    row << (field ? field->asString() : QString());
                }
                out.push_back(row);
            }
            walk(n.children);
        }
    };
    walk(w->Nodes());
    return out;
}

// ================================================================================================
// layout

ValuationImportModel::ValuationImportModel(const framework::AncestorEnvironment& env) : framework::TfrmAncestorEX(env) {
    using K = ControlKind;
    Caption = u"导入宏业清单计价"_s;
    FormName = QStringLiteral("FrmDRHYQDJJ");
    Hooks = ValuationHooks::coreDefaults();
    KeyFieldName = QStringLiteral("SubProjID");
    // The array order is the page order: the index picks the dataset name, the provider, the grid
    // and the caption.
    ClientDataSet* sets[] = {&Bills, &Quotas, &Materials, &Measures, &Fees};
    const char* names[] = {"Base130", "Base131", "Base133", "Base101", "Base100"};
    for (int i = 0; i < 5; ++i) {
        sets[i]->setName(QString::fromLatin1(names[i]));
        sets[i]->setProviderName(ProviderOf(i));
        DataSources.push_back(sets[i]);
    }
    // calculated: the row's position, and the material's amount difference
    for (ClientDataSet* ds : sets) {
        ds->addCalculatedField(QStringLiteral("RecNO"), dataset::DataType::Integer);
        // One handler serves all five sets. It looks the fields up by name, so on sets without
        // jecz only the row number is computed.
        ds->onCalcFields = [](ClientDataSet& d) {
            // The absolute value keeps the displayed number from being negative when recNo() is.
            d.fieldByName(QStringLiteral("RecNO")).setAsInteger(std::abs(d.recNo()));
            if (Field* jecz = d.findField(QStringLiteral("jecz"))) {
                Field* ysl = d.findField(QStringLiteral("ysl"));
                Field* ysj = d.findField(QStringLiteral("ysj"));
                Field* yse = d.findField(QStringLiteral("yse"));
                // Quantity times price less the amount: with ysl 10, ysj 5 and yse 48 the result
                // is 10 * 5 - 48 = 2. If one of the three fields is absent, jecz is not set.
                if (ysl && ysj && yse) jecz->setAsFloat(ysl->asFloat() * ysj->asFloat() - yse->asFloat());
            }
        };
    }
    // Only the materials get this field. The handler above was attached earlier, but finds the
    // field by name when it runs, so the order does no harm.
    Materials.addCalculatedField(QStringLiteral("jecz"), dataset::DataType::Float);
    // All three start on the bills. PageChanged later moves DSMaster and NavDataSet to the page
    // shown and leaves MainDataSet here.
    DSMaster = NavDataSet = MainDataSet = &Bills;

    ControlSet& c = Controls;
    c.setVisible(QStringLiteral("ToolBarOpration"), false);
    c.add(QStringLiteral("pnlTop"), K::Panel, QString());
    c.add(QStringLiteral("lblTitle"), K::Label, QStringLiteral("pnlTop"), u"导入预算数据（XML Excel）"_s);
    // This box is read at the time of use, by postContext for each post and by the edit rules, so
    // toggling it takes effect without reopening the datasets.
    ControlState& calc = c.add(QStringLiteral("chkjsms"), K::Check, QStringLiteral("pnlTop"), u"自动计算人材机综"_s);
    calc.checked = true;
    for (int i = 0; i < 5; ++i) {
        ControlState& g = c.add(QString::fromLatin1(kGrids[i]), K::Grid, QStringLiteral("AdvOfficePager1"),
                                QString::fromUtf8(kPageCaptions[i]));
        g.dataSet = sets[i];
    }
    c.add(QStringLiteral("pnlQuery"), K::Panel, QString());
    const QString q = QStringLiteral("pnlQuery");
    c.add(QStringLiteral("EasyID"), K::Combo, q, u"编号名称"_s);
    c.add(QStringLiteral("edt2"), K::Combo, q, u"规格型号"_s);
    c.add(QStringLiteral("cbbdw"), K::Combo, q, u"单位"_s);
    c.add(QStringLiteral("chkbhxj"), K::Check, q, u"包含下级"_s).checked = true;
    c.add(QStringLiteral("ChkBCS"), K::Check, q, u"查询措施项目"_s);
    c.add(QStringLiteral("ChkBSub"), K::Check, q, u"查询分部分项项目"_s);
    c.add(QStringLiteral("ChkBG"), K::Check, q, u"查询变更项目"_s);
    c.add(QStringLiteral("chkfphb"), K::Check, q, u"非配合比"_s).visible = false;
    c.add(QStringLiteral("BtnClearQryInfo"), K::Button, q, u"清空(&G)"_s).onClick = [this] { BtnClearQryInfoClick(); };
    c.add(QStringLiteral("Btnbtn1"), K::Button, q, u"查询(&F)"_s).onClick = [this] { Btnbtn1Click(); };
    ControlState& rb1 = c.add(QStringLiteral("RBQDJJ"), K::Check, q, u"清单计价模式"_s);
    rb1.checked = true;
    // The two pricing boxes are check controls kept opposite by their handlers: each sets Mode
    // from its own state and then sets the other box from Mode. Clearing this one therefore
    // selects EnterpriseQuota, and one of the two is ticked after each click.
    rb1.onClick = [this] {
        Mode = Controls.checked(QStringLiteral("RBQDJJ")) ? PricingMode::Bills : PricingMode::EnterpriseQuota;
        Controls.setChecked(QStringLiteral("RBYSDE"), Mode == PricingMode::EnterpriseQuota);
    };
    c.add(QStringLiteral("RBYSDE"), K::Check, q, u"二次（企业定额）预算模式"_s).onClick = [this] {
        Mode = Controls.checked(QStringLiteral("RBYSDE")) ? PricingMode::EnterpriseQuota : PricingMode::Bills;
        Controls.setChecked(QStringLiteral("RBQDJJ"), Mode == PricingMode::Bills);
    };
    c.add(QStringLiteral("Btnyss"), K::Button, q, u"预算树"_s).onClick = [this] { BtnyssClick(); };
    c.add(QStringLiteral("CheckBox2"), K::Check, q, u"全部展开树"_s).visible = false;
    c.add(QStringLiteral("AdvPopupMenuOper"), K::Menu, QString());
    const QString tm = QStringLiteral("AdvPopupMenuOper");
    c.add(QStringLiteral("Nqd"), K::MenuItem, tm, u"增加清单"_s).onClick = [this] { NqdClick(); };
    c.add(QStringLiteral("Nde"), K::MenuItem, tm, u"增加定额"_s).onClick = [this] { NdeClick(); };
    c.add(QStringLiteral("NDel"), K::MenuItem, tm, u"删除项次"_s).onClick = [this] { NDelClick(); };
    c.add(QStringLiteral("NAddChild"), K::MenuItem, tm, u"增加下级"_s).onClick = [this] { ToolBtnAddChildClick(); };
    c.add(QStringLiteral("NAddMaterial"), K::MenuItem, tm, u"增加材料"_s);
    // Read as text when the materials are saved; it sets how many changes go into one apply.
    c.add(QStringLiteral("edtscsl"), K::Edit, q, u"分段保存记录数"_s).text = QStringLiteral("500");
    c.add(QStringLiteral("lblNote"), K::Label, q, u"首次打开仅显示500条，可点查询全部显示"_s);
    c.add(QStringLiteral("lbl2"), K::Label, q, QString());
    // The argument is the value written to iType in each row of the page: 0 here, 2 and 1 for the
    // next two boxes, whose tags below carry the same numbers.
    c.add(QStringLiteral("CheckBox3"), K::Check, q, u"全自营"_s).onClick = [this] { CheckBox3Click(0); };
    c.add(QStringLiteral("CheckBox4"), K::Check, q, u"全双包"_s).onClick = [this] { CheckBox3Click(2); };
    c.add(QStringLiteral("CheckBox5"), K::Check, q, u"全专包"_s).onClick = [this] { CheckBox3Click(1); };
    c["CheckBox4"].tag = 2;
    c["CheckBox5"].tag = 1;
    // the query bar in three short rows under the pages, so that the grids keep the window's height
    c[q].rows = {{u"EasyID"_s, u"edt2"_s, u"cbbdw"_s, u"chkbhxj"_s, u"Btnbtn1"_s, u"BtnClearQryInfo"_s},
                 {u"ChkBCS"_s, u"ChkBSub"_s, u"ChkBG"_s, u"chkfphb"_s, u"RBQDJJ"_s, u"RBYSDE"_s, u"Btnyss"_s, u"CheckBox2"_s},
                 {u"edtscsl"_s, u"lblNote"_s, u"lbl2"_s, u"CheckBox3"_s, u"CheckBox4"_s, u"CheckBox5"_s, u"btnImport"_s, u"btnOper"_s}};

    // the import and operation menus
    c.add(QStringLiteral("btnImport"), K::Button, q, u"导入预算"_s);
    c.add(QStringLiteral("btnOper"), K::Button, q, u"操作"_s);
    c.add(QStringLiteral("AdvPMDRSJ"), K::Menu, QString());
    c.add(QStringLiteral("N2015"), K::MenuItem, QStringLiteral("AdvPMDRSJ"), u"导入宏业清单计价2015"_s).visible = false;
    c.add(QStringLiteral("N2013"), K::MenuItem, QStringLiteral("AdvPMDRSJ"), u"导入宏业清单计价2013"_s).visible = false;
    c.add(QStringLiteral("NQS"), K::MenuItem, QStringLiteral("AdvPMDRSJ"), u"导入青山清单计价"_s).visible = false;
    c.add(QStringLiteral("NExcel"), K::MenuItem, QStringLiteral("AdvPMDRSJ"), u"导入Excel(分别导入)"_s).enabled = false;
    c.add(QStringLiteral("NXML"), K::MenuItem, QStringLiteral("AdvPMDRSJ"), u"导入宏业XML"_s).enabled = false;
    c.add(QStringLiteral("NExcelStd"), K::MenuItem, QStringLiteral("AdvPMDRSJ"), u"导入Excel（标准格式）"_s).visible = false;
    c.add(QStringLiteral("NTemplate"), K::MenuItem, QStringLiteral("AdvPMDRSJ"), u"标准格式模板文件mb.xls"_s).visible = false;
    c.add(QStringLiteral("advMenuOper"), K::Menu, QString());
    const QString m = QStringLiteral("advMenuOper");
    c.add(QStringLiteral("BtnReSetCost"), K::MenuItem, m, u"预设科目"_s).onClick = [this] { BtnReSetCostClick(); };
    c.add(QStringLiteral("BitBtn1"), K::MenuItem, m, u"结转清单"_s).onClick = [this] { BitBtn1Click(); };
    c.add(QStringLiteral("BitBtn2"), K::MenuItem, m, u"结转材料"_s).onClick = [this] { BitBtn2Click(); };
    c.add(QStringLiteral("Btnclb"), K::MenuItem, m, u"结转到各科目"_s).onClick = [this] { BtnclbClick(); };
    c.add(QStringLiteral("btnCheck"), K::MenuItem, m, u"材料检查"_s).onClick = [this] { btnCheckClick(); };
    c.add(QStringLiteral("btnhbcl"), K::MenuItem, m, u"合并材料"_s).onClick = [this] { btnhbclClick(); };
    c.add(QStringLiteral("NOperTemplate"), K::MenuItem, m, u"标准格式模板文件mb.xls"_s).visible = false;

    // the ancestor's buttons with this window's meaning
    ControlState& del = c.add(QStringLiteral("btnAddChild"), K::Button, QStringLiteral("PnlBotton"), u"删除"_s);
    del.hint = u"删除当前行"_s;
    del.onClick = [this] { btnAddChildClick(); };
    // Both add buttons call the same handler, which picks the table from the current page and not
    // from the button pressed.
    c.add(QStringLiteral("btnAddQD"), K::Button, QStringLiteral("PnlBotton"), u"增加清单"_s).onClick = [this] { BtnInsertClick(); };
    c.add(QStringLiteral("btnAddDE"), K::Button, QStringLiteral("PnlBotton"), u"增加定额"_s).onClick = [this] { BtnInsertClick(); };
    for (const char* name :
         {"BtnDel", "btnUnApply", "btnAudi", "BtnReAudi", "BtnApply", "BtnRoll", "BtnROpen", "btnPreview", "BtnExit", "BtnInsert"})
        if (ControlState* s = c.find(QString::fromLatin1(name))) s->visible = true;
    if (ControlState* s = c.find(QStringLiteral("BtnDel"))) {
        s->caption = u"全删"_s;
        s->hint = u"删除全部的数据"_s;
    }
    // The ancestor's button is reused to delete a material from the whole project. FormCreate
    // hides it, and PageChanged shows it on the materials page only.
    if (ControlState* s = c.find(QStringLiteral("btnUnApply"))) s->caption = u"删除材料"_s;
    if (ControlState* s = c.find(QStringLiteral("BtnApply"))) s->caption = u"保存(&S)"_s;
    if (ControlState* s = c.find(QStringLiteral("BtnInsert"))) s->caption = u"增加"_s;
    c["TlbtnDel"].caption = u"删除行"_s;
    c["TlbtnDel"].onClick = [this] { btnAddChildClick(); };
    c["TbtnAudi"].visible = true;
    c["BtnUpload"].visible = true;
    c["ToolBtnAddChild"].onClick = [this] { ToolBtnAddChildClick(); };
    c["ToolBtnAddChildEx"].onClick = [this] { ToolBtnAddChildExClick(); };
    c["ToolBtnAddChild"].parent = QStringLiteral("ToolBarCell");
    c["ToolBtnAddChild"].visible = true;
    c["ToolBtnAddChildEx"].parent = QStringLiteral("ToolBarCell");
    c["ToolBtnAddChildEx"].visible = true;
    // Stays off until ToolBtnAddChildClick has stored a parent code, which this button's handler
    // needs.
    c["ToolBtnAddChildEx"].enabled = false;
    Tree = std::make_unique<BudgetTreeModel>(Bills, Quotas, Materials);
    // Comes last, when the import menu entries that were given no handler above already exist.
    InstallImportEntries(*this);
}

ValuationImportModel::~ValuationImportModel() = default;

// Any number outside the first four pages yields the fees, so callers must pass a valid page;
// GridOfPage clamps its argument instead.
ClientDataSet& ValuationImportModel::DataSetOfPage(int page) {
    switch (page) {
        case PageBills:
            return Bills;
        case PageQuotas:
            return Quotas;
        case PageMaterials:
            return Materials;
        case PageMeasures:
            return Measures;
        default:
            return Fees;
    }
}

QString ValuationImportModel::GridOfPage(int page) const { return QString::fromLatin1(kGrids[std::clamp(page, 0, 4)]); }

QString ValuationImportModel::PageCaption(int page) const { return Controls[GridOfPage(page)].caption; }

// The project chosen by SwitchProject goes before the session's. Company and project fall back
// separately, so an empty OwnComID alone still takes the company from the session.
QString ValuationImportModel::comId() const { return OwnComID.isEmpty() ? Session().ComID : OwnComID; }
QString ValuationImportModel::projId() const { return OwnProjID.isEmpty() ? Session().GetProjID() : OwnProjID; }

// Built anew for each post, so that the row is stamped with the project, user, time and
// calculation setting of that moment. Env.now, when set, takes the place of the system clock.
PostContext ValuationImportModel::postContext() const {
    PostContext c;
    c.comId = comId();
    c.projId = projId();
    c.userName = Session().UserName;
    c.now = Env.now ? Env.now() : core::Now();
    c.newGuid = Env.newGuid;
    c.autoCalc = Controls.checked(QStringLiteral("chkjsms"));
    c.costBudget = Family.costBudget;
    return c;
}

// ================================================================================================
// creation and loading

void ValuationImportModel::wireDataSet(ClientDataSet& ds, int page) {
    // Sets the full group of handlers for one page. It may be called again on an open dataset, as
    // btnAudiClick does to put back the edit guard it removed.
    UseConnection(ds, QStringLiteral("RODSdrsj"));
    ds.beforeEdit = [this](ClientDataSet& d) { DataSetBeforeEdit(d); };
    ds.beforeDelete = [this](ClientDataSet& d) { DataSetBeforeDelete(d); };
    ds.beforeInsert = [this](ClientDataSet& d) { DataSetBeforeInsert(d); };
    ds.onReconcileError = [this](ClientDataSet& d, const dataset::ReconcileError& e) { return ReconcileError(d, e); };
    // The rules and columns are attached on each opening, since every reload passes through here.
    // The box is handed over as a function, so the rules see its current state and not the one at
    // opening.
    ds.afterOpen = [this, page](ClientDataSet& d) {
        WireEditRules(d, [this] { return Controls.checked(QStringLiteral("chkjsms")); });
        ApplyPageColumns(d, page);
    };
    switch (page) {
        case PageBills:
        case PageQuotas:
            // Bills and quotas share one post rule. The callback lets that rule demand a field and
            // name it to the user by the given caption.
            ds.beforePost = [this](ClientDataSet& d) {
                PostBillRow(d, postContext(), [this](Field& f) { RequireFieldAs(f, u"分部分项工程名称"_s); });
            };
            break;
        case PageMaterials:
            ds.beforePost = [this](ClientDataSet& d) { PostMaterialRow(d, postContext()); };
            break;
        // Measures and fees, the two remaining pages, share one rule.
        default:
            ds.beforePost = [this](ClientDataSet& d) { PostFeeRow(d, postContext()); };
            break;
    }
}

void ValuationImportModel::FormCreate() {
    // TheType has to be known before SelectTables, which derives the table family from it. The
    // descriptor's texts are GBK and are converted here.
    TheType = os::fromGbk(RunDescriptor().TheType);
    RightsObjectName = os::fromGbk(RunDescriptor().CaptionName);
    TfrmAncestorEX::FormCreate();
    if (!RightsObjectName.isEmpty()) Caption = RightsObjectName;
    // The handlers go on before SelectTables loads the rows, so that the first opening already
    // gets its edit rules and columns.
    for (int p = 0; p < 5; ++p) wireDataSet(DataSetOfPage(p), p);
    SelectTables();
    // The permission flags are read after the ancestor's FormCreate has run. Import depends on the
    // right to save, grid editing on the right to edit, and the add buttons on the right to add.
    enable(QStringLiteral("btnImport"), CanSave);
    for (int p = 0; p < 5; ++p) Controls[GridOfPage(p)].readOnly = !CanEdit;
    for (const char* b : {"btnAddChild", "btnAddQD", "btnAddDE"}) Controls.setEnabled(QString::fromLatin1(b), CanAdd);
    if (Family.variations) Controls.setChecked(QStringLiteral("ChkBG"), true);
    Controls.setVisible(QStringLiteral("btnUnApply"), false);
}

void ValuationImportModel::FormShow() {
    TfrmAncestorEX::FormShow();
    if (FocusControl) FocusControl(QStringLiteral("EasyID"));
}

// Maps the budget type to its tables, fits the grids and pricing mode to it, and then loads. A
// cost budget shows only the quotas and materials pages.
void ValuationImportModel::SelectTables() {
    Family = FamilyOfType(TheType);
    const bool cost = Family.costBudget;
    for (int p : {PageBills, PageMeasures, PageFees}) Controls.setVisible(GridOfPage(p), !cost);
    Controls.setCaption(GridOfPage(PageQuotas), cost ? QString::fromUtf8(kPageCaptions[1]) : u"定额工程量与计价表"_s);
    // For a cost budget in an IsAZ session the mode starts as EnterpriseQuota. The boxes are set
    // by hand here to match Mode, the state their click handlers would leave.
    if (cost && Session().IsAZ) {
        Mode = PricingMode::EnterpriseQuota;
        Controls.setChecked(QStringLiteral("RBYSDE"), true);
        Controls.setChecked(QStringLiteral("RBQDJJ"), false);
    }
    // Page must not stay on a grid that was hidden above, because the click handlers choose their
    // table from it.
    if (cost && Page != PageQuotas && Page != PageMaterials) Page = PageQuotas;
    loadAll();
}

// Fetches all five tables in one server call instead of five, then hands each packet to its
// dataset. The datasets keep their handlers, and rows held before are replaced.
void ValuationImportModel::loadAll() {
    const QString w = FetchCondition(Family, comId(), projId(), PeriodFilter);
    const auto items = FetchRequest(Family, w, MonthlyWindow);
    std::vector<framework::ProviderSql> batch;
    for (const auto& [provider, sql] : items) batch.push_back({provider, sql});
    const std::vector<QByteArray> packets = Ctx().Server().batch(framework::BatchService::DRSJ, batch);
    // Checked before any dataset is closed, so a short answer leaves the rows shown so far in
    // place.
    if (packets.size() < items.size()) throw core::Error(u"服务器没有返回预算数据"_s);
    // This is the order of the fetch request, with fees before measures, and not the page order.
    // Swapping the last two would put each table's rows under the other's page.
    ClientDataSet* order[] = {&Bills, &Quotas, &Materials, &Fees, &Measures};
    for (int i = 0; i < 5; ++i) {
        order[i]->close();
        // The text is kept on the dataset because refreshAll and btnUnApplyClick run it again to
        // reload the page.
        order[i]->setCommandText(items[static_cast<size_t>(i)].second);
        order[i]->setData(packets[static_cast<size_t>(i)]);
    }
}

void ValuationImportModel::refreshAll() {
    for (int p = 0; p < 5; ++p) {
        ClientDataSet& ds = DataSetOfPage(p);
        // Pages that are closed or have no stored query are passed over.
        if (ds.active() && !ds.commandText().isEmpty()) Ctx().Server().open(ds, ds.commandText(), framework::OpenMode::Retry);
    }
}

void ValuationImportModel::PageChanged(int page) {
    Page = std::clamp(page, 0, 4);
    DSMaster = NavDataSet = &DataSetOfPage(Page);
    ClientDataSet& ds = DataSetOfPage(Page);
    // A quotas or materials page holding exactly one row is read again in full; with any other
    // count the loaded rows stay. SwitchProject calls this method after its load for the same
    // reason.
    if ((Page == PageQuotas || Page == PageMaterials) && ds.active() && ds.recordCount() == 1)
        Ctx().Server().open(ds, WholePageSql(Family.table(Page), comId(), projId()), framework::OpenMode::Retry);
    Controls.setVisible(QStringLiteral("btnUnApply"), Page == PageMaterials);
}

void ValuationImportModel::cancelAll() {
    for (int p = 0; p < 5; ++p) {
        ClientDataSet& ds = DataSetOfPage(p);
        if (!ds.active()) continue;
        // The open row is cancelled first, then the change log is emptied; together they bring the
        // page back to the rows last loaded or applied.
        if (ds.state() != DataSetState::Browse) ds.cancel();
        ds.cancelUpdates();
    }
}

// Unlike IsSaved, this only looks: it does not close an open row and pays no heed to the right to
// save.
bool ValuationImportModel::anyPending() {
    for (int p = 0; p < 5; ++p)
        if (pendingIn(DataSetOfPage(p))) return true;
    return false;
}

void ValuationImportModel::SwitchProject(const QString& com, const QString& proj) {
    if (proj == projId() && com == comId()) return;
    // Also stops after the user chose to save, since AskToSave then returns false; the project is
    // switched by choosing it again.
    if (!AskToSave()) return;
    OwnComID = com;
    OwnProjID = proj;
    if (Env.beginProgress) Env.beginProgress();
    // Closes the progress display even if the load throws.
    struct End {
        const framework::AncestorEnvironment& env;
        ~End() {
            if (env.endProgress) env.endProgress();
        }
    } end{Env};
    // Must follow the assignment of OwnComID and OwnProjID, because the fetch condition is built
    // from comId() and projId().
    loadAll();
    if (Page == PageQuotas || Page == PageMaterials) PageChanged(Page);
    if (TreeShown) BtnyssClick();
}

// ================================================================================================
// the budget tree

void ValuationImportModel::BtnyssClick() {
    // The tree is built from the quotas, so without quota rows the click does nothing and the view
    // stays as it is.
    if (!Quotas.active() || Quotas.isEmpty()) return;
    TreeShown = !TreeShown;
    // The row delete buttons are off while the tree is shown, where NDelClick removes items
    // instead. Without the right to delete they are left alone, otherwise leaving the tree would
    // switch them on.
    if (CanDel)
        for (const char* b : {"BtnDel", "TlbtnDel", "btnAddChild"}) Controls.setEnabled(QString::fromLatin1(b), !TreeShown);
    Controls.setVisible(QStringLiteral("CheckBox2"), TreeShown);
    Controls.setCaption(QStringLiteral("Btnyss"), TreeShown ? u"清单表"_s : u"预算树"_s);
    if (TreeShown) {
        // The focus points into the previous tree, so it is dropped before Build makes the nodes
        // anew.
        TreeFocus = nullptr;
        if (Env.newGuid) Tree->newGuid = Env.newGuid;
        Controls.setChecked(QStringLiteral("CheckBox2"), false);
        Tree->Build();
    }
    if (TreeChanged) TreeChanged();
}

void ValuationImportModel::TreeListEdited(BudgetTreeNode* node, int column, const QString& text) {
    // Notifies the view when Edited returns and also when it throws, so that a refused entry is
    // redrawn from the model's value.
    struct Shown {
        ValuationImportModel& m;
        ~Shown() {
            if (m.TreeChanged) m.TreeChanged();
        }
    } shown{*this};
    Tree->Edited(node, column, text);
}

void ValuationImportModel::TreeListClick(BudgetTreeNode* node) {
    // The clicked node is remembered as the place where NqdClick and NdeClick add and as the node
    // NDelClick removes.
    TreeFocus = node;
    Tree->LocateNode(node);
}

void ValuationImportModel::NqdClick() {
    if (!TreeShown || !Hooks.pickBillItems) return;
    const std::optional<std::vector<QStringList>> rows = Hooks.pickBillItems();
    if (!rows || rows->empty()) return;
    // The node returned becomes the focus, so a further addition starts from the one just made.
    TreeFocus = Tree->AddBillItems(*rows, TreeFocus);
    if (TreeChanged) TreeChanged();
}

void ValuationImportModel::NdeClick() {
    if (!TreeShown || !Hooks.pickQuota) return;
    const auto picked = Hooks.pickQuota();
    if (!picked) return;
    TreeFocus = Tree->AddQuota(picked->first, picked->second, TreeFocus);
    if (TreeChanged) TreeChanged();
}

void ValuationImportModel::NDelClick() {
    if (!TreeShown || !TreeFocus) return;
    Tree->Remove(TreeFocus);
    // The removed node must not be used again, so a second delete needs a new click in the tree.
    TreeFocus = nullptr;
    if (TreeChanged) TreeChanged();
}

// ================================================================================================
// closing

bool ValuationImportModel::IsSaved() {
    // A user who may not save is not asked about changes, so the window closes at once.
    if (!CanSave) return true;
    for (int p = 0; p < 5; ++p)
        if (!DataSetOfPage(p).active()) return true;
    // Open rows on all pages are looked for before checkBrowseMode is called on any, so a
    // half-typed row is reported as unsaved without being posted.
    for (int p = 0; p < 5; ++p) {
        ClientDataSet& ds = DataSetOfPage(p);
        if (ds.state() == DataSetState::Edit || ds.state() == DataSetState::Insert) return false;
    }
    for (int p = 0; p < 5; ++p) {
        ClientDataSet& ds = DataSetOfPage(p);
        ds.checkBrowseMode();
        if (ds.changeCount() > 0) return false;
    }
    return true;
}

// Returns true when the caller may go on: nothing was pending, or the user chose to discard. After
// Yes it saves but still returns false, so the caller stays; any other answer also returns false
// and leaves the changes pending.
bool ValuationImportModel::AskToSave(bool* saved) {
    if (saved) *saved = false;
    if (IsSaved()) return true;
    const int answer = core::DllMyMsgBoxEx(Owner, 1, 1);
    if (answer == core::IDYES) {
        BtnApplyClick();
        // Tells only that a save was run. Whether it went through is in SaveSucceeded.
        if (saved) *saved = true;
        return false;
    }
    if (answer == core::IDNO) {
        cancelAll();
        return true;
    }
    return false;
}

// The window stays open after a save or a cancelled question and closes when nothing is pending or
// the changes were discarded.
framework::TFrmAncestor::CloseAction ValuationImportModel::FormClose() { return AskToSave() ? CloseAction::Free : CloseAction::None; }

// ================================================================================================
// query

void ValuationImportModel::Btnbtn1Click() {
    QueryConditionBuilder in;
    in.page = Page;
    in.comId = comId();
    in.projId = projId();
    in.includeSub = Controls.checked(QStringLiteral("chkbhxj"));
    in.text = Controls.text(QStringLiteral("EasyID"));
    in.spec = Controls.text(QStringLiteral("edt2"));
    in.unit = Controls.text(QStringLiteral("cbbdw"));
    in.measures = Controls.checked(QStringLiteral("ChkBCS"));
    in.items = Controls.checked(QStringLiteral("ChkBSub"));
    in.variations = Controls.checked(QStringLiteral("ChkBG"));
    in.nonMix = Controls.checked(QStringLiteral("chkfphb"));
    // Keeps a history in the drop-down lists: a new trimmed text goes to the front, while one
    // already listed is neither added again nor moved.
    for (const char* box : {"EasyID", "edt2", "cbbdw"}) {
        ControlState& s = Controls[QString::fromLatin1(box)];
        const QString t = s.text.trimmed();
        if (!t.isEmpty() && !s.items.contains(t)) s.items.prepend(t);
    }
    ClientDataSet& ds = DataSetOfPage(Page);
    Ctx().Server().open(ds, QStringLiteral("select * from ") + Family.table(Page) + QStringLiteral(" ") + in.build(),
                        framework::OpenMode::Retry);
}

void ValuationImportModel::BtnClearQryInfoClick() {
    // Clears the combo boxes only; the check boxes keep their state. A combo tagged 99 is left as
    // it is.
    for (ControlState& s : Controls.all())
        if (s.kind == ControlKind::Combo && s.tag != 99) s.text.clear();
}

// ================================================================================================
// adding and picking

void ValuationImportModel::BtnInsertClick() {
    // Appends a row to the current page and links it to its parent: a quota to the current bill, a
    // material to the current quota. With no parent row the link fields stay blank. The row is
    // left in insert state, so callers can fill in more fields before posting.
    ClientDataSet& ds = DataSetOfPage(Page);
    if (!ds.active()) return;
    if (Page == PageQuotas) {
        const QString parent = Bills.isEmpty() ? QString() : Bills.fieldByName(QStringLiteral("MachID")).asString().trimmed();
        const QString sub = Bills.isEmpty() ? QString() : Bills.fieldByName(QStringLiteral("SubProjID")).asString();
        ds.append();
        ds.fieldByName(QStringLiteral("ParentID")).setAsString(parent);
        ds.fieldByName(QStringLiteral("SubProjID")).setAsString(sub);
    } else if (Page == PageMaterials) {
        const bool has = !Quotas.isEmpty();
        const QString parent = has ? Quotas.fieldByName(QStringLiteral("MachID")).asString() : QString();
        const QString sub = has ? Quotas.fieldByName(QStringLiteral("SubProjID")).asString() : QString();
        const QString no = has ? Quotas.fieldByName(QStringLiteral("StandardNO")).asString() : QString();
        ds.append();
        ds.fieldByName(QStringLiteral("ParentID")).setAsString(parent);
        ds.fieldByName(QStringLiteral("SubProjID")).setAsString(sub);
        ds.fieldByName(QStringLiteral("StandardNO")).setAsString(no);
    } else {
        ds.append();
    }
    // Bills, quotas and materials entered by hand are marked; the other two pages are not, nor is
    // a table without this field.
    if (Field* f = ds.findField(QStringLiteral("IsAdd")); f && Page <= PageMaterials) f->setAsBoolean(true);
}

void ValuationImportModel::ToolBtnAddChildClick() {
    if (Page != PageBills || !Bills.active() || Bills.isEmpty()) return;
    // Parent code and company are read before BtnInsertClick, because appending moves the cursor
    // to the new, still empty row. With bill 0101 current, the new row gets ParentID 0101, and the
    // code is kept for ToolBtnAddChildExClick.
    ParentCode = Bills.fieldByName(QStringLiteral("SubProjID")).asString();
    const QString com = Bills.fieldByName(QStringLiteral("ComID")).asString();
    BtnInsertClick();
    Bills.fieldByName(QStringLiteral("ParentID")).setAsString(ParentCode);
    Bills.fieldByName(QStringLiteral("ComID")).setAsString(com);
    Controls.setEnabled(QStringLiteral("ToolBtnAddChildEx"), true);
}

void ValuationImportModel::ToolBtnAddChildExClick() {
    // Adds another child under the stored parent, whichever row is current now. After a child of
    // 0101 was added, this gives a second one under 0101 and not a grandchild.
    if (Page != PageBills || ParentCode.isEmpty()) return;
    BtnInsertClick();
    Bills.fieldByName(QStringLiteral("ParentID")).setAsString(ParentCode);
}

void ValuationImportModel::PickStandardNo() {
    if (!Hooks.pickBillItems) return;
    const std::optional<std::vector<QStringList>> rows = Hooks.pickBillItems();
    if (!rows || rows->empty()) return;
    // The picked row holds number, name and unit. The number goes into both StandardNO and
    // SubProjID, and a missing entry gives an empty text. Posting runs the bill rule for each row.
    auto fill = [this](const QStringList& r) {
        Bills.fieldByName(QStringLiteral("StandardNO")).setAsString(r.value(0));
        Bills.fieldByName(QStringLiteral("SubProjName")).setAsString(r.value(1));
        Bills.fieldByName(QStringLiteral("SubProjID")).setAsString(r.value(0));
        Bills.fieldByName(QStringLiteral("TheUnit")).setAsString(r.value(2));
        Bills.post();
    };
    // A single pick overwrites the current bill, or completes a row already being entered; several
    // picks are all appended and leave the current bill as it is.
    if (rows->size() == 1) {
        if (Bills.state() == DataSetState::Browse) {
            if (Bills.isEmpty()) Bills.append();
            else Bills.edit();
        }
        fill(rows->front());
        return;
    }
    // Closes a row still being entered before new ones are appended.
    Bills.checkBrowseMode();
    for (const QStringList& r : *rows) {
        Bills.append();
        fill(r);
    }
}

void ValuationImportModel::PickCostAccount() {
    if (!Hooks.pickCostAccount) return;
    const std::optional<QString> id = Hooks.pickCostAccount();
    // Cleared after a cancelled pick as well, so the choice of type does not outlive this one
    // picker.
    Session().ACType.clear();
    if (!id) return;
    ClientDataSet& ds = DataSetOfPage(Page);
    if (!ds.active() || ds.isEmpty()) return;
    // The row is left in edit state with the new account, so the user can still cancel it.
    if (ds.state() == DataSetState::Browse) ds.edit();
    ds.fieldByName(QStringLiteral("CostID")).setAsString(*id);
}

void ValuationImportModel::PickMaterial() {
    if (!Hooks.pickMaterials) return;
    Store().SetTypeCode(QStringLiteral("2"));
    const std::optional<std::vector<QStringList>> rows = Hooks.pickMaterials();
    if (!rows || rows->empty()) return;
    // The first pick goes into the current material or the row being entered, and each further one
    // into a new row. With three picks, one row is overwritten and two are added.
    bool first = true;
    for (const QStringList& r : *rows) {
        if (first) {
            if (Materials.state() == DataSetState::Browse) {
                if (Materials.isEmpty()) BtnInsertClick();
                else Materials.edit();
            }
        } else {
            // BtnInsertClick appends to the current page, so this method counts on Page being the
            // materials page.
            BtnInsertClick();
        }
        first = false;
        Materials.fieldByName(QStringLiteral("MaterialID")).setAsString(r.value(0));
        Materials.fieldByName(QStringLiteral("SName")).setAsString(r.value(1));
        Materials.fieldByName(QStringLiteral("TheType")).setAsString(r.value(2));
        Materials.fieldByName(QStringLiteral("TheUnit")).setAsString(r.value(3));
        Materials.post();
    }
}

// ================================================================================================
// deleting, cancelling, execution kind, audit

void ValuationImportModel::btnAddChildClick() {
    ClientDataSet& ds = DataSetOfPage(Page);
    if (!ds.active() || ds.isEmpty()) return;
    if (!CanDel) {
        WarnMessageBox(u"警告：您没有删除数据的权限！"_s);
        core::Abort();
    }
    // Removes the row from the dataset only, after the beforeDelete check; the server's row goes
    // with the next save.
    ds.deleteRecord();
}

void ValuationImportModel::BtnDelClick() {
    if (Ask(u"您确认要删除该项目导入的所有记录吗(已报产值同步删除)？注意：已经审核确认的不能删除或者修改！"_s, core::BoxButtons::YesNo) !=
        core::IDYES)
        return;
    // Pending changes are dropped before the server deletes, otherwise a later save would send
    // changes for rows that no longer exist.
    cancelAll();
    // An isaudi of NULL counts as 0 here, so rows that were never marked are deleted and audited
    // ones stay.
    const QString d = QStringLiteral(" where comid=") + QuotedStr(comId()) + QStringLiteral(" and Projid=") + QuotedStr(projId()) +
                      QStringLiteral(" and isnull(isaudi,0)=0");
    const QStringList texts = {QStringLiteral("delete  from ") + Family.bills + d, QStringLiteral("delete from ") + Family.quotas + d,
                               QStringLiteral("delete from ") + Family.materials + d, QStringLiteral("delete from ") + Family.fees + d,
                               QStringLiteral("delete from ") + Family.measures + d};
    // The five deletes go to the server as one text, and the pages are then read again to show
    // what is left.
    Ctx().Server().exec(texts.join(QStringLiteral("\r\n")));
    refreshAll();
}

void ValuationImportModel::btnUnApplyClick() {
    if (Page != PageMaterials || !Materials.active() || Materials.isEmpty()) return;
    const QString name = Materials.fieldByName(QStringLiteral("SName")).asString();
    if (Ask(u"您确认要删除该项目中的材料["_s + name + u"]？注意：已经审核确认的不能删除或者修改！"_s, core::BoxButtons::YesNo) !=
        core::IDYES)
        return;
    const QString id = Materials.fieldByName(QStringLiteral("MaterialID")).asString();
    // Deletes the material from every quota of the project that has not been audited, not just the
    // row under the cursor. It acts on the server at once, without waiting for a save.
    Ctx().Server().exec(QStringLiteral("delete  from  ") + Family.materials + QStringLiteral(" where comid=") + QuotedStr(comId()) +
                        QStringLiteral(" and Projid=") + QuotedStr(projId()) + QStringLiteral(" and isnull(isaudi,0)=0 and materialid=") +
                        QuotedStr(id));
    Ctx().Server().open(Materials, Materials.commandText(), framework::OpenMode::Retry);
}

void ValuationImportModel::BtnRollClick() {
    if (core::DllMyMsgBoxEx(Owner, 9, 1) != core::IDOK) return;
    cancelAll();
}

void ValuationImportModel::BtnROpenClick() {
    if (!Bills.active() || Bills.isEmpty()) return;
    const QString key = Bills.fieldByName(QStringLiteral("SubProjID")).asString();
    core::LocateFieldText(Bills, QStringLiteral("SubProjID"), key);
}

// Writes the given kind into each loaded row of the bills or quotas page. Each row is edited and
// posted, so the usual row rules apply, and the result is stored by the next save.
void ValuationImportModel::CheckBox3Click(int tag) {
    if (Page != PageBills && Page != PageQuotas) return;
    ClientDataSet& ds = DataSetOfPage(Page);
    if (!ds.active()) return;
    ds.first();
    while (!ds.eof()) {
        ds.edit();
        ds.fieldByName(QStringLiteral("iType")).setAsInteger(tag);
        ds.post();
        ds.next();
    }
}

void ValuationImportModel::btnAudiClick() {
    if (Ask(u"是否确定要审核全部数据[包括定额/材料/措施等数据,材料单价为0不能通过审核]？\r\n审核后不能修改,也不能重新导入,数据逻辑开始生效!"_s,
            core::BoxButtons::YesNo, core::BoxIcon::Question) != core::IDYES)
        return;
    // Marks the rows in the datasets only; the audit reaches the server when the user saves. Rows
    // already audited are skipped, so they add no changes.
    for (int p : {PageBills, PageQuotas, PageMaterials, PageMeasures, PageFees}) {
        ClientDataSet& ds = DataSetOfPage(p);
        if (!ds.active()) continue;
        ds.checkBrowseMode();
        ds.first();
        while (!ds.eof()) {
            if (!ds.fieldByName(QStringLiteral("IsAudi")).asBoolean()) {
                // the audit itself is no edit of an audited row
                ds.beforeEdit = nullptr;
                ds.edit();
                ds.fieldByName(QStringLiteral("IsAudi")).setAsBoolean(true);
                ds.post();
                // Puts the edit guard back straight after each row, so it is missing only while
                // the mark is being written.
                wireDataSet(ds, p);
            }
            ds.next();
        }
    }
}

// In contrast to btnAudiClick this works directly on the server and needs no save. Local changes
// are dropped first, and the reload shows the rows as editable again.
void ValuationImportModel::BtnReAudiClick() {
    if (Ask(u"您确认要反审核该项目导入的所有记录吗？ "_s, core::BoxButtons::YesNo) != core::IDYES) return;
    cancelAll();
    const QString r = QStringLiteral(" where comid=") + QuotedStr(comId()) + QStringLiteral(" and Projid=") + QuotedStr(projId()) +
                      QStringLiteral(" and isnull(isaudi,0)=1");
    QStringList texts;
    for (const QString& t : {Family.bills, Family.quotas, Family.materials, Family.fees, Family.measures})
        texts << QStringLiteral("update ") + t + QStringLiteral(" set IsAudi=0 ") + r;
    Ctx().Server().exec(texts.join(QStringLiteral("\r\n")));
    refreshAll();
}

void ValuationImportModel::btnExportToExcelClick() {
    // The title has to be set before the grid command, so that the output carries the caption of
    // the current page.
    ExportTitle = PageCaption(Page);
    if (GridCommand) GridCommand(framework::GridAction::ColumnSetup);
}

void ValuationImportModel::btnPreviewClick() {
    ExportTitle = PageCaption(Page);
    if (GridCommand) GridCommand(framework::GridAction::Preview);
}

void ValuationImportModel::BtnUploadClick() {
    // Joins project and budget type, so the types of one project keep separate attachments:
    // project P01 with type X gives P01-drsj-X. It is set before the ancestor handles the click.
    AttachKey = projId() + QStringLiteral("-drsj-") + TheType;
    TfrmAncestorEX::BtnUploadClick();
}

// ================================================================================================
// saving

bool ValuationImportModel::applyDataSet(ClientDataSet& ds, const QString& doneText) {
    if (!ds.active()) return true;
    // Closes an open row first, so that its change is counted and sent as well.
    ds.checkBrowseMode();
    bool ok = true;
    if (ds.changeCount() > 0) {
        // Refused rows stay pending (nothing of that table is merged) and the save goes on.
        ok = ds.applyUpdates(0) == 0;
        // Keeps the first refused table's name; later refusals do not overwrite it.
        if (!ok && LastSaveError.isEmpty()) LastSaveError = ds.name();
    }
    if (Hooks.gauge) Hooks.gauge(true, -1, -1, doneText);
    Controls.setText(QStringLiteral("lbl2"), doneText);
    return ok;
}

// Sends the material changes in batches of the size typed on the query bar. Unlike applyDataSet it
// throws when a batch fails twice, which ends the whole save.
void ValuationImportModel::saveMaterials() {
    ClientDataSet& ds = Materials;
    if (!ds.active()) return;
    ds.checkBrowseMode();
    const int pending = ds.changeCount();
    if (pending == 0) return;
    // One apply, tried once more when it fails; the second failure stops the save.
    auto apply = [&](int rows) {
        // Records one entry per batch, with the number of changes in it; the second try is not
        // recorded again.
        MaterialApplies.push_back(rows);
        try {
            // A refusal and an ordinary exception both lead to the second try, while a silent
            // abort is passed on at once, since it is a wish to stop and not a failure.
            if (ds.applyUpdates(0) == 0) return true;
        } catch (const core::SilentAbort&) {
            throw;
        } catch (const std::exception&) {
        }
        try {
            return ds.applyUpdates(0) == 0;
        } catch (const core::SilentAbort&) {
            throw;
        } catch (const std::exception& e) {
            // Only an exception in the second try leaves a text here; rows refused without one
            // just return false.
            LastSaveError = QString::fromUtf8(e.what());
            return false;
        }
    };
    const std::vector<int> batches = SaveBatches(pending, Controls.text(QStringLiteral("edtscsl")));
    // Changes that fit in one batch are applied from the log as they are, without the replay
    // below.
    if (batches.size() <= 1) {
        if (!apply(pending)) throw core::Error(u"材料表保存失败，请检查后重新保存！"_s);
        return;
    }
    // The batched path: the pending changes are taken out of the log and entered again in their
    // order, each with its own kind (a new row appended, a changed row edited, a deleted row
    // deleted); every full batch is applied. A failure puts the changes not yet applied back in
    // the log, so nothing is lost.
    ClientDataSet changes;
    // The copy has to be taken before cancelUpdates, which empties the log it comes from.
    changes.setData(ds.delta());
    ds.cancelUpdates();
    const auto beforePost = ds.beforePost, beforeEdit = ds.beforeEdit, beforeDelete = ds.beforeDelete, beforeInsert = ds.beforeInsert;
    // These rows passed the rules when they were first entered. With the handlers off, the replay
    // neither asks for permission again nor changes the values.
    ds.beforePost = ds.beforeEdit = ds.beforeDelete = ds.beforeInsert = nullptr;
    // Puts the handlers back on a thrown failure too; without it the page would go on without its
    // guards.
    struct Restore {
        ClientDataSet& d;
        dataset::ClientDataSet::Event p, e, del, ins;
        ~Restore() {
            d.beforePost = p;
            d.beforeEdit = e;
            d.beforeDelete = del;
            d.beforeInsert = ins;
        }
    } restore{ds, beforePost, beforeEdit, beforeDelete, beforeInsert};
    const QString key = QStringLiteral("MachID");
    // Replays one logged change in the dataset. Changed and deleted rows are found again by
    // MachID; a deletion needs no field copy and returns early.
    auto enter = [&]() {
        const dataset::UpdateStatus st = changes.updateStatus();
        if (st == dataset::UpdateStatus::Inserted) {
            ds.append();
        } else {
            if (!ds.locate(key, changes.fieldByName(key).value())) return;
            if (st == dataset::UpdateStatus::Deleted) {
                ds.deleteRecord();
                return;
            }
            ds.edit();
        }
        for (int i = 0; i < changes.fieldCount(); ++i) {
            Field& from = changes.field(i);
            // Calculated and lookup fields hold no stored data, and AID is not copied either, so
            // an appended row leaves it unset and an edited one keeps its own.
            if (from.isCalculated() || from.isLookup() || from.fieldName().compare(QStringLiteral("AID"), Qt::CaseInsensitive) == 0)
                continue;
            Field* to = ds.findField(from.fieldName());
            if (!to || to->isCalculated()) continue;
            // A null is carried over as null instead of being turned into an empty text or zero.
            if (from.isNull()) to->clear();
            else to->setValue(from.value());
        }
        ds.post();
    };
    const int size = BatchSizeOf(Controls.text(QStringLiteral("edtscsl")));
    int inBatch = 0;
    changes.first();
    while (!changes.eof()) {
        enter();
        changes.next();
        // With a size of 500 and 1200 pending changes, the loop applies 500 and 500, and the
        // remaining 200 go out after it.
        if (++inBatch == size) {
            if (!apply(inBatch)) {
                // The failed batch is still in the log; entering the rest puts all unsaved changes
                // back there before the error is raised, so the user can save again.
                while (!changes.eof()) {
                    enter();
                    changes.next();
                }
                throw core::Error(u"材料表保存失败，请检查后重新保存！"_s + LastSaveError);
            }
            // Leaves the bar and title alone; the call gives the progress window a chance to
            // repaint between batches.
            if (Hooks.gauge) Hooks.gauge(true, -1, -1, QString());
            inBatch = 0;
        }
    }
    // Sends the last, partly filled batch. When the count divides evenly, nothing is left and no
    // empty apply is made.
    if (inBatch > 0 && !apply(inBatch)) throw core::Error(u"材料表保存失败，请检查后重新保存！"_s);
}

// Saves bills, quotas, materials, fees and measures in that order. SaveSucceeded is cleared first
// and set only at the end, so callers such as btnCheckClick can rely on it after a refusal.
void ValuationImportModel::BtnApplyClick() {
    if (!CanSave) return;
    SaveSucceeded = false;
    LastSaveError.clear();
    MaterialApplies.clear();
    // The raised timeout lasts as long as this handle, so it must stay in scope until the last
    // table is sent.
    std::shared_ptr<void> timeout = Ctx().Server().raiseTimeout(120000);
    auto count = [](ClientDataSet& ds) { return ds.active() ? ds.recordCount() : 0; };
    // The gauge counts the rows of the three large tables plus one step each for fees and
    // measures. With 100 bills, 300 quotas and 600 materials the maximum is 1002, and the bar
    // stops at 100, 400, 1000, 1001 and 1002.
    const int max = count(Bills) + count(Quotas) + count(Materials) + 2;
    // Hides the gauge on each way out, which matters because saveMaterials can throw.
    struct Hide {
        ValuationHooks& h;
        ~Hide() {
            if (h.gauge) h.gauge(false, 0, 0, QString());
        }
    } hide{Hooks};
    if (Hooks.gauge) Hooks.gauge(true, count(Bills), max, QString());
    bool ok = applyDataSet(Bills, u"清单表已保存！"_s);
    if (Hooks.gauge) Hooks.gauge(true, count(Bills) + count(Quotas), max, QString());
    // The call stands to the left of the && so that this table is sent even when an earlier one
    // was refused.
    ok = applyDataSet(Quotas, u"定额表已保存！"_s) && ok;
    // An exception here skips fees, measures and the closing message; their changes stay pending
    // for the next save.
    saveMaterials();
    if (Hooks.gauge) Hooks.gauge(true, max - 2, max, u"材料表已保存！"_s);
    ok = applyDataSet(Fees, u"措施表已保存！"_s) && ok;
    if (Hooks.gauge) Hooks.gauge(true, max - 1, max, QString());
    ok = applyDataSet(Measures, u"费用表已保存！"_s) && ok;
    if (Hooks.gauge) Hooks.gauge(true, max, max, u"所有表已保存！"_s);
    Controls.setText(QStringLiteral("lbl2"), u"所有表已保存！"_s);
    if (!ok) {
        WarnMessageBox(u"部分数据没有保存成功，请检查后重新保存！"_s);
        return;
    }
    SaveSucceeded = true;
    core::DllMyMsgBox(Owner, u"保存成功！如需结转请继续操作."_s, 1);
}

// ================================================================================================
// the cost-account script

QString ValuationImportModel::RunGetCostID(const QString& name) {
    // CompileCostScript must have run before. Without a compiled script that has this function,
    // the call ends in the calculation error.
    if (!script_ || !script_->hasFunction("GetCostID")) throw core::Error(u"计算出错！"_s);
    try {
        // The script works on GBK bytes, so the name is converted on the way in and the result on
        // the way back.
        const script::ScriptValue v = script_->call("GetCostID", {script::ScriptValue::fromText(os::toGbk(name).toStdString())});
        return os::fromGbk(QByteArray::fromStdString(v.text));
    } catch (const script::RuntimeError& e) {
        throw core::Error(u"计算出错！"_s + u"(第"_s + QString::number(e.line()) + u"行："_s + QString::fromStdString(e.detail()) +
                          QStringLiteral(")"));
    }
}

void ValuationImportModel::CompileCostScript() {
    // The old program is dropped first, so a failed compile cannot leave an earlier script in use.
    script_.reset();
    try {
        script_ = script::Program::compile(Hooks.readCostScript ? Hooks.readCostScript() : std::string());
    } catch (const std::exception&) {
        throw core::Error(u"程序错误，请检查！"_s);
    }
    script_->setShowMessage([this](const std::string& text) { WarnMessageBox(os::fromGbk(QByteArray::fromStdString(text))); });
}

// Sets the cost account of fees, measures and bills from the script's answer for each name. The
// script is compiled on every run, and the new accounts stay in the change logs until the user
// saves.
void ValuationImportModel::BtnReSetCostClick() {
    CompileCostScript();
    auto walk = [this](ClientDataSet& ds, const std::function<QString()>& key, bool keepMarked) {
        if (!ds.active()) return;
        ds.checkBrowseMode();
        // Keeps the grid from following the cursor through all rows; the guard below switches it
        // on again even if the script throws.
        ds.disableControls();
        struct Enable {
            ClientDataSet& d;
            ~Enable() { d.enableControls(); }
        } enable{ds};
        ds.first();
        while (!ds.eof()) {
            const QString id = RunGetCostID(key());
            // An empty answer leaves the row's account alone. With keepMarked a CostID containing
            // && is kept too: 12&& on the fees page stays, while on the measures page it would be
            // replaced.
            if (!id.isEmpty() &&
                !(keepMarked && ds.fieldByName(QStringLiteral("CostID")).asString().trimmed().contains(QStringLiteral("&&")))) {
                ds.edit();
                ds.fieldByName(QStringLiteral("CostID")).setAsString(id);
                ds.post();
            }
            ds.next();
        }
        ds.first();
    };
    walk(
        Fees, [this] { return Fees.fieldByName(QStringLiteral("MC")).asString().trimmed(); }, true);
    walk(
        Measures, [this] { return Measures.fieldByName(QStringLiteral("MC")).asString().trimmed(); }, false);
    walk(
        Bills,
        [this] {
            // Bills are judged by name and address name joined without a separator, so the script
            // can match on either part.
            return Bills.fieldByName(QStringLiteral("SubProjName")).asString().trimmed() +
                   Bills.fieldByName(QStringLiteral("AddrName")).asString().trimmed();
        },
        false);
}

// ================================================================================================
// carry-over, material check and merge

void ValuationImportModel::runCarry(CarryKind kind) {
    const bool cost = Family.costBudget;
    const std::vector<CarryStep> steps = CarryOverSteps(kind, TheType, Mode, comId(), projId());
    if (steps.empty() && kind == CarryKind::Bills && !cost) {
        // Nothing is carried for this kind of budget: say so rather than report a carry-over.
        WarnMessageBox(u"结转清单仅用于成本预算清单！"_s);
        return;
    }
    // The steps run one after another, each after its own pause, and a remote call goes before SQL
    // when a step has both. An exception ends the run, so later steps and the closing message do
    // not follow.
    for (const CarryStep& s : steps) {
        if (s.pauseMs > 0 && Hooks.pause) Hooks.pause(s.pauseMs);
        if (s.remoteCall) Ctx().Server().moveDataToSub(s.remoteCall, comId(), projId());
        else if (!s.sql.isEmpty()) Ctx().Server().exec(s.sql);
    }
    WarnMessageBox(CarryOverDoneText(kind));
}

void ValuationImportModel::BitBtn1Click() { runCarry(CarryKind::Bills); }
void ValuationImportModel::BitBtn2Click() { runCarry(CarryKind::Materials); }
void ValuationImportModel::BtnclbClick() { runCarry(CarryKind::Accounts); }

void ValuationImportModel::btnCheckClick() {
    // The check replaces the material page's rows: pending materials are saved first (or kept).
    if (pendingIn(Materials)) {
        if (Ask(u"材料数据已经修改，请先保存！是否现在保存？"_s, core::BoxButtons::YesNo, core::BoxIcon::Question) != core::IDYES) return;
        BtnApplyClick();
        // A refused save only shows a message and returns, so the flag is what keeps the check
        // from replacing unsaved rows.
        if (!SaveSucceeded) return;
    }
    Ctx().Server().open(Materials,
                        QStringLiteral("Exec GetQryData ") + QuotedStr(comId()) + QLatin1Char(',') + QuotedStr(projId()) +
                            QStringLiteral(",'','','','','','','','','','','',9011333"),
                        framework::OpenMode::Retry);
    // No rows back means nothing to report, and the user stays on the page he was on.
    if (Materials.isEmpty()) return;
    WarnMessageBox(u"系统提示：材料数据有部分重复(编号名称规格单位必须唯一)，已自动处理编号重复部分，请手动处理其余部分！"_s);
    // The page is set directly and not through PageChanged, which would fetch the whole table when
    // the check returns exactly one row and so overwrite the result.
    Page = PageMaterials;
    DSMaster = NavDataSet = &Materials;
}

void ValuationImportModel::btnhbclClick() {
    if (!Materials.active() || Materials.isEmpty()) return;
    auto text = [this](const char* f) { return Materials.fieldByName(QString::fromLatin1(f)).asString(); };
    if (Ask(u"您确定要合并材料["_s + text("SName") + text("TheType") + u"]吗？"_s, core::BoxButtons::YesNo, core::BoxIcon::Question) !=
        core::IDYES)
        return;
    // The current row's id, name, type and unit are passed to the server procedure, which does the
    // merging; the dataset sees the outcome only through the check that follows.
    Ctx().Server().exec(QStringLiteral("Exec BGHBMaterial ") + QuotedStr(comId()) + QLatin1Char(',') + QuotedStr(projId()) +
                        QLatin1Char(',') + QuotedStr(text("MaterialID")) + QLatin1Char(',') + QuotedStr(text("SName")) + QLatin1Char(',') +
                        QuotedStr(text("TheType")) + QLatin1Char(',') + QuotedStr(text("TheUnit")) + QStringLiteral(",1"));
    WarnMessageBox(u"合并成功！继续检查是否重复！"_s);
    // the merged rows are saved: the check may replace the page without asking
    Materials.cancelUpdates();
    btnCheckClick();
}

}  // namespace veltrane::boq
