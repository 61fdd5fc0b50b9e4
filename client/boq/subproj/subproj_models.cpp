/*
 * Holds the logic of two pick lists over work items, built on a common base that owns the data
 * set, the search boxes and the OK button. The items model reads ctl0011 one page at a time and
 * can add, edit and audit rows; the quota model fills its list from stored procedures and can show
 * the variation bills behind a row. In both, FormCreate connects the data sets, loads the box
 * history and ends in Query, which reads the boxes, refills the list and fires Queried. Contact
 * with other windows goes through SubProjHooks, so callers can replace it.
 */
#include "veltrane/boq/subproj.h"
#include "veltrane/framework/server/server.h"
#include "veltrane/boq/valuation.h"

#include "../common/projecttree.h"

#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/fieldtext.h"
#include "veltrane/core/helpers/pinyin.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"
#include "veltrane/framework/ancestors/ancestor_window.h"
#include "veltrane/framework/ancestors/cell_forms.h"
#include "veltrane/framework/sheetforms/sheet_binder.h"
#include "veltrane/os/gbk.h"

using namespace Qt::StringLiterals;

namespace veltrane::boq {

using core::QuotedLike;
using core::QuotedStr;
using dataset::DataSetState;
using dataset::Field;
using framework::ControlKind;
using framework::ControlSet;
using framework::ControlState;

namespace {}  // namespace

// Builds the hooks used when a caller supplies none. The lambdas copy the context and do their
// lookups when called, so they see the windows and session of that moment.
SubProjHooks SubProjHooks::coreDefaults(const framework::ModuleContext& context) {
    SubProjHooks h;
    h.pickResources = [context] { return PickCatalogueMaterials(context.PickWindows()); };
    h.windowOpen = [](const QString& cls) { return !core::FormRef(cls).isNull(); };
    h.windowType = [](const QString& cls) -> QString {
        auto* w = qobject_cast<framework::SheetFormWindow*>(core::FormRef(cls).data());
        // Gives empty text when the window is not open, is no sheet window or has no run values of
        // its own, so comparing the answer with a type simply fails.
        if (!w || !w->SheetForm().Sheet().OwnRunVars) return {};
        return os::fromGbk(w->SheetForm().Sheet().OwnRunVars->TheType);
    };
    h.runAction = [context](const QString& action) { context.Opener().run(action); };
    h.chkSubProj = [context] { return context.Store().ChkSubProj(); };
    h.projectName = [context](const QString& projId) { return SessionProjectName(context, projId); };
    return h;
}

// ================================================================================================
// the common part

SubProjModelBase::SubProjModelBase(const framework::AncestorEnvironment& env) : framework::TfrmAncestorEX(env) {
    KeyFieldName = QStringLiteral("SubProjID");
    // the rights are those of the window's own action, also when a sheet opens it as a pick
    RightsObjectName = u"分部分项清单"_s;
    SubProjName.setName(QStringLiteral("SubProjName"));
    // One data set plays all three roles, so navigation, editing and saving in the base class act
    // on the same rows.
    DSMaster = NavDataSet = MainDataSet = &SubProjName;
    DataSources.push_back(&SubProjName);
    // Set in the constructor so that the hooks exist before FormCreate; a window may replace them
    // afterwards. Most uses below test a hook before calling it, since a replaced set may leave
    // some empty.
    Hooks = SubProjHooks::coreDefaults(Ctx());
    ControlSet& c = Controls;
    c.add(QStringLiteral("pnlQuery"), ControlKind::Panel, QString());
    const QString q = QStringLiteral("pnlQuery");
    c.add(QStringLiteral("edt1"), ControlKind::Combo, q, u" 编   号"_s);
    c.add(QStringLiteral("edt2"), ControlKind::Combo, q, u" 名   称"_s);
    c.add(QStringLiteral("EasyID"), ControlKind::Combo, q, u"拼音码"_s);
    // Query belongs to the derived model. The call happens on the click, when that model is fully
    // built, and not during this constructor.
    c.add(QStringLiteral("Btnbtn1"), ControlKind::Button, q, u"查询(&F)"_s).onClick = [this] { Query(); };
    ControlState& ok = c.add(QStringLiteral("btnOK"), ControlKind::Button, QStringLiteral("PnlBotton"), u"选择(&W)"_s);
    ok.onClick = [this] { btnOKClick(); };
    ok.visible = true;
}

// Does nothing for an empty project or for the one already shown, which spares a reload. The new
// codes are stored before Query, because its condition is built from them.
void SubProjModelBase::SwitchProject(const QString& com, const QString& proj) {
    if (proj.isEmpty() || (proj == projId() && com == comId())) return;
    OwnComID = com;
    OwnProjID = proj;
    // Only the items model has a page box. It goes back to 1 because a page number of the old
    // project may lie beyond the end of the new one.
    if (Controls.has(QStringLiteral("EdtPage"))) Controls.setText(QStringLiteral("EdtPage"), QStringLiteral("1"));
    framework::ProgressScope progress(Env);
    Query();
}

void SubProjModelBase::btnOKClick() {
    // A row still being edited is settled first, so that its change is counted by changeCount
    // below.
    if (SubProjName.active()) SubProjName.checkBrowseMode();
    if (SubProjName.active() && SubProjName.changeCount() > 0) {
        WarnMessageBox(u"系统提示: 数据未保存，不能选用！"_s);
        return;
    }
    // The result has to be set before the window closes, since the caller looks at it afterwards.
    ModalResult = framework::kPickOk;
    if (CloseWindow) CloseWindow();
}

void SubProjModelBase::BtnROpenClick() {
    // the data stays; the current row is found again by its code
    if (!SubProjName.active() || SubProjName.isEmpty()) return;
    // The code is read before the pending edit is settled, so the row can be found again even if
    // settling it moves the cursor.
    const QString key = SubProjName.fieldByName(QStringLiteral("SubProjID")).asString();
    SubProjName.checkBrowseMode();
    SubProjName.locate(QStringLiteral("SubProjID"), key);
}

void SubProjModelBase::BtnApplyClick() { TfrmAncestorEX::BtnApplyClick(); }
void SubProjModelBase::BtnRollClick() { TfrmAncestorEX::BtnRollClick(); }

// ================================================================================================
// TFrmSubProjQD

SubProjItemsModel::SubProjItemsModel(const framework::AncestorEnvironment& env) : SubProjModelBase(env) {
    Caption = u"分部分项名称"_s;
    FormName = QStringLiteral("FrmSubProjQD");
    SubProjName.setProviderName(QStringLiteral("DSP_CostPlanDetail"));
    SubProjName.addCalculatedField(QStringLiteral("RecNO"), dataset::DataType::Integer);
    // "单位工程": the unit project's name from the session's project list
    SubProjName.addCalculatedField(QStringLiteral("ProjName"), dataset::DataType::String, 50);
    SubProjName.onCalcFields = [this](ClientDataSet& d) {
        // Numbers run on across pages: with 50 rows a page, record 2 of page 3 gets (3 - 1) * 50 +
        // 2 = 102.
        d.fieldByName(QStringLiteral("RecNO")).setAsInteger((PageNo() - 1) * PageSize() + std::abs(d.recNo()));
        // Without the hook or without a ProjID field the name is left empty.
        if (Hooks.projectName && d.findField(QStringLiteral("ProjID")))
            d.fieldByName(QStringLiteral("ProjName")).setAsString(Hooks.projectName(d.fieldByName(QStringLiteral("ProjID")).asString()));
    };
    ControlSet& c = Controls;
    const QString q = QStringLiteral("pnlQuery");
    c.setCaption(q, u"成本计划项次一览"_s);
    ControlState& kind = c.add(QStringLiteral("ComboBox1"), ControlKind::Combo, q, u"类  别"_s);
    // These texts are also compared in QuerySql and newRowDefaults, so a kind that is added or
    // renamed has to be changed in all three places.
    kind.items = {u"人工"_s, u"分包"_s, u"材料"_s, u"机械"_s, u"周转材"_s};
    kind.text = u"人工"_s;
    kind.tag = 99;  // a fixed choice, no history
    kind.onClick = [this] { Query(); };
    c.add(QStringLiteral("BtnClearQryInfo"), ControlKind::Button, q, u"清空(&G)"_s).onClick = [this] { BtnClearQryInfoClick(); };
    c.add(QStringLiteral("CheckBox2"), ControlKind::Check, q, u"展开"_s);
    // The starting values 50 and 1 equal the fallbacks in PageSize() and PageNo().
    c.add(QStringLiteral("EdtPageSize"), ControlKind::Edit, q, u"每页          条"_s).text = QStringLiteral("50");
    c.add(QStringLiteral("EdtPage"), ControlKind::Edit, q, u"第          页"_s).text = QStringLiteral("1");
    c.add(QStringLiteral("btnPrior"), ControlKind::Button, q, u"上一页"_s).onClick = [this] { PriorPage(); };
    c.add(QStringLiteral("btnNextPage"), ControlKind::Button, q, u"下一页"_s).onClick = [this] { NextPage(); };
    c.add(QStringLiteral("lblTotal"), ControlKind::Label, q, QString());
    c.add(QStringLiteral("PopupMenu1"), ControlKind::Menu, QString());
    c.add(QStringLiteral("NAddChild"), ControlKind::MenuItem, QStringLiteral("PopupMenu1"), u"增加下级"_s);
    c.add(QStringLiteral("Nqd"), ControlKind::MenuItem, QStringLiteral("PopupMenu1"), u"增加清单"_s).onClick = [this] { NqdClick(); };
    // A button that is not in the control set is passed over.
    for (const char* name : {"BtnInsert", "BtnEdit", "BtnApply", "BtnRoll", "BtnROpen", "btnAudi", "BtnExit"})
        if (ControlState* s = c.find(QString::fromLatin1(name))) s->visible = true;
}

// Empty text, letters, zero and negative numbers all count as 50, so the page size handed to the
// server is at least 1.
int SubProjItemsModel::PageSize() const {
    bool ok = false;
    const int n = Controls.text(QStringLiteral("EdtPageSize")).trimmed().toInt(&ok);
    return ok && n > 0 ? n : 50;
}

// The same rule as PageSize(), with page 1 as the fallback, which keeps the row numbers from going
// negative.
int SubProjItemsModel::PageNo() const {
    bool ok = false;
    const int n = Controls.text(QStringLiteral("EdtPage")).trimmed().toInt(&ok);
    return ok && n > 0 ? n : 1;
}

void SubProjItemsModel::FormCreate() {
    TheType = os::fromGbk(RunDescriptor().TheType);
    TfrmAncestorEX::FormCreate();
    // Set again after the base FormCreate, so that this caption stands whatever the base has put
    // there.
    Caption = u"分部分项名称"_s;
    UseConnection(SubProjName, QStringLiteral("RODSOper"));
    // The checks in beforePost are attached before the first Query, so they already hold for the
    // first row a user changes.
    StampOnPost(SubProjName, [this](ClientDataSet& d) { beforePost(d); });
    SubProjName.beforeEdit = [this](ClientDataSet& d) { DataSetBeforeEdit(d); };
    SubProjName.onReconcileError = [this](ClientDataSet& d, const dataset::ReconcileError& e) { return ReconcileError(d, e); };
    // CanAdd is read after the base FormCreate has run.
    Controls.setEnabled(QStringLiteral("Nqd"), CanAdd);
    // The history is loaded before Query, because Query saves it again.
    LoadComboHistory();
    Query();
}

void SubProjItemsModel::FormShow() {
    TfrmAncestorEX::FormShow();
    if (FocusControl) FocusControl(QStringLiteral("EasyID"));
}

QString SubProjItemsModel::QuerySql() const {
    // The percent sign after the project code takes in subprojects as well: for project "01" it
    // matches "01", "0101" and "0102".
    QString c = QStringLiteral(" where comid=") + QuotedStr(comId()) + QStringLiteral(" and projid like ") +
                QuotedStr(projId() + QLatin1Char('%')) + QLatin1Char(' ');
    const QString kind = Controls.text(QStringLiteral("ComboBox1")).trimmed();
    // Each kind stands for fixed cost accounts; 材料 takes two, 002 and 002002. A text that matches
    // none of the five adds no condition, so rows of all accounts are listed.
    if (kind == u"人工"_s) c += QStringLiteral(" and (costid='001')");
    else if (kind == u"分包"_s) c += QStringLiteral(" and (costid='005')");
    else if (kind == u"材料"_s) c += QStringLiteral(" and ( costid='002' or costid='002002')");
    else if (kind == u"机械"_s) c += QStringLiteral(" and ( costid='003')");
    else if (kind == u"周转材"_s) c += QStringLiteral(" and ( costid='004')");
    const QString easy = Controls.text(QStringLiteral("EasyID")).trimmed();
    const QString code = Controls.text(QStringLiteral("edt1")).trimmed();
    const QString name = Controls.text(QStringLiteral("edt2")).trimmed();
    // The three search texts are joined with "and", and an empty box adds no condition.
    if (!easy.isEmpty()) c += QStringLiteral(" and  EasyID like ") + QuotedLike(easy);
    if (!code.isEmpty()) c += QStringLiteral(" and  SubProjID like ") + QuotedLike(code);
    if (!name.isEmpty()) c += QStringLiteral(" and  sName like ") + QuotedLike(name);
    return QStringLiteral("select * from ctl0011 ") + c + QStringLiteral("  order by SubProjID");
}

// Loads one page through Env.recordPage and puts the returned packet into the data set, so
// SubProjName holds that page and not the whole result. The old data is closed before the new
// packet goes in.
void SubProjItemsModel::Query() {
    const QString sql = QuerySql();
    SaveComboHistory();
    // Without a page source the history is still saved, but the list stays as it was and Queried
    // does not fire.
    if (!Env.recordPage) return;
    const framework::RecordPage page = Env.recordPage(sql, PageSize(), PageNo());
    SubProjName.close();
    SubProjName.setCommandText(sql);
    SubProjName.setData(page.packet);
    Total = page.total;
    // With 120 matches and 50 rows a page, page 1 shows 50 listed of 120 and page 3 shows 20 of
    // 120.
    Controls.setCaption(QStringLiteral("lblTotal"), u"已列出%1条;共%2条"_s.arg(SubProjName.recordCount()).arg(Total));
    if (Queried) Queried();
}

void SubProjItemsModel::PriorPage() {
    // Stops at page 1, so the button reloads the first page when it is already shown.
    Controls.setText(QStringLiteral("EdtPage"), QString::number(std::max(1, PageNo() - 1)));
    Query();
}

void SubProjItemsModel::NextPage() {
    // The box is written before Query because Query takes the page from it. Unreadable text counts
    // as page 1, so the next page is then 2.
    Controls.setText(QStringLiteral("EdtPage"), QString::number(PageNo() + 1));
    Query();
}

// Page size and page number are Edit controls and keep their values. The list itself does not
// change until the next query.
void SubProjItemsModel::BtnClearQryInfoClick() {
    for (ControlState& s : Controls.all())
        if (s.kind == ControlKind::Combo) s.text.clear();
}

// The defaults come after the base call, which opens the new row; written earlier, they would land
// in the row that was current before.
void SubProjItemsModel::BtnInsertClick() {
    if (FocusControl) FocusControl(QStringLiteral("dxDBTreeList1"));
    TfrmAncestorEX::BtnInsertClick();
    newRowDefaults();
}

// Writes into the current row, so the data set must be in insert or edit state. The account codes
// agree with the filter in QuerySql: with 机械 shown, the row gets CostID 003 and is found again by
// the same query.
void SubProjItemsModel::newRowDefaults() {
    // a new row starts in the kind the list shows, so that it can be posted
    static const char* const kinds[][3] = {
        {"人工", "001", "人工"}, {"分包", "005", "分包"}, {"材料", "002", "材料"}, {"机械", "003", "机械"}, {"周转材", "004", "周转材"}};
    const QString kind = Controls.text(QStringLiteral("ComboBox1")).trimmed();
    // A kind that is not in the table leaves both fields untouched, and beforePost then asks for
    // them.
    for (const auto& k : kinds)
        if (kind == QString::fromUtf8(k[0])) {
            SubProjName.fieldByName(QStringLiteral("CostID")).setAsString(QString::fromUtf8(k[1]));
            SubProjName.fieldByName(QStringLiteral("jsType")).setAsString(QString::fromUtf8(k[2]));
        }
}

void SubProjItemsModel::BtnEditClick() {
    if (FocusControl) FocusControl(QStringLiteral("dxDBTreeList1"));
    TfrmAncestorEX::BtnEditClick();
}

// The row is opened first and the first picked resource fills it. After a cancelled pick the new
// row stays open for typing.
void SubProjItemsModel::NqdClick() {
    BtnInsertClick();
    PickResources();
}

// Adds a row for each picked resource. The last one stays open in the editor, so the user can
// complete it before it is posted.
void SubProjItemsModel::PickResources() {
    if (!Hooks.pickResources) return;
    // The type code is shared session state and is meant for the pick alone. The guard below
    // empties it on each way out, including an early return or an exception.
    Store().SetTypeCode(QStringLiteral("1"));
    struct Clear {
        core::SessionStore& session;
        ~Clear() { session.SetTypeCode(QString()); }
    } clear{Store()};
    const std::optional<std::vector<QStringList>> rows = Hooks.pickResources();
    if (!rows || rows->empty()) return;
    bool first = true;
    for (const QStringList& r : *rows) {
        // The first resource uses the row already open for input, if there is one. For the others
        // the previous row is settled first, which runs beforePost on it: if that aborts, for
        // example on a duplicate code, the resources after it are not added.
        if (!first || (SubProjName.state() != DataSetState::Insert && SubProjName.state() != DataSetState::Edit)) {
            SubProjName.checkBrowseMode();
            SubProjName.append();
            newRowDefaults();
        }
        first = false;
        // A picked row carries the code at 0, the name at 1 and the unit at 3. value() gives empty
        // text for a short row instead of failing.
        SubProjName.fieldByName(QStringLiteral("sName")).setAsString(r.value(1));
        SubProjName.fieldByName(QStringLiteral("SubProjID")).setAsString(r.value(0));
        SubProjName.fieldByName(QStringLiteral("theUnit")).setAsString(r.value(3));
    }
}

// Completes and checks a row before it is posted. The order matters: company, project and MachID
// are filled in first because the duplicate check needs them, and the required fields are checked
// after it.
void SubProjItemsModel::beforePost(ClientDataSet& ds) {
    FillComProjFields(ds);
    Field& machId = ds.fieldByName(QStringLiteral("MachID"));
    // An existing MachID is kept, since it identifies the row; only a row without one gets a new
    // id.
    if (machId.asString().trimmed().isEmpty() && Env.newGuid) machId.setAsString(Env.newGuid());
    // Counts other rows with the same code in the same project. Leaving out the row's own MachID
    // lets a saved row be edited without being reported as its own duplicate.
    const QString sql = QStringLiteral("select Count(*) from ctl0011 where ProjID=") + QuotedStr(core::CurrentFieldText(ds, "ProjID")) +
                        QStringLiteral(" and subprojid=") + QuotedStr(core::CurrentFieldText(ds, "SubProjID")) +
                        QStringLiteral(" and machid<>") + QuotedStr(machId.asString());
    // An answer that is not a number converts to 0 and so counts as no duplicate.
    if (Ctx().Server().lookup(sql).toDouble() > 0) {
        WarnMessageBox(u"编号重复，请检查！"_s);
        core::Abort();
    }
    RequireFieldAs(ds.fieldByName(QStringLiteral("SubProjID")), u"分部分项编号"_s, QStringLiteral("dxDBTreeList1"));
    RequireFieldAs(ds.fieldByName(QStringLiteral("sName")), u"分部分项或材料名称"_s, QStringLiteral("dxDBTreeList1"));
    // The name is edited in sName alone, and SubProjName is overwritten with it at each post.
    ds.fieldByName(QStringLiteral("SubProjName")).setAsString(ds.fieldByName(QStringLiteral("sName")).asString());
    // The pinyin code is derived from the name only when it is empty. A code typed by hand is
    // kept, and renaming the item later does not change it.
    if (Field* easy = ds.findField(QStringLiteral("EasyID")); easy && easy->asString().trimmed().isEmpty())
        easy->setAsString(core::SetPinyinField(ds.fieldByName(QStringLiteral("sName")).asString(), QString()));
    RequireFieldAs(ds.fieldByName(QStringLiteral("CostID")), u"科目"_s, QStringLiteral("dxDBTreeList1"));
    RequireFieldAs(ds.fieldByName(QStringLiteral("jsType")), u"类别"_s, QStringLiteral("dxDBTreeList1"));
}

// Marks rows as audited in the data set; they reach the server with the next save. Yes takes all
// loaded rows, which is the page shown and not the other pages, and any other answer takes the
// current row.
void SubProjItemsModel::btnAudiClick() {
    if (!SubProjName.active() || SubProjName.isEmpty()) return;
    const int answer = Ask(u"是否审核全部数据？若要全部审核，请点是，只审核当前数据，请点否。"_s, core::BoxButtons::YesNo,
                           core::BoxIcon::Question);
    // An open edit is settled before the loop starts moving the cursor.
    SubProjName.checkBrowseMode();
    auto audit = [this] {
        Field& f = SubProjName.fieldByName(QStringLiteral("IsAudi"));
        // Audited rows are skipped, so they are not edited again and add nothing to the pending
        // changes.
        if (f.asBoolean()) return;
        SubProjName.edit();
        f.setAsBoolean(true);
        SubProjName.post();
    };
    if (answer == core::IDYES) {
        for (SubProjName.first(); !SubProjName.eof(); SubProjName.next()) audit();
        SubProjName.first();
    } else {
        audit();
    }
}

// ================================================================================================
// TFrmSubProjQYDE

SubProjQuotaModel::SubProjQuotaModel(const framework::AncestorEnvironment& env) : SubProjModelBase(env) {
    Caption = u"企业定额量"_s;
    FormName = QStringLiteral("FrmSubProjQYDE");
    SubProjName.setProviderName(QStringLiteral("DSP_Base033"));
    SubProjName.addCalculatedField(QStringLiteral("RecNO"), dataset::DataType::Integer);
    SubProjName.addCalculatedField(QStringLiteral("syl"), dataset::DataType::Float);
    SubProjName.onCalcFields = [](ClientDataSet& d) {
        d.fieldByName(QStringLiteral("RecNO")).setAsInteger(std::abs(d.recNo()));
        Field* ysl = d.findField(QStringLiteral("ysl"));
        Field* wcl = d.findField(QStringLiteral("wcl"));
        // The remaining quantity: ysl 120 and wcl 45 give 75. A field missing from the result
        // counts as 0.
        d.fieldByName(QStringLiteral("syl")).setAsFloat((ysl ? ysl->asFloat() : 0) - (wcl ? wcl->asFloat() : 0));
    };
    BG001.setName(QStringLiteral("BG001"));
    BG001.setProviderName(QStringLiteral("DSP_BGList"));
    BG001.addCalculatedField(QStringLiteral("RecNo"), dataset::DataType::Integer);
    BG001.onCalcFields = [](ClientDataSet& d) { d.fieldByName(QStringLiteral("RecNo")).setAsInteger(std::abs(d.recNo())); };
    ControlSet& c = Controls;
    const QString q = QStringLiteral("pnlQuery");
    c.setCaption(q, u"分部分项工程(成本)信息"_s);
    c.add(QStringLiteral("CheckBox2"), ControlKind::Check, q, u"全部展开"_s);
    c.add(QStringLiteral("CheckBox3"), ControlKind::Check, q, u"变更查询"_s);
    ControlState& look = c.add(QStringLiteral("BtnLookBG"), ControlKind::Button, q, u"查看变更"_s);
    // Hidden at first; RowChanged shows it for the rows that have variations to look at.
    look.visible = false;
    look.onClick = [this] { BtnLookBGClick(); };
    c.add(QStringLiteral("btnImportChild"), ControlKind::Button, q, u"导入到下级"_s).visible = false;
    c.add(QStringLiteral("Panel1"), ControlKind::Panel, QString()).visible = false;
    c.add(QStringLiteral("lblBG"), ControlKind::Label, QStringLiteral("Panel1"), u"双击查看变更明细内容"_s);
    // Ticking the box closes the panel. BtnLookBGClick clears the tick again, otherwise the box
    // could not close the panel a second time.
    c.add(QStringLiteral("CheckBox4"), ControlKind::Check, QStringLiteral("Panel1"), u"关闭"_s).onClick = [this] {
        if (Controls.checked(QStringLiteral("CheckBox4"))) Controls.setVisible(QStringLiteral("Panel1"), false);
    };
    ControlState& grid = c.add(QStringLiteral("DBGridEhEx1"), ControlKind::Grid, QStringLiteral("Panel1"), QString());
    grid.dataSet = &BG001;
    grid.readOnly = true;
    c.add(QStringLiteral("btnAddChild"), ControlKind::Button, QStringLiteral("PnlBotton"), u"增下级"_s).hint = u"增下级记录"_s;
    for (const char* name : {"BtnApply", "BtnRoll", "BtnROpen", "BtnExit"})
        if (ControlState* s = c.find(QString::fromLatin1(name))) s->visible = true;
}

void SubProjQuotaModel::FormCreate() {
    TheType = os::fromGbk(RunDescriptor().TheType);
    TfrmAncestorEX::FormCreate();
    Caption = u"企业定额量"_s;
    // The list and the variation bills come over different connections, so each data set gets its
    // own.
    UseConnection(SubProjName, QStringLiteral("RODSBase"));
    UseConnection(BG001, QStringLiteral("RODSMaterial"));
    LoadComboHistory();
    Query();
}

// Chooses the stored procedure and its last argument from the windows open at that moment and from
// the session. The first test that holds wins: a variation sheet open with type 15, then the IsAZ
// or ChkSubProj case, then the general call.
QString SubProjQuotaModel::QuerySql() const {
    const QString e = Controls.text(QStringLiteral("EasyID")).trimmed();
    const QString c = Controls.text(QStringLiteral("edt1")).trimmed();
    const QString n = Controls.text(QStringLiteral("edt2")).trimmed();
    const QString head = QuotedStr(comId()) + QLatin1Char(',') + QuotedStr(projId()) + QLatin1Char(',');
    // For pinyin "ab" and empty code and name, the arguments after company and project are
    // 'ab%','',''. Empty pinyin becomes '%', which as a like pattern matches any text.
    const QString args = head + QuotedStr(e + QLatin1Char('%')) + QLatin1Char(',') + QuotedStr(c) + QLatin1Char(',') + QuotedStr(n);
    const QString variations = QStringLiteral("TFrmProjBGQZ");
    if (Hooks.windowOpen && Hooks.windowOpen(variations) && Hooks.windowType && Hooks.windowType(variations) == QLatin1String("15"))
        return QStringLiteral("Exec GetCtlCost ") + args + QStringLiteral(",15");
    if (Session().IsAZ || (Hooks.chkSubProj && Hooks.chkSubProj())) {
        // With this window open the pinyin and code boxes are ignored and the name alone is passed
        // on.
        if (Hooks.windowOpen && Hooks.windowOpen(QStringLiteral("TFrmProjGCFB")))
            return QStringLiteral("Exec GetGCWCLZJ ") + head + QStringLiteral("'','',") + QuotedStr(n) + QStringLiteral(",5");
        return QStringLiteral("Exec GetGCWCLZJ ") + args + QStringLiteral(",2");
    }
    return QStringLiteral("Exec GetCtlCost ") + args + QStringLiteral(",25");
}

void SubProjQuotaModel::Query() {
    const QString sql = QuerySql();
    Ctx().Server().openSql(SubProjName, sql);
    if (SubProjName.active() && !SubProjName.isEmpty()) SubProjName.first();
    SaveComboHistory();
    // Called directly so that the button and the panel fit the new first row, also when the result
    // is empty.
    RowChanged();
    if (Queried) Queried();
}

// Has to run whenever the current row changes. An empty list or a missing field counts as not
// added and type 0, so the button is hidden. The panel is closed in any case, because its bills
// belong to the row just left.
void SubProjQuotaModel::RowChanged() {
    const bool fromVariation = SubProjName.active() && !SubProjName.isEmpty() && SubProjName.findField(QStringLiteral("IsAdd")) &&
                               SubProjName.fieldByName(QStringLiteral("IsAdd")).asBoolean();
    const int iType = SubProjName.active() && !SubProjName.isEmpty() && SubProjName.findField(QStringLiteral("iType"))
                          ? SubProjName.fieldByName(QStringLiteral("iType")).asInteger()
                          : 0;
    Controls.setVisible(QStringLiteral("BtnLookBG"), fromVariation && iType != 3);
    Controls.setVisible(QStringLiteral("Panel1"), false);
}

void SubProjQuotaModel::BtnLookBGClick() {
    if (!SubProjName.active() || SubProjName.isEmpty()) return;
    Controls.setChecked(QStringLiteral("CheckBox4"), false);
    Controls.setVisible(QStringLiteral("Panel1"), true);
    const QString sub = QuotedStr(SubProjName.fieldByName(QStringLiteral("SubProjID")).asString());
    const QString where = QStringLiteral(" subprojid=") + sub + QStringLiteral(" and comid=") + QuotedStr(comId()) +
                          QStringLiteral(" and projid=") + QuotedStr(projId());
    // Finds the bills whose machid occurs in the lines of either bg003 or bg0021 for this item,
    // company and project. The same condition serves both halves of the union.
    const QString sql = QStringLiteral("select * from bg002 where machid in (select machid from bg003 where") + where +
                        QStringLiteral(" union all select machid from bg0021 where ") + where + QStringLiteral(" )");
    Ctx().Server().openSql(BG001, sql);
    ShowColumns(BG001, BillColumns());
    // Records the bill the grid opens on, so the session holds its id before the user moves in the
    // grid.
    BGRowChanged();
}

// Pairs of field name and column heading, in display order. RecNo is the calculated field set up
// in the constructor and does not come from the server.
std::vector<std::pair<QString, QString>> SubProjQuotaModel::BillColumns() {
    return {{QStringLiteral("RecNo"), u"序号"_s},         {QStringLiteral("IsAudi"), u"审核"_s}, {QStringLiteral("BillNO"), u"流水号"_s},
            {QStringLiteral("JSYear"), u"年"_s},          {QStringLiteral("JSMonth"), u"月"_s},  {QStringLiteral("JSTYPE"), u"变更类型"_s},
            {QStringLiteral("TotalMoney"), u"变更金额"_s}};
}

// Publishes the current bill's id through the session. With no bill in the grid the earlier id is
// left in place.
void SubProjQuotaModel::BGRowChanged() {
    if (!BG001.active() || BG001.isEmpty()) return;
    Session().VariationID = BG001.fieldByName(QStringLiteral("machid")).asString();
}

void SubProjQuotaModel::BGDoubleClick() {
    if (!BG001.active() || BG001.isEmpty() || !Hooks.runAction) return;
    // The id is stored again before the action starts, so the window it opens finds the bill that
    // was double-clicked.
    BGRowChanged();
    const int operType = BG001.fieldByName(QStringLiteral("OperType")).asInteger();
    // Type 2 runs the action that opens the variation sheet, type 3 the one for variation pricing;
    // with other types nothing happens.
    if (operType == 2) Hooks.runAction(QStringLiteral("ActNBBGQZ"));
    else if (operType == 3) Hooks.runAction(QStringLiteral("ActiBGQZQY"));
}

// Lets a row be chosen when it is audited, is not of type 3 and FocusedTicked is set; otherwise
// the click has no effect and shows no message. The two field tests differ: without an iType field
// the row may still pass, without IsAudi it is refused.
void SubProjQuotaModel::btnOKClick() {
    if (DirectoryMode() || !SubProjName.active() || SubProjName.isEmpty()) return;
    if (SubProjName.findField(QStringLiteral("iType")) && SubProjName.fieldByName(QStringLiteral("iType")).asInteger() == 3) return;
    if (!SubProjName.findField(QStringLiteral("IsAudi")) || !SubProjName.fieldByName(QStringLiteral("IsAudi")).asBoolean()) return;
    if (!FocusedTicked) return;
    // The base still refuses the choice while there are unsaved changes, then sets the result and
    // closes the window.
    SubProjModelBase::btnOKClick();
}

}  // namespace veltrane::boq
