/*
 * Browses companies, projects and unit works in a tree and edits the project rows of base002. A
 * click on a node runs dxDBTreeList1Click, which settles pending changes, shows the matching page
 * and loads the node's record into CdsMaster. Insert, edit and audit change that local record;
 * SysProjNameBeforePost completes it on a post, and BtnApplyClick sends it and rereads tree and
 * record. Deleting and initialising go to the server at once. The flags page_, copying_ and
 * passwordTyped_ tie the steps together: which page is up, whether code is copying field values,
 * and whether the user typed a password.
 */
#include "projunitinfo.h"
#include <QCheckBox>
#include <QTreeView>

#include "params/sysparams.h"

#include "common/rules_common.h"
#include "veltrane/core/helpers/clock.h"
#include "veltrane/framework/grid/fieldtitles.h"
#include "veltrane/framework/ancestors/directory_helpers.h"
#include "veltrane/framework/server/server.h"
#include "veltrane/admin/tree_window.h"
#include "veltrane/core/helpers/cipher.h"
#include "veltrane/core/session/dm_client.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/helpers/pinyin.h"
#include "veltrane/core/helpers/progress.h"
#include "veltrane/core/update/projecttransfer.h"
#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"
#include "veltrane/core/helpers/settings.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/mainwindow/treeimages.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/mainwindow/windowregistry.h"
#include "veltrane/framework/ancestors/ancestor_window.h"
#include "veltrane/framework/grid/gridexport.h"
#include "veltrane/os/gbk.h"
#include "veltrane/os/ini.h"
#include "veltrane/os/shell.h"

#include <QDir>
#include <QInputDialog>

