/*
 * Lists the change bills of the current project one page at a time and opens the matching action
 * for the row that is double-clicked. The constructor sets up the query boxes, the columns and the
 * dataset events; FormCreate then settles the table from TheType and runs the first query. Each
 * query goes through btnQryExClick, which checks the page boxes, takes its text from QuerySql and
 * loads the page. The OperType of a row decides both the kind shown in the grid and the action it
 * opens. The key of the current bill is kept in the session's VariationID, which follows the
 * cursor.
 */
#include "variations/bgdlist.h"

#include "common/opensql.h"

#include "veltrane/core/helpers/fieldtext.h"
#include "veltrane/framework/grid/fieldtitles.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"
#include "veltrane/os/gbk.h"

namespace veltrane::costcontrol {

using core::QuotedLike;
using core::QuotedStr;
using dataset::ClientDataSet;
using framework::ControlKind;

namespace {

const QString kQuery = QStringLiteral("pnlQuery");

// A missing or null OperType becomes -1, which no case below knows, so such a row gets an empty
// kind name and no action.
int operTypeOf(const dataset::ClientDataSet& ds) {
    const dataset::Field* f = ds.findField(QStringLiteral("OperType"));
    return f && !f->isNull() ? f->asInteger() : -1;
}

// A page box: a whole number above 0, else a clear message.
int pageBox(const QString& text, const QString& what) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    // toInt reports failure for empty text, letters and numbers too large for an int, so those
    // give the same message as 0 or a negative number.
    if (!ok || v < 1) throw core::Error(what + QStringLiteral("必须是大于0的整数!"));
    return v;
}

}  // namespace

// Kinds 1 and 2 share one name, and QuerySql likewise selects both for "变更量". A new kind needs a
// case here and one in VariationAction.
QString VariationKindName(int operType) {
    switch (operType) {
        case 1:
        case 2:
            return QStringLiteral("工程量变更");
        case 3:
            return QStringLiteral("增加工程项目");
        case 12:
            return QStringLiteral("定额费变更");
        case 13:
            return QStringLiteral("材料变更");
        case 15:
            return QStringLiteral("其他变更");
        default:
            return QString();
    }
}

// Kind 3 depends on the table as well: it has an action only when TheType is "2". For an empty
// result the double click opens nothing.
QString VariationAction(int operType, const QString& theType) {
    switch (operType) {
        case 1:
        case 2:
            return QStringLiteral("ActNBBGQZ");
        case 3:
            return theType == QLatin1String("2") ? QStringLiteral("ActiBGQZQY") : QString();
        case 12:
            return QStringLiteral("actZBBG_DERGF");
        case 13:
            return QStringLiteral("actZBBG_cl");
        case 15:
            return QStringLiteral("actZBBG_QT");
        default:
            return QString();
    }
}

// Page 3 with 150 rows a page and record 7 gives (3 - 1) x 150 + 7 = 307. A page or page size
// below 1 counts as 1, and abs turns a negative record number into a positive one.
int VariationRecNo(int page, int pageSize, int recNo) { return (std::max(1, page) - 1) * std::max(1, pageSize) + std::abs(recNo); }

