/*
 * Maintains the companies of base001 in one dataset that is shown twice: as a tree linked by ComID
 * and ParentID, and as a grid with bound inputs. FormCreate loads the rows that the session's user
 * may see; the insert handlers then only prepare a new row and its parent. Number, defaults and
 * the name check wait for SysComNameBeforePost, the dataset's beforePost handler. As a picker the
 * window closes through btnOKClick, and the chosen company is simply the current row of CdsMaster.
 */
#include "syscomname.h"
#include "veltrane/admin/tree_window.h"

#include "common/rules_common.h"
#include "veltrane/framework/ancestors/directory_helpers.h"
#include "veltrane/framework/server/server.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/pinyin.h"
#include "veltrane/core/session/session.h"
#include "veltrane/core/helpers/sqltext.h"

namespace veltrane::admin {

namespace {

const char* const kCaption = "组织机构";

// The grid's columns in their order.
const QStringList& GridColumns() {
    // Built once and used both for GridColumnOrder and for the shown fields in prepareFields, so
    // the two can't drift apart.
    static const QStringList columns = {
        QStringLiteral("ComID"),  QStringLiteral("ComName"), QStringLiteral("Province"),   QStringLiteral("City"), QStringLiteral("County"),
        QStringLiteral("Tel"),    QStringLiteral("Fax"),     QStringLiteral("RegTime"),    QStringLiteral("CEO"),  QStringLiteral("isRoot"),
        QStringLiteral("IsAZ"),   QStringLiteral("IDX"),     QStringLiteral("SubWay"),     QStringLiteral("Flag"), QStringLiteral("IsFlow"),
        QStringLiteral("isygyb"), QStringLiteral("IsAudi"),  QStringLiteral("UpdateTime"), QStringLiteral("eMail")};
    return columns;
}

// Runs from afterOpen and once more directly from FormCreate, so whatever is added here must bear
// being repeated on the same dataset.
void prepareFields(ClientDataSet& ds) {
    SetFieldLabels(ds, {{"ComID", "公司编号"},
                        {"ComName", "公司名称"},
                        {"ParentID", "上级编号"},
                        {"ComSimName", "简称"},
                        {"CEO", "负责人"},
                        {"Tel", "电话"},
                        {"Fax", "传真"},
                        {"RegTime", "成立日期"},
                        {"UpdateTime", "录入日期"},
                        {"sContprefix", "合同前缀"},
                        {"sReportprefix", "报告前缀"},
                        {"EasyID", "简码"},
                        {"IDX", "排序"},
                        {"Province", "省"},
                        {"City", "市"},
                        {"County", "区县"},
                        {"sNO", "公司编号"},
                        {"sLayer", "特简码"},
                        {"IsAZ", "二次预算"},
                        {"SubWay", "特码"},
                        {"Flag", "分类"},
                        {"IsAudi", "审核"},
                        {"IsFlow", "流程审批"},
                        {"isygyb", "验工月报"},
                        {"isRoot", "集团"},
                        {"eMail", "邮件"}});
    ShowOnlyFields(ds, GridColumns());
    FillPinyinFromName(ds, QStringLiteral("ComName"));
    // A result without ComSimName gets no handler. The lambda captures nothing and reaches the
    // record through the field itself.
    if (Field* shortName = ds.findField(QStringLiteral("ComSimName")))
        shortName->onValidate = [](Field& f) {
            // A short name that isn't blank replaces the full name, whatever that held before; the
            // trim serves only the test, so the text is copied as typed. Clearing the short name
            // leaves ComName alone.
            if (!f.asString().trimmed().isEmpty()) f.dataSet().fieldByName(QStringLiteral("ComName")).setAsString(f.asString());
        };
}

}  // namespace

// Sets up names, controls and click handlers only. No query runs here: the rows arrive in
// FormCreate.
TFrmSysComName::TFrmSysComName(const framework::AncestorEnvironment& env) : framework::TFrmAncestorEXSingle(env) {
    Caption = QString::fromUtf8(kCaption);
    KeyFieldName = QStringLiteral("ComID");
    CdsMaster.setName(QStringLiteral("SysComName"));
    CdsMaster.setProviderName(QStringLiteral("DSP_SysComName"));
    GridColumnOrder = GridColumns();
    GridFooterCounts = {QStringLiteral("ComName")};  // the number of companies listed
    framework::ControlSet& c = Controls;
    c.add(QStringLiteral("lblFlagHint"), ControlKind::Label, QStringLiteral("pnlTitle"),
          QStringLiteral("0-全部 2^1土建2安装3装饰4市政5园林"));
    // Each row holds the control name, the caption and the field, in the order in which
    // BoundControl gets them below. A further input needs only a further row.
    const char* const inputs[][3] = {
        {"DBEComID", "公司编号", "ComID"},
        {"DBEComName", "公司名称", "ComName"},
        {"DBEComSimName", "简称", "ComSimName"},
        {"DBECEO", "负责人", "CEO"},
        {"DBETel", "电话", "Tel"},
        {"DBEFax", "传真", "Fax"},
        {"DBEProvince", "省", "Province"},
        {"DBECity", "市", "City"},
        {"DBECounty", "区县", "County"},
        {"DBEIDX", "排序", "IDX"},
        {"DBEFlag", "分类", "Flag"},
        {"DBEeMail", "邮件", "eMail"},
    };
    for (const auto& in : inputs) {
        BoundControl(c, in[0], ControlKind::Edit, QStringLiteral("pnlInput"), in[1], CdsMaster, in[2]);
    }
    const char* const checks[][3] = {{"DBCisRoot", "集团", "isRoot"},
                                     {"DBCIsAZ", "二次预算", "IsAZ"},
                                     {"DBCIsFlow", "流程审批", "IsFlow"},
                                     {"DBCisygyb", "验工月报", "isygyb"}};
    for (const auto& ck : checks) {
        BoundControl(c, ck[0], ControlKind::Check, QStringLiteral("pnlInput"), ck[1], CdsMaster, ck[2]);
    }
    // This button and btnAddex share one handler, so a child company is created the same way from
    // either.
    ControlState& child = c[QStringLiteral("ToolBtnAddChild")];
    child.visible = true;
    child.onClick = [this] { btnAddexClick(); };
    ControlState& addEx = c.add(QStringLiteral("btnAddex"), ControlKind::Button, QStringLiteral("PnlBotton"), QStringLiteral("增下级"));
    addEx.onClick = [this] { btnAddexClick(); };
}

// Selects the companies whose number starts with the user's own, plus those granted to the user in
// sys001. The prefix reaches the branches because generated numbers begin with the parent's: a
// user of "01C" gets "01C" and "01C02C". The parentheses keep the two conditions together, and the
// text ends in the sort order, so no further condition can be appended to it.
QString TFrmSysComName::CompaniesWhere() const {
    const core::TGVar& g = Session();
    return QStringLiteral(" where (ComID like ") + QuotedStr(g.UserComID + QLatin1Char('%')) +
           QStringLiteral(" or comid in (select OtherCompID from sys001 where userid=") + QuotedStr(g.UserID) +
           QStringLiteral(")) order by idx,comid");
}

void TFrmSysComName::FormCreate() {
    // Set ahead of the base call, so the base's FormCreate already finds this name.
    RightsObjectName = QString::fromUtf8(kCaption);
    TFrmAncestorEXSingle::FormCreate();
    // the pick button stays also in record type "99" (the user windows pick companies while run with
    // it); only the double click picks nothing there
    Controls.setVisible(QStringLiteral("btnOK"), true);
    // The handlers are in place before the query below, so the first open already finds them.
    CdsMaster.afterOpen = [](ClientDataSet& ds) { prepareFields(ds); };
    CdsMaster.beforePost = [this](ClientDataSet& ds) { SysComNameBeforePost(ds); };
    // Takes all columns, not just the grid's: the insert and post handlers also need ParentID,
    // sNO, sLayer and the two prefixes.
    Ctx().Server().openSql(CdsMaster, QStringLiteral("select * from base001 ") + CompaniesWhere());
    prepareFields(CdsMaster);
}

// Adds a sibling of the current company. The parent must be read before the base insert, because
// afterwards the current row is the new one. On "01C02C" with parent "01C" the new row gets "01C";
// on the root "01C" it also gets "01C". In an empty list the parent stays empty and the new
// company is a root.
void TFrmSysComName::BtnInsertClick() {
    QString parent;
    if (CdsMaster.active() && !CdsMaster.isEmpty()) {
        parent = CdsMaster.fieldByName(QStringLiteral("ParentID")).asString().trimmed();
        // a root focused: the new company goes below it
        if (parent.isEmpty()) parent = CdsMaster.fieldByName(QStringLiteral("ComID")).asString();
    }
    // The callback may be unset, hence the test. Counted from 0, column 1 is ComName; ComID can
    // stay empty because posting numbers it.
    if (FocusGridColumn) FocusGridColumn(QStringLiteral("DBGEHMaster"), 1);
    TFrmAncestorEXSingle::BtnInsertClick();
    CdsMaster.fieldByName(QStringLiteral("ParentID")).setAsString(parent);
}

void TFrmSysComName::BtnEditClick() {
    TFrmAncestorEXSingle::BtnEditClick();
    if (FocusGridColumn) FocusGridColumn(QStringLiteral("DBGEHMaster"), 1);
}

// Adds a child of the current company. BtnInsertClick first fills in the sibling's parent, which
// is then overwritten: on "01C02C" it writes "01C", and the last line turns that into "01C02C".
// Without a current row there is no parent to take, so nothing happens.
void TFrmSysComName::btnAddexClick() {
    if (!CdsMaster.active() || CdsMaster.isEmpty()) return;
    const QString parent = CdsMaster.fieldByName(QStringLiteral("ComID")).asString();
    BtnInsertClick();
    CdsMaster.fieldByName(QStringLiteral("ParentID")).setAsString(parent);
}

// Completes the record before it is stored. The number has to be settled first, since sNO and
// sLayer are both derived from it.
void TFrmSysComName::SysComNameBeforePost(ClientDataSet& ds) {
    CdsBeforePost(ds);
    Field& id = ds.fieldByName(QStringLiteral("ComID"));
    const QString parent = ds.fieldByName(QStringLiteral("ParentID")).asString();
    const QString typed = id.asString().trimmed();
    // The sequence name contains the parent, so each parent counts its own children. With parent
    // "01C" and next number "02" the result is "01C02C"; a root with next number "01" becomes
    // "01C". Any other typed number is kept.
    if (typed.isEmpty() || typed == QLatin1String("0"))
        id.setAsString(parent + Ctx().Server().nextNumber(QString::fromUtf8(kCaption) + parent, 2) + QLatin1Char('C'));
    if (Field& no = ds.fieldByName(QStringLiteral("sNO")); no.asString().isEmpty()) no.setAsString(id.asString());
    RequireField(ds.fieldByName(QStringLiteral("ComName")), QStringLiteral("DBEComName"));
    // Both prefixes are filled only while empty, so a prefix entered by the user survives later
    // posts.
    if (Field& p = ds.fieldByName(QStringLiteral("sContprefix")); p.asString().isEmpty()) p.setAsString(QStringLiteral("HT"));
    if (Field& p = ds.fieldByName(QStringLiteral("sReportprefix")); p.asString().isEmpty()) p.setAsString(QStringLiteral("REP"));
    // Unlike the defaults above this is rewritten on every post, so it follows a changed parent or
    // number.
    ds.fieldByName(QStringLiteral("sLayer")).setAsString(parent + id.asString());
    StampRecord(ds);
}

void TFrmSysComName::btnOKClick() {
    if (!CdsMaster.active() || CdsMaster.isEmpty()) return;
    // The result must be set before the window closes, so that it is there when the caller looks
    // at it.
    ModalResult = 1;
    if (CloseWindow) CloseWindow();
}

QWidget* NewSysComNameWindow(const framework::AncestorEnvironment& env, QWidget* parent) {
    auto rules = std::make_unique<TFrmSysComName>(env);
    // The pointer is taken before the move and stays valid after it, because only ownership passes
    // to the window. The tree works on the dataset inside the rules, so the rules have to live as
    // long as the tree does.
    TFrmSysComName* r = rules.get();
    return new SideTreeWindow(
        std::move(rules), parent,
        DataTree{&r->CdsMaster, QStringLiteral("ComID"), QStringLiteral("ParentID"), {QStringLiteral("ComName")}, {}});
}

}  // namespace veltrane::admin