namespace veltrane::admin {

namespace {

// The key of the end-project code when the setting is absent (15 printable characters).
const char* const kDefaultEndProjectKey = "Vt#EndProj-2014";

// Fields neither copied into a new record nor exported.
const QStringList& identityFields() {
    static const QStringList f = {QStringLiteral("AID"), QStringLiteral("ProjID"), QStringLiteral("sNO"), QStringLiteral("ProjName"),
                                  QStringLiteral("IsAudi")};
    return f;
}

// Names are compared without regard to case, so the server may return the columns in another
// spelling.
bool isIdentity(const Field& f) { return identityFields().contains(f.fieldName(), Qt::CaseInsensitive); }

// One box of the project page. The field name is read as UTF-8 because some columns of base002
// have Chinese names. An entry without a dictionary gets no items from Sys007.
struct Input {
    const char* name;
    const char* caption;
    const char* field;
    ControlKind kind;
    bool projectOnly;                  // tag 33: hidden for unit works
    const char* dictionary = nullptr;  // Sys007 type of the combo's items
};

// The table is read twice: the constructor makes the controls from it, and FormCreate fills the
// combos that name a dictionary. Two combos may share one dictionary type, as the two manager
// levels do. DekDispName is no column of base002 but a lookup field that FormCreate adds.
const Input kInputs[] = {
    {"DBEProjID", "项目编号", "ProjID", ControlKind::Edit, false},
    {"DBEsNO", "项目代码", "sNO", ControlKind::Edit, false},
    {"DBEProjName", "项目名称", "ProjName", ControlKind::Edit, false},
    {"DBEEasyID", "简码", "EasyID", ControlKind::Edit, false},
    {"DBEState", "项目状态", "State", ControlKind::Combo, false},
    {"DBECGComName", "发包人(甲方)", "CGComName", ControlKind::Edit, false},
    {"DBEOwnerName", "业主名称", "OwnerName", ControlKind::Edit, false},
    {"DBEOwerType", "发包人性质", "OwerType", ControlKind::Combo, false, "业主类型"},
    {"DBEProjStruct", "工程结构", "ProjStruct", ControlKind::Combo, false, "工程结构"},
    {"DBETotalMoney", "合同金额", "TotalMoney", ControlKind::Edit, false},
    {"DBEBeginTime", "开工日期", "BeginTime", ControlKind::Date, false},
    {"DBEFinishTime", "完工日期", "FinishTime", ControlKind::Date, false},
    {"DBEEndTime", "竣工日期", "EndTime", ControlKind::Date, false},
    {"DBECompletTime", "中止日期", "CompletTime", ControlKind::Date, false},
    {"DBEBuildMode", "施工方式", "BuildMode", ControlKind::Combo, false, "施工方式"},
    {"DBEProjType", "工程类别", "ProjType", ControlKind::Edit, false},
    {"DBEConstructType", "房屋建筑类型", "ConstructType", ControlKind::Edit, false},
    {"DBECaseNO", "备案编号", "CaseNO", ControlKind::Edit, false},
    {"DBEPasswd", "接收密码", "passwd", ControlKind::Edit, false},
    {"DBESettled", "工程结算", "竣工造价", ControlKind::Edit, false},
    {"DBEDekDispName", "定额库", "DekDispName", ControlKind::Edit, false},
    {"DBComboBoxS", "省", "省", ControlKind::Combo, true},
    {"DBComboBoxCity", "市", "市", ControlKind::Combo, true},
    {"DBEDistrict", "区县", "区县", ControlKind::Edit, true},
    {"DBEADDR", "具体地点", "ADDR", ControlKind::Edit, true},
    {"DBEProjMgr", "项目经理", "ProjMgr", ControlKind::Edit, true},
    {"DBEMgrLevel", "经理级别", "经理级别", ControlKind::Combo, true, "经理级别"},
    {"DBEExecMgr", "执行经理", "执行经理", ControlKind::Edit, true},
    {"DBEExecMgrLevel", "执行经理级别", "执行经理级别", ControlKind::Combo, true, "经理级别"},
    {"DBECarryMode", "承接方式", "CarryMode", ControlKind::Combo, true, "承接方式"},
    {"DBEStockMode", "大宗材料采购方式", "StockMode", ControlKind::Combo, true, "采购方式"},
    {"DBEPayMode", "工程款支付控制方式", "PayMode", ControlKind::Combo, false, "工程款支付控制方式"},
    {"DBEPartnerKind", "合作方性质", "合作方性质", ControlKind::Combo, false, "合作方性质"},
    {"DBEFeeRate", "管理费率", "管理费率", ControlKind::Edit, true},
    {"DBEDeposit", "合作方所交抵押金金额", "合作方所交抵押金金额", ControlKind::Edit, true},
    {"DBEPlanBeginTime", "计划开工", "PlanBeginTime", ControlKind::Date, true},
    {"DBEPlanEndTime", "计划竣工", "PlanEndTime", ControlKind::Date, true},
    {"DBELRZB", "利润指标", "LRZB", ControlKind::Edit, true},
    {"DBETaxSum", "税率", "TaxSum", ControlKind::Edit, true},
    {"DBESMemo", "备注", "SMemo", ControlKind::Edit, false},
};

// Dates a new record starts without (the start date becomes today).
const char* const kClearedDates[] = {"PlanBeginTime", "PlanEndTime", "EndTime", "FinishTime", "CompletTime"};

// The project dataset as a table for the spreadsheet export: display labels, one row per record,
// identity fields left out.
class ProjectTable : public framework::GridTable {
public:
    // Builds the map from grid column to field index once. With the fields AID, ProjID and State,
    // in that order, the map holds just 2, and column 0 is State. The table refers to the dataset
    // without owning it, so it must not outlive it, and the field list must not change while it is
    // in use.
    explicit ProjectTable(ClientDataSet& ds) : ds_(ds) {
        for (int i = 0; i < ds.fieldCount(); ++i)
            if (!isIdentity(ds.field(i))) fields_.push_back(i);
    }
    int columnCount() const override { return static_cast<int>(fields_.size()); }
    QString title(int c) const override { return ds_.field(fields_[c]).displayLabel(); }
    int width(int) const override { return 100; }
    // Dates are sorted out first, then numbers; whatever is left goes out as text.
    framework::ColumnKind kind(int c) const override {
        const dataset::DataType t = ds_.field(fields_[c]).dataType();
        if (dataset::isDateType(t)) return framework::ColumnKind::DateTime;
        return dataset::isNumericType(t) ? framework::ColumnKind::Number : framework::ColumnKind::Text;
    }
    int rowCount() const override { return ds_.rowsShown(); }
    QString text(int r, int c) const override { return ds_.textAt(r, fields_[c]); }
    QVariant value(int r, int c) const override { return ds_.valueAt(r, fields_[c]); }

private:
    ClientDataSet& ds_;
    std::vector<int> fields_;
};

// Called after each open of the project dataset. The labels are also the column titles of the
// export, since ProjectTable takes its titles from displayLabel.
void labelProjectFields(ClientDataSet& ds) {
    SetFieldLabels(ds, {{"ProjID", "项目编号"},
                        {"sNO", "项目代码"},
                        {"ProjName", "项目名称"},
                        {"State", "项目状态"},
                        {"CGComName", "发包人(甲方)"},
                        {"CarryMode", "承接方式"},
                        {"OwerType", "发包人性质"},
                        {"ProjStruct", "工程结构"},
                        {"TotalMoney", "合同金额"},
                        {"ADDR", "具体地点"},
                        {"BeginTime", "开工日期"},
                        {"EndTime", "竣工日期"},
                        {"FinishTime", "完工日期"},
                        {"CompletTime", "中止日期"},
                        {"BuildMode", "施工方式"},
                        {"StockMode", "大宗材料采购方式"},
                        {"竣工造价", "工程结算"},
                        {"OwnerName", "业主名称"},
                        {"PayMode", "工程款支付控制方式"},
                        {"ProjType", "工程类别"},
                        {"ConstructType", "房屋建筑类型"},
                        {"CaseNO", "备案编号"},
                        {"EasyID", "简码"},
                        {"passwd", "接收密码"},
                        {"IsAudi", "审核"},
                        {"IsJS", "记中标收入"},
                        {"IsCZSB", "产值报送"},
                        {"IsLock", "结束"}});
}

}  // namespace

// Builds the controls and the default callbacks; it reads no data. The rows and the pick lists
// follow in FormCreate.
TFrmProjUnitInfo::TFrmProjUnitInfo(const framework::AncestorEnvironment& env) : framework::TFrmAncestorEXSingle(env) {
    Caption = QStringLiteral("建设项目");
    KeyFieldName = QStringLiteral("ProjID");
    CdsMaster.setName(QStringLiteral("SysProjName"));
    CdsMaster.setProviderName(QStringLiteral("DSP_SysProjName"));
    CDSTree.setName(QStringLiteral("CDSTree"));
    CDSTree.setProviderName(QStringLiteral("DSP_SysProjNameTree"));
    // These four share one provider and differ only in the SQL they are given.
    for (ClientDataSet* ds : {&SysComName, &Regions, &Dictionary, &QryDEK}) ds->setProviderName(QStringLiteral("DSP_PickData"));
    framework::ControlSet& c = Controls;
    c.setVisible(QStringLiteral("pnlGRID"), false);
    // the company page
    c.add(QStringLiteral("pnlCompany"), ControlKind::Panel, QString(), QStringLiteral("公司信息"));
    const char* const company[][3] = {{"edtComID", "公司编号", "ComID"},
                                      {"edtComSimName", "简称", "ComSimName"},
                                      {"edtComName", "公司名称", "ComName"},
                                      {"edtParentID", "上级编号", "ParentID"},
                                      {"edtCEO", "负责人", "CEO"},
                                      {"edtTel", "电话", "Tel"},
                                      {"edtFax", "传真", "Fax"},
                                      {"edtRegTime", "成立日期", "RegTime"}};
    for (const auto& in : company) {
        ControlState& s = BoundControl(c, in[0], ControlKind::Edit, QStringLiteral("pnlCompany"), in[1], SysComName, in[2]);
        // Companies are only shown in this window, so their boxes take no input.
        s.readOnly = true;
    }
    // the project page
    c[QStringLiteral("pnlInput")].caption = QStringLiteral("项目信息");
    for (const Input& in : kInputs) {
        ControlState& s = c.add(QString::fromLatin1(in.name), in.kind, QStringLiteral("pnlInput"), QString::fromUtf8(in.caption));
        s.dataSet = &CdsMaster;
        s.field = QString::fromUtf8(in.field);
        // The tag marks the boxes that showProject hides for a unit work; the number itself has no
        // other use here.
        if (in.projectOnly) s.tag = 33;
    }
    c[QStringLiteral("DBEState")].items = {QStringLiteral("施工"), QStringLiteral("完工"), QStringLiteral("中止"), QStringLiteral("竣工")};
    const char* const checks[][3] = {{"DBCIsAudi", "审核", "IsAudi"},
                                     {"DBCIsJS", "记中标收入", "IsJS"},
                                     {"DBCIsCZSB", "产值报送", "IsCZSB"},
                                     {"DBCIsLock", "结束", "IsLock"}};
    for (const auto& ck : checks) {
        BoundControl(c, ck[0], ControlKind::Check, QStringLiteral("pnlInput"), ck[1], CdsMaster, ck[2]);
    }
    // The box only displays the lock; btnLockClick sets it after its own checks.
    c[QStringLiteral("DBCIsLock")].readOnly = true;
    c[QStringLiteral("DBComboBoxS")].onClick = [this] { DBComboBoxSChange(); };
    // search and buttons
    c.setVisible(QStringLiteral("pnlQuery"), true);
    c.add(QStringLiteral("edtLook"), ControlKind::Edit, QStringLiteral("pnlQuery"), QStringLiteral("查找编号或者名称"));
    // Returns the new control so that a caller can go on setting it, as the lock button does to
    // start hidden.
    auto button = [&](const char* name, const char* caption, const QString& parent, std::function<void()> fn) -> ControlState& {
        ControlState& b = c.add(QString::fromLatin1(name), ControlKind::Button, parent, QString::fromUtf8(caption));
        b.onClick = std::move(fn);
        return b;
    };
    button("btnLook", "查找", QStringLiteral("pnlQuery"), [this] { btnLookClick(); });
    ControlState& expand = c.add(QStringLiteral("ChkBZK"), ControlKind::Check, QStringLiteral("pnlQuery"), QStringLiteral("展开项目"));
    expand.checked = true;
    expand.onClick = [this] { ChkBZKClick(); };
    c.add(QStringLiteral("chkAutoSave"), ControlKind::Check, QStringLiteral("pnlQuery"), QStringLiteral("修改自动保存"));
    c.setVisible(QStringLiteral("btnQryEx"), false);
    c[QStringLiteral("BtnInsert")].hint = QStringLiteral("增加项目");
    button("BtnAddChild", "添加单位工程/阶段", QStringLiteral("PnlBotton"), [this] { BtnAddChildClick(); });
    button("btnLock", "结束项目", QStringLiteral("PnlBotton"), [this] { btnLockClick(); }).visible = false;
    button("btnExcel", "导出(&E)", QStringLiteral("PnlBotton"), [this] { btnExcelClick(); });
    c.setCaption(QStringLiteral("btnOK"), QStringLiteral("进入项目(&O)"));
    // auditing is the tool bar's "审核": the bottom row keeps no audit buttons
    c.setVisible(QStringLiteral("btnAudi"), false);
    c.setVisible(QStringLiteral("BtnReAudi"), false);
    // An inherited button takes on a new role here: its click arrives in BtnDownLoadClick, which
    // runs InitProj.
    ControlState& init = c[QStringLiteral("BtnDownLoad")];
    init.caption = QStringLiteral("初始化");
    init.visible = true;
    c.setVisible(QStringLiteral("TbtnAudi"), true);
    ControlState& settings = c.add(QStringLiteral("mniN1ywsz"), ControlKind::MenuItem, QStringLiteral("AdvPopupMenuOper"),
                                   QStringLiteral("项目设置"));
    settings.onClick = [this] { mniN1ywszClick(); };
    ControlState& addUnit = c[QStringLiteral("mnuAddChild")];
    addUnit.caption = QStringLiteral("增加单位工程");
    addUnit.visible = true;
    addUnit.onClick = [this] { BtnAddChildClick(); };
    for (const char* name : {"mniClear", "mniMove"})
        c.add(QString::fromLatin1(name), ControlKind::MenuItem, QStringLiteral("AdvPopupMenuOper"),
              QString::fromUtf8(name == std::string_view("mniClear") ? "清除数据" : "移动数据"));

    // The outward effects from here on are callbacks with defaults, so the rules below can run
    // without a real dialog, shell or session switch.
    EnterProject = [this](const QString& comId, const QString& projId) { Store().ChooseProject(comId, projId); };
    // The lock is held for as long as the settings window is open. The keys are handed over while
    // the window is being prepared, and its FormShow then reads the rows of this project instead
    // of the session's.
    ShowProjectSettings = [](const QString& comId, const QString& projId) {
        std::lock_guard<core::ModalLock> lock(core::AppModalLock());
        ShowAdminModal(QStringLiteral("TFrmSysParams"), [&](framework::AncestorWindow& w) {
            if (auto* rules = dynamic_cast<TFrmSysParams*>(&w.Form())) rules->SetKeys(comId, projId);
        });
        core::EndProgress();
    };
    AskText = [this](const QString& title, const QString& prompt) -> std::optional<QString> {
        bool ok = false;
        const QString text = QInputDialog::getText(Owner, title, prompt, QLineEdit::Password, QString(), &ok);
        // A cancelled box gives no value at all, which differs from an empty text confirmed with
        // OK; btnLockClick stops on the former.
        if (!ok) return std::nullopt;
        return text;
    };
    OpenFile = [](const QString& path) { os::shellOpen(path); };
    Today = [] { return core::Today(); };
}

// The kind of the selected node: 9 for a company, 0 for a project, 1 for a unit work, and -1 when
// the tree is closed or empty. Callers test for these values, so -1 falls through all their cases.
int TFrmProjUnitInfo::NodeKind() const {
    if (!CDSTree.active() || CDSTree.isEmpty()) return -1;
    return CDSTree.fieldByName(QStringLiteral("IsSingleProj")).asInteger();
}

// An empty result stands for both no node and an empty field, so callers need only one test.
QString TFrmProjUnitInfo::treeText(const char* field) const {
    if (!CDSTree.active() || CDSTree.isEmpty()) return QString();
    return CDSTree.fieldByName(QString::fromLatin1(field)).asString();
}

QString TFrmProjUnitInfo::EndProjectKey() {
    const QString key = os::IniFile(core::ClientIniPath()).readString(QStringLiteral("Trans"), QStringLiteral("EndProjKey")).trimmed();
    // The text is trimmed when read, so a setting of blanks counts as absent.
    return key.isEmpty() ? QString::fromLatin1(kDefaultEndProjectKey) : key;
}

// The date takes ten characters and the project number follows it, so the code changes with the
// day and with the project. From the enciphered text the first nine characters are skipped and up
// to sixteen taken; a shorter text gives a shorter code.
QString TFrmProjUnitInfo::EndProjectCode(const QDate& day, const QString& projId, const QString& key) {
    return core::EncipherText(day.toString(QStringLiteral("yyyy-MM-dd")) + projId, key).mid(9, 16);
}

// Derives the state from the dates that have passed; a missing or future date has no effect. With
// a finish date and an acceptance date both before now, the result is first 完工 and then 竣工. If
// none has passed, the current state is kept, and 施工 is used only when that is blank.
QString TFrmProjUnitInfo::StateFromDates(const QDateTime& finish, const QDateTime& suspend, const QDateTime& accept, const QDateTime& now,
                                         const QString& current) {
    QString state = current;
    // in this order: a later rule overwrites an earlier one
    if (finish.isValid() && finish < now) state = QStringLiteral("完工");
    if (suspend.isValid() && suspend < now) state = QStringLiteral("中止");
    if (accept.isValid() && accept < now) state = QStringLiteral("竣工");
    if (state.trimmed().isEmpty()) state = QStringLiteral("施工");
    return state;
}

void TFrmProjUnitInfo::FormCreate() {
    // The connection is set on all datasets before anything is read.
    for (ClientDataSet* ds : {&CdsMaster, &CDSTree, &SysComName, &Regions, &Dictionary, &QryDEK})
        UseConnection(*ds, QStringLiteral("RODSBase"));
    TFrmAncestorEXSingle::FormCreate();
    // The descriptor's caption wins over the one set in the constructor; its text is GBK and must
    // be converted.
    Caption = RunDescriptor().CaptionName.isEmpty() ? Caption : os::fromGbk(RunDescriptor().CaptionName);
    // the tree's columns: name, code and start date
    framework::KeepFieldTitles(CDSTree, {{"ProjName", "名称"}, {"sID", "编号"}, {"BeginTime", "开工日期"}});
    ProgressScope progress(Env);
    // The window starts on the company page; no project is loaded yet.
    showPage(0);
    const core::TGVar& g = Session();
    const QString type = os::fromGbk(RunDescriptor().TheType);
    // The order must match targets below, as packets are assigned by position. The first query has
    // to end with its condition, because showCompany later extends it with an "or".
    const std::vector<framework::ProviderSql> items = {
        {QStringLiteral("DSP_PickData"), QStringLiteral(" select * from base001 where   ") + g.GetComFilter()},
        {QStringLiteral("DSP_PickData"), QStringLiteral(" select * from sys008")},
        {QStringLiteral("DSP_PickData"), QStringLiteral(" select * from Sys007")},
        {QStringLiteral("DSP_SysProjNameTree"),
         QStringLiteral(" Exec GetQryData ") + QuotedStr(g.UserComID) + QStringLiteral(",'','','',") + QuotedStr(g.UserID) +
             QStringLiteral(",'','','','','','','','',") + (type.isEmpty() ? QStringLiteral("99") : type)},
    };
    // All four reads go to the server in one call, which saves a round trip for each.
    const std::vector<QByteArray> packets = Ctx().Server().read(items, framework::BatchService::Base);
    ClientDataSet* targets[] = {&SysComName, &Regions, &Dictionary, &CDSTree};
    for (int i = 0; i < 4; ++i) {
        targets[i]->close();
        // The data comes from the batch, not from an open with this text. The text is still stored
        // because showCompany and reloadTree read it back to repeat or extend the query.
        targets[i]->setCommandText(items[static_cast<size_t>(i)].sql);
        targets[i]->setData(packets[static_cast<size_t>(i)]);
    }
    // pick lists
    for (const Input& in : kInputs) {
        // Combos without a dictionary keep the items they have, such as the fixed states set in
        // the constructor.
        if (!in.dictionary) continue;
        QStringList names;
        for (int r = 0; r < Dictionary.rowsShown(); ++r)
            if (Dictionary.textAt(r, Dictionary.fieldByName(QStringLiteral("sType")).index()) == QString::fromUtf8(in.dictionary))
                names << Dictionary.textAt(r, Dictionary.fieldByName(QStringLiteral("sName")).index());
        Controls[QString::fromLatin1(in.name)].items = names;
    }
    // Only the provinces are listed at first; DBComboBoxSChange reads the cities of the chosen
    // one.
    QStringList provinces;
    for (int r = 0; r < Regions.rowsShown(); ++r)
        if (Regions.textAt(r, Regions.fieldByName(QStringLiteral("sType")).index()) == QStringLiteral("省"))
            provinces << Regions.textAt(r, Regions.fieldByName(QStringLiteral("CityName")).index());
    Controls[QStringLiteral("DBComboBoxS")].items = provinces;
    // The right to add is taken over from the insert button, which the base class has set up by
    // now, and CanAdd is required as well.
    Controls.setEnabled(QStringLiteral("BtnAddChild"), Controls.enabled(QStringLiteral("BtnInsert")) && CanAdd);
    // the tool bar's "审核" audits with the audit right only
    Controls.setEnabled(QStringLiteral("TbtnAudi"), CanAudit);
    // "进入项目(&O)" waits for a project to be shown; the hidden grid picks nothing
    Controls.setVisible(QStringLiteral("btnOK"), false);
    GridDblClickPicks = false;
    CdsMaster.afterOpen = [](ClientDataSet& ds) { labelProjectFields(ds); };
    // the quota library by its name; the audit flag only for users who see every record
    Ctx().Server().openSql(QryDEK, QStringLiteral("select distinct dekname,dektable from Sys_DekList"));
    // The test keeps the field from being added a second time. The dataset is closed before its
    // field list is changed.
    if (!CdsMaster.findField(QStringLiteral("DekDispName"))) {
        CdsMaster.close();
        CdsMaster.addLookupField(QStringLiteral("DekDispName"), dataset::DataType::String, 50, QStringLiteral("DekName"), &QryDEK,
                                 QStringLiteral("dektable"), QStringLiteral("dekname"));
    }
    Controls[QStringLiteral("DBEDekDispName")].readOnly = true;
    // Below data level 10 the audit box can only be read.
    Controls[QStringLiteral("DBCIsAudi")].readOnly = g.UserDataLevel < 10;
    CdsMaster.beforePost = [this](ClientDataSet& ds) { SysProjNameBeforePost(ds); };
    // the project record starts empty until a node is clicked
    Ctx().Server().openSql(CdsMaster, QStringLiteral("select * from base002 where 1=0"));
    if (Field* pw = CdsMaster.findField(QStringLiteral("passwd")))
        pw->onChange = [this](Field&) {
            // Values that code copies into the field do not count as typed; newRecord and
            // SysProjNameBeforePost raise copying_ for that purpose.
            if (!copying_) passwordTyped_ = true;
        };
    FillPinyinFromName(CdsMaster, QStringLiteral("ProjName"));
}

void TFrmProjUnitInfo::FormShow() {
    TFrmAncestorEXSingle::FormShow();
    // The start state of the tree follows the tick set in the constructor.
    TreeExpanded = Controls.checked(QStringLiteral("ChkBZK"));
}

// Page 0 is the company, page 1 the project. The choice is remembered because AfterCancel restores
// it and newRecord asks whether a project was on show.
void TFrmProjUnitInfo::showPage(int page) {
    page_ = page;
    Controls.setVisible(QStringLiteral("pnlCompany"), page == 0);
    Controls.setVisible(QStringLiteral("pnlInput"), page == 1);
}

void TFrmProjUnitInfo::AfterCancel() { showPage(page_); }

// Loads one record and adapts the page to its kind. Both kinds use the same boxes, so captions and
// visibility are set on each call, not just when the kind changes.
void TFrmProjUnitInfo::showProject(const QString& sql, bool unitWork) {
    showPage(1);
    Ctx().Server().openSql(CdsMaster, sql);
    Controls.setCaption(QStringLiteral("DBEProjName"), unitWork ? QStringLiteral("单位工程名称") : QStringLiteral("项目名称"));
    Controls.setCaption(QStringLiteral("DBEsNO"), unitWork ? QStringLiteral("单位工程代码") : QStringLiteral("项目代码"));
    for (ControlState& c : Controls.all())
        if (c.tag == 33) c.visible = !unitWork;
    // Cleared after the open: a password typed for the record before must not cause this record's
    // stored one to be enciphered again.
    passwordTyped_ = false;
}

// Finds the company among the rows already read, then asks the server, and at last shows an empty
// page.
void TFrmProjUnitInfo::showCompany(const QString& comId) {
    showPage(0);
    // The filter must go before the search. One left from a company without a row would hide all
    // the rows, and the locate would find nothing.
    SysComName.setFiltered(false);
    const QString key = QStringLiteral("ComID");
    if (SysComName.locate(key, comId, dataset::LocateCaseInsensitive)) return;
    // The companies read on opening are those of the user's company range; the tree of a user who
    // sees every company holds others. Such a company is read when its node is first clicked, and
    // the server answers only for a company the user may see.
    if (!comId.isEmpty()) {
        // The condition is added to the existing query, so the companies read before stay
        // available. The read replaces the rows, which is why the search is repeated.
        Ctx().Server().openSql(SysComName, SysComName.commandText() + QStringLiteral(" or ComID=") + QuotedStr(comId));
        if (SysComName.locate(key, comId, dataset::LocateCaseInsensitive)) return;
    }
    // no row of the company: the page shows none rather than the company shown before
    SysComName.setFilter(key + QLatin1Char('=') + QuotedStr(comId));
    SysComName.setFiltered(true);
}

// The central step after each change of node: btnLookClick and BtnDelClick call it too. Pending
// changes are dealt with first, because showProject reopens CdsMaster and would drop them. After
// that the page and the buttons are set for the kind of the node.
void TFrmProjUnitInfo::dxDBTreeList1Click() {
    Controls.setVisible(QStringLiteral("btnLock"), false);
    if (core::DataSetHasChanges(&CdsMaster)) {
        if (Controls.checked(QStringLiteral("chkAutoSave"))) {
            // A record still being edited is posted first, which runs SysProjNameBeforePost; only
            // posted changes can be sent.
            if (Editing(CdsMaster)) CdsMaster.post();
            if (CanEdit) ApplyMasterUpdates();
        } else if (CanEdit) {
            // Any answer but yes ends the click here. The old record and its changes stay on the
            // page although the tree already stands on the new node.
            if (Ask(QStringLiteral("尚未提交数据，是否确认放弃？"), core::BoxButtons::YesNo) != core::IDYES) return;
            CdsMaster.cancel();
            CdsMaster.cancelUpdates();
        }
    }
    const int kind = NodeKind();
    const QString sid = treeText("sID");
    if (kind == 9) {
        showCompany(treeText("ComID"));
    } else if (kind == 1) {
        // The tree's key is a mark for the kind followed by company and project number. For
        // company 01 and project 01007G the node is XM0101007G, and the query builds the same text
        // from the row to compare it. Unit works use DWGC as their mark.
        showProject(QStringLiteral("select * from base002 where 'DWGC'+ComID+ProjID=") + QuotedStr(sid) + QLatin1Char(' '), true);
    } else if (kind == 0) {
        showProject(QStringLiteral("select * from base002 where 'XM'+ComID+ProjID=") + QuotedStr(sid), false);
        // The test for an empty dataset comes first: the node may have no record to read the flag
        // from.
        const bool locked = !CdsMaster.isEmpty() && CdsMaster.fieldByName(QStringLiteral("IsLock")).asBoolean();
        Controls.setVisible(QStringLiteral("btnLock"), true);
        Controls.setEnabled(QStringLiteral("btnLock"), !locked);
    }
    // The settings belong to a project, so the menu item is off for companies and unit works.
    Controls.setEnabled(QStringLiteral("mniN1ywsz"), kind == 0);
    // only a project is entered: a unit work belongs to the project the user enters
    Controls.setVisible(QStringLiteral("btnOK"), kind == 0 && !CdsMaster.isEmpty());
}

// Starts a new record, as a copy of the project on show if there is one. The steps are ordered so
// that later ones overwrite earlier ones: copied values, then company and parent, then the unit
// work's parent, then dates and state.
void TFrmProjUnitInfo::newRecord(bool unitWork, const QString& parent) {
    const bool shown = page_ == 1 && CdsMaster.active() && !CdsMaster.isEmpty();
    // The values are taken before the insert, because afterwards the dataset stands on the new,
    // empty row.
    std::vector<std::pair<QString, QVariant>> remembered;
    if (shown)
        for (int i = 0; i < CdsMaster.fieldCount(); ++i) {
            Field& f = CdsMaster.field(i);
            // Identity fields must be new for the new record. Calculated and lookup fields, such
            // as DekDispName, follow from other fields and are not written.
            if (!isIdentity(f) && !f.isCalculated() && !f.isLookup()) remembered.emplace_back(f.fieldName(), f.value());
        }
    showPage(1);
    // The base class is named on purpose: this class's own BtnInsertClick would call newRecord
    // again.
    TFrmAncestorEXSingle::BtnInsertClick();
    // Without this flag the copied password would count as typed, and the post would encipher the
    // already enciphered text once more.
    copying_ = true;
    for (const auto& [name, value] : remembered) CdsMaster.fieldByName(name).setValue(value);
    copying_ = false;
    passwordTyped_ = false;
    // The lock is copied along with the other fields, so it has to be taken off again.
    CdsMaster.fieldByName(QStringLiteral("IsLock")).setAsBoolean(false);
    if (shown) {
        CdsMaster.fieldByName(QStringLiteral("ComID")).setAsString(treeText("ComID"));
        // Set for the copy in general; for a unit work the block below turns it into 1 and
        // replaces the parent.
        CdsMaster.fieldByName(QStringLiteral("IsSingleProj")).setAsInteger(0);
        // a new project belongs to the company, whatever the copied record belonged to
        CdsMaster.fieldByName(QStringLiteral("ParentID")).setAsString(treeText("ComID"));
    } else if (!unitWork && NodeKind() == 9) {
        CdsMaster.fieldByName(QStringLiteral("ComID")).setAsString(treeText("ComID"));
        CdsMaster.fieldByName(QStringLiteral("ParentID")).setAsString(treeText("ComID"));
    }
    if (unitWork) {
        CdsMaster.fieldByName(QStringLiteral("ParentID")).setAsString(parent);
        CdsMaster.fieldByName(QStringLiteral("IsSingleProj")).setAsInteger(1);
    }
    CdsMaster.fieldByName(QStringLiteral("BeginTime")).setAsDate(Today());
    // Cleared after the copying. Otherwise the old project's past dates would let StateFromDates
    // give the new record a finished state on its first post.
    for (const char* d : kClearedDates) CdsMaster.fieldByName(QString::fromLatin1(d)).clear();
    CdsMaster.fieldByName(QStringLiteral("State")).setAsString(QStringLiteral("施工"));
    if (FocusControl) FocusControl(QStringLiteral("DBEProjName"));
}

void TFrmProjUnitInfo::BtnInsertClick() { newRecord(false, QString()); }

// Adds a unit work to the selected project. If a unit work is selected, the new one becomes its
// sibling, so unit works do not nest.
void TFrmProjUnitInfo::BtnAddChildClick() {
    if (NodeKind() != 0 && NodeKind() != 1) {
        WarnMessageBox(QStringLiteral("请先选择一个项目!"));
        core::Abort();
    }
    // A node without a loaded record gives no parent to attach to.
    if (CdsMaster.isEmpty()) core::Abort();
    const bool unit = CdsMaster.fieldByName(QStringLiteral("IsSingleProj")).asInteger() == 1;
    // On project 01007G the parent is 01007G itself. On a unit work below it the parent is read
    // from ParentID, which gives 01007G again.
    const QString parent = CdsMaster.fieldByName(unit ? QStringLiteral("ParentID") : QStringLiteral("ProjID")).asString();
    newRecord(true, parent);
}

void TFrmProjUnitInfo::BtnEditClick() {
    // A company node has nothing to edit here, so the click does nothing.
    if (NodeKind() != 0 && NodeKind() != 1) return;
    showPage(1);
    TFrmAncestorEXSingle::BtnEditClick();
    if (FocusControl) FocusControl(QStringLiteral("DBEsNO"));
}

// Completes and checks the record on each post. The order follows the dependencies: the company
// serves as default parent, the parent starts the project number, and the number fills the empty
// codes and gives the group. An abort stops the post, with the fields filled so far left in the
// edited record.
void TFrmProjUnitInfo::SysProjNameBeforePost(ClientDataSet& ds) {
    const core::TGVar& g = Session();
    Field& com = ds.fieldByName(QStringLiteral("ComID"));
    // The selected node decides the company; the field's own value is kept only when the tree
    // gives none.
    if (!treeText("ComID").isEmpty()) com.setAsString(treeText("ComID"));
    RequireField(ds.fieldByName(QStringLiteral("ProjName")), QStringLiteral("DBEProjName"));
    Field& parent = ds.fieldByName(QStringLiteral("ParentID"));
    // A record without a parent hangs directly under its company.
    if (parent.asString().isEmpty()) parent.setAsString(com.asString());
    RequireFieldAs(com, QStringLiteral("公司"));
    const bool unit = ds.fieldByName(QStringLiteral("IsSingleProj")).asInteger() == 1;
    Field& id = ds.fieldByName(QStringLiteral("ProjID"));
    // A number is drawn only while the field is blank, so posting the record again uses up no
    // further one. If the server gives 007 for parent 01, the project becomes 01007G; if it then
    // gives 002 for that project, its unit work becomes 01007G002P. The last letter tells the two
    // kinds apart.
    if (id.asString().trimmed().isEmpty())
        id.setAsString(parent.asString() + Ctx().Server().nextNumber(QStringLiteral("机构编号") + parent.asString(), 3) +
                       (unit ? QLatin1Char('P') : QLatin1Char('G')));
    // Runs after the number is settled, since empty codes take it over; codes the user typed stay.
    for (const char* f : {"sNO", "sUserNo"})
        if (Field& code = ds.fieldByName(QString::fromLatin1(f)); code.asString().isEmpty()) code.setAsString(id.asString());
    // An unchanged number is not looked up: a stored record would find itself and be refused as a
    // duplicate.
    if (!core::IsFieldUnchanged(id) && Ctx().Server().lookupCount(QStringLiteral("select count(*) from base002 where ProjID=") +
                                                                  QuotedStr(id.asString()) + QLatin1Char(' ')) > 0) {
        WarnMessageBox(QStringLiteral("项目(单位工程)编号重复,请检查!"));
        if (FocusControl) FocusControl(QStringLiteral("DBEsNO"));
        core::Abort();
    }
    CheckCodePrefix(id, parent, QStringLiteral("DBEsNO"));
    // The group is derived from the number on each post, so it follows when the number changes.
    ds.fieldByName(QStringLiteral("GProjID")).setAsString(core::ProjectPrefix(id.asString()));
    RequireField(ds.fieldByName(QStringLiteral("BeginTime")), QStringLiteral("DBEBeginTime"));
    Field& mode = ds.fieldByName(QStringLiteral("BuildMode"));
    if (mode.asString().isEmpty()) mode.setAsString(QStringLiteral("自行施工"));
    RequireField(mode, QStringLiteral("DBEBuildMode"));
    Field& province = ds.fieldByName(QStringLiteral("省"));
    if (province.asString().isEmpty()) province.setAsString(QStringLiteral("四川省"));
    if (Field& city = ds.fieldByName(QStringLiteral("市")); city.asString().isEmpty()) city.setAsString(QStringLiteral("成都市"));
    if (!unit) RequireFieldAs(province, QStringLiteral("省"), QStringLiteral("DBComboBoxS"));
    ds.fieldByName(QStringLiteral("OperaterID")).setAsString(g.UserName);
    Field& ver = ds.fieldByName(QStringLiteral("VerNo"));
    // Counts posts, not saves: a record posted twice before it is sent goes up by 2.
    ver.setAsInteger(ver.asInteger() + 1);
    // only a typed password is enciphered; a copied one is already stored enciphered
    if (passwordTyped_) {
        Field& pw = ds.fieldByName(QStringLiteral("passwd"));
        // The flag keeps the field's change handler from taking this write for typing. Clearing
        // passwordTyped_ below ensures that a second post does not encipher the result again.
        copying_ = true;
        pw.setAsString(core::EncipherProjectPassword(pw.asString()));
        copying_ = false;
        passwordTyped_ = false;
    }
    // One reading of the clock serves both the state and the update time, so the two agree.
    const QDateTime now = Env.now();
    Field& state = ds.fieldByName(QStringLiteral("State"));
    // The state is worked out on each post, so a date that has passed overrides what the user
    // chose in the combo.
    state.setAsString(StateFromDates(ds.fieldByName(QStringLiteral("FinishTime")).asDateTime(),
                                     ds.fieldByName(QStringLiteral("CompletTime")).asDateTime(),
                                     ds.fieldByName(QStringLiteral("EndTime")).asDateTime(), now, state.asString()));
    ds.fieldByName(QStringLiteral("UpdateTime")).setAsDateTime(now);
    // Filled only when null, so an explicit no from the user is kept. The default is yes unless
    // the window was opened with type 99.
    if (Field& cz = ds.fieldByName(QStringLiteral("IsCZSB")); cz.isNull())
        cz.setAsBoolean(os::fromGbk(RunDescriptor().TheType) != QStringLiteral("99"));
}

// The text is copied into a local first, so the argument does not refer to the dataset that is
// being reopened.
void TFrmProjUnitInfo::reloadTree() {
    const QString sql = CDSTree.commandText();
    Ctx().Server().openSql(CDSTree, sql);
}

// Posts, lets the base class save, then rereads the tree and puts the cursor back on the saved
// record.
void TFrmProjUnitInfo::BtnApplyClick() {
    if (Editing(CdsMaster)) CdsMaster.post();
    // Read after the post, because a new record may get its number only there, and before the
    // save, so the keys are at hand for finding the record again.
    const QString id = CdsMaster.isEmpty() ? QString() : CdsMaster.fieldByName(QStringLiteral("ProjID")).asString();
    const QString com = CdsMaster.isEmpty() ? QString() : CdsMaster.fieldByName(QStringLiteral("ComID")).asString();
    TFrmAncestorEXSingle::BtnApplyClick();
    showPage(1);
    // After a failed save nothing is reread, so the user's input stays on the page to be
    // corrected.
    if (!SaveSucceeded) return;
    reloadTree();
    const core::TGVar& g = Session();
    // Number and company are matched together. If the reloaded tree does not hold the saved
    // record, the session's own project is selected and shown instead.
    if (!id.isEmpty() && CDSTree.locate(QStringLiteral("ProjID;ComID"), {id, com})) {
        Ctx().Server().openSql(CdsMaster, QStringLiteral("select * from base002 where ProjID = ") + QuotedStr(id) +
                                              QStringLiteral(" and ComID = ") + QuotedStr(com) +
                                              QStringLiteral(" and isnull(isdelete,0)=0"));
    } else {
        CDSTree.locate(QStringLiteral("ProjID"), g.ProjID);
        Ctx().Server().openSql(CdsMaster, QStringLiteral("select * from base002 where ProjID = ") + QuotedStr(g.ProjID) +
                                              QStringLiteral(" and ComID = ") + QuotedStr(g.ComID) + QLatin1Char(' '));
    }
    // The record now comes from the server again, so its password is the stored one and not a
    // typed one.
    passwordTyped_ = false;
    // the session's project list follows a change in the current project group
    if (!id.isEmpty() && core::ProjectPrefix(id) == g.GetProjPrefix())
        if (ClientDataSet* list = Ctx().SharedData(QStringLiteral("SysProjName")); list && !list->commandText().isEmpty())
            Ctx().Server().open(*list, list->commandText(), framework::OpenMode::Retry);
}

// After the base class has undone the changes, the record is read again by the tree's project
// number, so the page shows what the server holds.
void TFrmProjUnitInfo::BtnRollClick() {
    TFrmAncestorEXSingle::BtnRollClick();
    if (NodeKind() == 0 || NodeKind() == 1)
        Ctx().Server().openSql(CdsMaster, QStringLiteral("select * from base002 where ProjID=") + QuotedStr(treeText("ProjID")) +
                                              QStringLiteral(" and isnull(isdelete,0)=0 "));
    passwordTyped_ = false;
}

// Marks the project and what lies below it as deleted on the server, then brings the tree in line
// without reading it again. Nothing happens without the right to delete or on a company node.
void TFrmProjUnitInfo::BtnDelClick() {
    if (!CanDel || (NodeKind() != 0 && NodeKind() != 1)) return;
    const core::TGVar& g = Session();
    const QString id = treeText("ProjID");
    const QString com = treeText("ComID");
    if (id.isEmpty()) return;
    // Neither the session's project nor its group may go, as the session is working in them.
    if (id.compare(g.ProjID, Qt::CaseInsensitive) == 0 || id.compare(g.GetProjPrefix(), Qt::CaseInsensitive) == 0) {
        WarnMessageBox(QStringLiteral("不允许删除当前操作的项目！"));
        core::Abort();
    }
    if (core::ShowBox(Owner, QStringLiteral("删除项目"), QStringLiteral("您确定要删除项目吗？"), core::BoxIcon::Question,
                      core::BoxButtons::YesNo) != core::IDYES)
        return;
    // This is sent at once and does not wait for a save. Numbers made here begin with the
    // parent's, so the pattern 01007G% also reaches the unit work 01007G002P.
    Ctx().Server().exec(QStringLiteral("update base002 set IsDelete=1 where comid=") + QuotedStr(com) +
                        QStringLiteral(" and projid like ") + QuotedStr(id + QLatin1Char('%')));
    // the node and the nodes below it leave the tree
    CDSTree.disableControls();
    CDSTree.first();
    while (!CDSTree.eof()) {
        // The same match as on the server, by company and by the start of the number; company
        // nodes are left out.
        if (CDSTree.fieldByName(QStringLiteral("ComID")).asString() == com &&
            CDSTree.fieldByName(QStringLiteral("ProjID")).asString().startsWith(id, Qt::CaseInsensitive) &&
            CDSTree.fieldByName(QStringLiteral("IsSingleProj")).asInteger() != 9)
            CDSTree.deleteRecord();
        else CDSTree.next();
    }
    // Folds the removals into the base data, so they do not count as changes still to be sent.
    CDSTree.mergeChangeLog();
    CDSTree.enableControls();
    // Company nodes are found by their number alone, without the mark that projects and unit works
    // carry.
    CDSTree.locate(QStringLiteral("sID"), com);
    // Emptying the record first means the click below finds no pending changes and asks no
    // question about the deleted project.
    Ctx().Server().openSql(CdsMaster, QStringLiteral("select * from base002 where 1=0"));
    showPage(0);
    // the company is shown as a click on it shows it: nothing of the deleted project is offered
    dxDBTreeList1Click();
}

// Saves what is pending, asks for confirmation and then enters the project. The visibility test
// repeats the rule of the tree click, so only a project with a record gets through.
void TFrmProjUnitInfo::btnOKClick() {
    if (!Controls.visible(QStringLiteral("btnOK")) || !CdsMaster.active() || CdsMaster.isEmpty()) return;
    // Without the right or the means to save, changes are dropped, so they can neither be sent nor
    // stop the user from entering.
    if (!Controls.enabled(QStringLiteral("BtnApply")) || !CanSave) {
        CdsMaster.cancel();
        CdsMaster.cancelUpdates();
    }
    if (core::DataSetHasChanges(&CdsMaster)) {
        BtnApplyClick();
        if (!SaveSucceeded) return;
    }
    // Read only after the save, since BtnApplyClick opens the dataset anew.
    const QString name = CdsMaster.fieldByName(QStringLiteral("ProjName")).asString();
    if (core::DllMyMsgBox(Owner, QStringLiteral("确定要进入项目-") + name + QStringLiteral("-吗？"), 1) != core::IDOK) return;
    EnterProject(CdsMaster.fieldByName(QStringLiteral("ComID")).asString(), CdsMaster.fieldByName(QStringLiteral("ProjID")).asString());
    // Set before closing, so the opener can tell entering from a plain close.
    ModalResult = 1;
    if (CloseWindow) CloseWindow();
}

// Searches for the next node whose name or key contains the text, so repeated clicks step through
// the hits. The comparison respects case.
void TFrmProjUnitInfo::btnLookClick() {
    const QString text = Controls.text(QStringLiteral("edtLook")).trimmed();
    if (text.isEmpty() || !CDSTree.active() || CDSTree.isEmpty()) return;
    const int rows = CDSTree.rowsShown();
    const int name = CDSTree.fieldByName(QStringLiteral("ProjName")).index();
    const int sid = CDSTree.fieldByName(QStringLiteral("sID")).index();
    // Starts after the current row and begins at the top only if that row is the last. With 10
    // rows, row 3 current searches 4 to 9, and row 9 current searches from 0.
    const int start = CDSTree.currentRow() + 1 >= rows ? 0 : CDSTree.currentRow() + 1;
    for (int r = start; r < rows; ++r) {
        if (CDSTree.textAt(r, name).contains(text) || CDSTree.textAt(r, sid).contains(text)) {
            // Rows are counted from 0 but record numbers from 1. The click is then run by hand to
            // load the page of the node found.
            CDSTree.setRecNo(r + 1);
            dxDBTreeList1Click();
            return;
        }
    }
    WarnMessageBox(QStringLiteral("全部搜索完毕！未找到匹配数据！"));
}

void TFrmProjUnitInfo::ChkBZKClick() { TreeExpanded = Controls.checked(QStringLiteral("ChkBZK")); }

// Closes the shown project for good after three steps: an audit level above 9, a confirmation and
// the day's code.
void TFrmProjUnitInfo::btnLockClick() {
    if (CdsMaster.isEmpty()) return;
    if (Session().AudiLevel <= 9) {
        WarnMessageBox(QStringLiteral("只有审核级别高于9的用户才能结束项目!"));
        core::Abort();
    }
    if (Ask(QStringLiteral("确实要结束该项目吗（结束后不可操作）？"), core::BoxButtons::YesNo) != core::IDYES) return;
    const std::optional<QString> typed = AskText(QStringLiteral("输入结束项目密码"), QStringLiteral("输入结束项目密码"));
    if (!typed) return;
    // The expected code is made for today and for the project on show. A cancelled box or a
    // differing code leaves the record untouched.
    const QString expected = EndProjectCode(Today(), CdsMaster.fieldByName(QStringLiteral("ProjID")).asString(), EndProjectKey());
    if (*typed != expected) return;
    if (!Editing(CdsMaster)) CdsMaster.edit();
    CdsMaster.fieldByName(QStringLiteral("IsLock")).setAsBoolean(true);
    // The post puts the flag into the local dataset, where it is a pending change; it reaches the
    // server with the next save.
    CdsMaster.post();
}

void TFrmProjUnitInfo::btnAudiClick() {
    if (!CanAudit || !CdsMaster.active() || CdsMaster.isEmpty()) return;
    // The base class runs first; the flag is then set in the local record.
    TFrmAncestorEXSingle::btnAudiClick();
    // saved with the next save
    if (!Editing(CdsMaster)) CdsMaster.edit();
    CdsMaster.fieldByName(QStringLiteral("IsAudi")).setAsBoolean(true);
}

// Calls the stored procedure at once for the shown record, without a save or a question
// beforehand. The last argument passes the kind of the record, 0 for a project and 1 for a unit
// work.
void TFrmProjUnitInfo::BtnDownLoadClick() {
    if (CdsMaster.isEmpty()) return;
    Ctx().Server().exec(QStringLiteral("Exec InitProj ") + QuotedStr(CdsMaster.fieldByName(QStringLiteral("ComID")).asString()) +
                        QLatin1Char(',') + QuotedStr(CdsMaster.fieldByName(QStringLiteral("ProjID")).asString()) +
                        QStringLiteral(",'123',") + QString::number(CdsMaster.fieldByName(QStringLiteral("IsSingleProj")).asInteger()) +
                        QLatin1Char(' '));
}

void TFrmProjUnitInfo::mniN1ywszClick() {
    if (CdsMaster.isEmpty()) return;
    // The project's own number becomes the group key of the settings window, replacing the one it
    // took from the session.
    ShowProjectSettings(CdsMaster.fieldByName(QStringLiteral("ComID")).asString(),
                        CdsMaster.fieldByName(QStringLiteral("ProjID")).asString());
}

void TFrmProjUnitInfo::btnExcelClick() {
    const QString folder = core::AppPath() + QStringLiteral("~temp");
    // The folder is created on demand; mkpath also succeeds when it already exists.
    QDir().mkpath(folder);
    // The name comes from the caption, so exports under the same caption share one path.
    const QString path = folder + QStringLiteral("/") + Caption + QStringLiteral(".xlsx");
    ProjectTable table(CdsMaster);
    QString error;
    if (!framework::ExportGrid(table, framework::GridExportKind::Xlsx, path, &error)) {
        WarnMessageBox(error);
        return;
    }
    // Remembered only after a successful export, so a failed one leaves the earlier path in place.
    ExportedFile = path;
    OpenFile(path);
}

// Reads the cities of the chosen province into the city combo. Only the list changes; a city
// already stored in the record stays as it is.
void TFrmProjUnitInfo::DBComboBoxSChange() {
    const QString province = Controls.text(QStringLiteral("DBComboBoxS"));
    ClientDataSet cities;
    cities.setProviderName(QStringLiteral("DSP_PickData"));
    // This dataset is local and was not covered by the loop in FormCreate, so it borrows the
    // connection of Regions.
    cities.setRemoteServer(Regions.remoteServer());
    Ctx().Server().openSql(cities, QStringLiteral("select * from sys008 where ParentID=(select CityID from sys008 where CityName=") +
                                       QuotedStr(province) + QLatin1Char(')'));
    QStringList names;
    for (int r = 0; r < cities.rowsShown(); ++r) names << cities.textAt(r, cities.fieldByName(QStringLiteral("CityName")).index());
    Controls[QStringLiteral("DBComboBoxCity")].items = names;
}

// The window takes ownership of the rules. The plain pointer is fetched before the move and serves
// the tree and its click callback, both of which live inside the window.
QWidget* NewProjUnitInfoWindow(const framework::AncestorEnvironment& env, QWidget* parent) {
    auto rules = std::make_unique<TFrmProjUnitInfo>(env);
    TFrmProjUnitInfo* r = rules.get();
    // The tree is built straight from CDSTree by sID and ParentID, and selecting a node there
    // moves the dataset that NodeKind and treeText read.
    auto* w = new SideTreeWindow(std::move(rules), parent,
                                 DataTree{&r->CDSTree,
                                          QStringLiteral("sID"),
                                          QStringLiteral("ParentID"),
                                          {QStringLiteral("ProjName"), QStringLiteral("sID"), QStringLiteral("BeginTime")},
                                          [r] { r->dxDBTreeList1Click(); },
                                          QStringLiteral("IDX"),
                                          [](int image) { return core::ProjectTreeImage(image); }});
    // "展开项目": the whole tree expanded or collapsed
    if (auto* expand = qobject_cast<QCheckBox*>(w->Widget(QStringLiteral("ChkBZK"))))
        QObject::connect(expand, &QCheckBox::toggled, w, [w](bool on) { on ? w->Tree()->expandAll() : w->Tree()->collapseAll(); });
    return w;
}

}  // namespace veltrane::admin