TFrmBGDList::TFrmBGDList(const framework::AncestorEnvironment& env) : TFrmAncestorEXRep(env) {
    using K = ControlKind;
    framework::ControlSet& c = Controls;
    Caption = QStringLiteral("变更单据列表");
    bbmc = QStringLiteral("变更一览表");
    c.setCaption(QStringLiteral("pnlTitle"), QStringLiteral("变更签证单据列表"));
    c.add(QStringLiteral("edt1"), K::Edit, kQuery, QStringLiteral("合同号"));
    c.add(QStringLiteral("edt2"), K::Edit, kQuery, QStringLiteral("单据号"));
    framework::ControlState& cls = c.add(QStringLiteral("edt3"), K::Combo, kQuery, QStringLiteral("变更类型"));
    for (const char* t : {"A类", "B类", "C类", "D类", "E类", "F类"}) cls.items << QString::fromUtf8(t);
    // The year box serves here as the choice of bill kind. QuerySql compares its text with the two
    // items below, so the wording has to be changed in both places together.
    c.setCaption(QStringLiteral("EdtYear"), QStringLiteral("单据类型"));
    c[QStringLiteral("EdtYear")].items = {QStringLiteral("变更量"), QStringLiteral("增加项")};
    c.setVisible(QStringLiteral("EdtMonth"), false);
    c.add(QStringLiteral("chk2"), K::Check, kQuery, QStringLiteral("日期排序"));
    for (const char* name : {"EdtPageSize", "EdtPage", "BtnPirPage", "BtnNextPage", "lblTotal", "btnQryEx", "BtnClearQryInfo"})
        c.setVisible(QString::fromLatin1(name), true);
    // The first query runs from FormCreate, before anyone can type, and both page boxes must hold
    // a number above 0 for it to pass.
    c.setText(QStringLiteral("EdtPage"), QStringLiteral("1"));
    c.setText(QStringLiteral("EdtPageSize"), QStringLiteral("150"));
    // RefreshData uses this field to find the same row again after a reload.
    KeyFieldName = QStringLiteral("MachID");
    // the grid's columns in their order, "合  计" under the document number and the amounts summed
    GridColumnOrder = {QStringLiteral("RecNo"),      QStringLiteral("IsAudi"),  QStringLiteral("ContractNO"), QStringLiteral("BillNO"),
                       QStringLiteral("JSYear"),     QStringLiteral("JSMonth"), QStringLiteral("ProjName"),   QStringLiteral("JSTYPE"),
                       QStringLiteral("TotalMoney"), QStringLiteral("ProjMgr"), QStringLiteral("sType"),      QStringLiteral("OperaterID"),
                       QStringLiteral("UpdateTime"), QStringLiteral("ProjID")};
    GridFooterTexts = {{QStringLiteral("BillNO"), QStringLiteral("合  计")}};
    GridFooterSums = {QStringLiteral("TotalMoney")};
    GridDisplayFormats = {{QStringLiteral("TotalMoney"), QStringLiteral("#0.00")}};
    // the project's name from the session's project list
    if (ClientDataSet* projects = Ctx().SharedData(QStringLiteral("SysProjName")))
        CdsMaster.addLookupField(QStringLiteral("ProjName"), dataset::DataType::String, 255, QStringLiteral("ProjID"), projects,
                                 QStringLiteral("ProjID"), QStringLiteral("ProjName"));
    // RecNo and sType are not read from the table; they have to be declared here so that
    // onCalcFields can fill them.
    CdsMaster.addCalculatedField(QStringLiteral("RecNo"), dataset::DataType::Integer);
    CdsMaster.addCalculatedField(QStringLiteral("sType"), dataset::DataType::String, 20);
    // Only the row's own fields: the cached packets of the session stay as they are.
    CdsMaster.onCalcFields = [this](ClientDataSet& ds) {
        // recNo counts within the loaded page, so page and page size are needed to number the rows
        // on across pages.
        ds.fieldByName(QStringLiteral("RecNo")).setAsInteger(VariationRecNo(Page(), PageSize(), ds.recNo()));
        ds.fieldByName(QStringLiteral("sType")).setAsString(VariationKindName(operTypeOf(ds)));
    };
    CdsMaster.afterScroll = [this](ClientDataSet& ds) {
        // An empty dataset has no current bill, so the VariationID set earlier is left alone.
        if (!ds.isEmpty()) Session().VariationID = core::CurrentFieldText(ds, QStringLiteral("MachID"));
    };
    RunAction = [this](const QString& action) { Ctx().Opener().run(action); };
    // May be empty here; FormCreate puts the default in before the table name is built.
    TheType = os::fromGbk(RunDescriptor().TheType).trimmed();
}

void TFrmBGDList::FormCreate() {
    TFrmAncestorEXRep::FormCreate();
    // Without a type in the descriptor the window shows BG002, the table in which kind 3 can be
    // opened.
    if (TheType.isEmpty()) TheType = QStringLiteral("2");
    Table = QStringLiteral("BG00") + TheType;
    // With an empty kind box QuerySql adds no OperType condition, so the first list is not
    // narrowed by kind.
    Controls.setText(QStringLiteral("EdtYear"), QString());
    GridQueryMenu = true;
    // the grid's columns
    framework::KeepFieldTitles(CdsMaster,
                               {{"RecNo", "序号"},
                                {"IsAudi", "审核"},
                                {"ContractNO", "合同号"},
                                {"BillNO", "流水号"},
                                {"JSYear", "年"},
                                {"JSMonth", "月"},
                                {"ProjName", "项目名称"},
                                {"JSTYPE", "变更类型"},
                                {"TotalMoney", "变更金额"},
                                {"ProjMgr", "项目负责人"},
                                {"sType", "单据类型"},
                                {"OperaterID", "录入人"},
                                {"UpdateTime", "录入日期"},
                                {"ProjID", "工程编号"}},
                               true);
    // Comes last because the query needs Table and the texts of the boxes.
    btnQryExClick();
}

// The project filter stands first after "where", so each later condition can simply begin with
// "and". With "增加项" chosen and the date box checked on BG002 the text is "select * from BG002
// where", the project filter, "and (OperType=3)" and "order by jsdate".
QString TFrmBGDList::QuerySql() const {
    auto box = [this](const char* name) { return Controls.text(QString::fromLatin1(name)).trimmed(); };
    QString w = QStringLiteral(" where ") + Session().ProjFilterText();
    // Typed text goes through QuotedLike before it joins the statement; a new text box has to do
    // the same.
    if (!box("edt1").isEmpty()) w += QStringLiteral(" and ContractNO like ") + QuotedLike(box("edt1"));
    if (!box("edt2").isEmpty()) w += QStringLiteral(" and billno like ") + QuotedLike(box("edt2"));
    if (!box("edt3").isEmpty()) w += QStringLiteral(" and JSType like ") + QuotedLike(box("edt3"));
    if (box("EdtYear") == QStringLiteral("变更量")) w += QStringLiteral(" and (OperType=1 or OperType=2) ");
    else if (box("EdtYear") == QStringLiteral("增加项")) w += QStringLiteral(" and (OperType=3) ");
    QString sql = QStringLiteral("select * from ") + Table + w;
    if (Controls.checked(QStringLiteral("chk2"))) sql += QStringLiteral(" order by jsdate ");
    return sql;
}

// Both page boxes are checked first: a bad number throws before LastSql is replaced or anything is
// sent.
void TFrmBGDList::btnQryExClick() {
    pageBox(Controls.text(QStringLiteral("EdtPage")), QStringLiteral("页码"));
    pageBox(Controls.text(QStringLiteral("EdtPageSize")), QStringLiteral("每页条数"));
    LastSql = QuerySql();
    framework::ProgressScope progress(Env);
    QueryPage(LastSql);
    // Sets the current bill for the fresh page; an empty page leaves VariationID unchanged.
    if (CdsMaster.active() && !CdsMaster.isEmpty()) Session().VariationID = core::CurrentFieldText(CdsMaster, QStringLiteral("MachID"));
    // Reached only when the query did not throw, so texts of a failed query are not added to the
    // histories.
    SaveComboHistory();
}

// Stores cost kind, type code and bill key in the session before running the action, so that what
// it opens finds them there. For a kind without an action the session is still updated, but
// nothing opens.
void TFrmBGDList::DBGEHMasterDblClick() {
    if (!CdsMaster.active() || CdsMaster.isEmpty()) return;
    const core::TGVar& g = Session();
    g.CostKind = QStringLiteral("人工");
    Store().SetTypeCode(QStringLiteral("1"));
    g.VariationID = core::CurrentFieldText(CdsMaster, QStringLiteral("MachID"));
    const QString action = VariationAction(operTypeOf(CdsMaster), TheType);
    if (!action.isEmpty() && RunAction) RunAction(action);
}

}  // namespace veltrane::costcontrol
