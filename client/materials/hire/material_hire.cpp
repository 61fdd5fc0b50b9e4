// The hire of turnover materials: hire, return and settlement, the month's statistics and
// amortisation bills, and the rules they share (the settlement period, the on-hire check).
#include "veltrane/materials/hire_bills.h"

#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/fieldtext.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"
#include "veltrane/framework/picks/pickdlg.h"
#include "veltrane/framework/sheetforms/pick_windows.h"
#include "veltrane/framework/sheetforms/sheet_server.h"
#include "veltrane/materials/bill_records.h"
#include "veltrane/materials/materials_common.h"
#include "veltrane/framework/server/server.h"
#include "veltrane/os/gbk.h"

#include <cmath>

namespace veltrane::materials {

using core::QuotedStr;
using dataset::DataSetState;
using framework::kStateBrowse;

// ================================================================================================
// rules

HirePeriod HirePeriodDates(int year, int month, int acBegin, int acEnd) {
    // Months and days are not padded, so March 5th 2024 comes out as 2024-3-5.
    const auto ymd = [](int y, int m, int d) { return QStringLiteral("%1-%2-%3").arg(y).arg(m).arg(d); };
    // A period that begins on the 1st is the calendar month, and acEnd is ignored. For February
    // 2024 the result is 2024-2-1 to 2024-02-29; an invalid year or month gives an empty end.
    if (acBegin == 1) {
        const QDate first(year, month, 1);
        return {ymd(year, month, 1),
                first.isValid() ? QDate(year, month, first.daysInMonth()).toString(QStringLiteral("yyyy-MM-dd")) : QString()};
    }
    // Otherwise the period starts on acBegin of the month before and ends on acEnd of this one.
    // With 26 and 25, January 2024 runs from 2023-12-26 to 2024-1-25, which is why month 1 steps
    // back a year.
    return {month == 1 ? ymd(year - 1, 12, acBegin) : ymd(year, month - 1, acBegin), ymd(year, month, acEnd)};
}

// Counts months in one running number so that a shift carries over the year end. January 2024 with
// delta -1: 2024*12+0-1 = 24287, which divides back into year 2023, remainder 11, so month 12.
void ShiftHireMonth(int& year, int& month, int delta) {
    const int index = year * 12 + (month - 1) + delta;
    year = index / 12;
    month = index % 12 + 1;
}

// Formats with six decimals, then cuts trailing zeros and the point: 12.500000 becomes 12.5 and
// 100.000000 becomes 100. The loop stops once the point is gone, so the zeros of 100 itself
// survive.
QString PlainNumber(double v) {
    // Rounding remainders count as zero; without this a tiny negative value would print as -0.
    if (std::abs(v) < 1e-9) v = 0;
    QString s = QString::number(v, 'f', 6);
    while (s.contains(QLatin1Char('.')) && (s.endsWith(QLatin1Char('0')) || s.endsWith(QLatin1Char('.')))) s.chop(1);
    return s;
}

// Returns the message for the first line that asks for more than is on hire, or an empty string
// when the bill may be saved. The keys of onHire must already be trimmed and in lower case,
// because the lookup uses that form of the material ID.
QString OnHireRefusal(const std::vector<HireLine>& lines, const StoredHireLines& stored, const OnHireQuantities& onHire) {
    std::map<QString, double> need;
    for (const HireLine& l : lines) {
        const QString material = l.materialId.trimmed().toLower();
        const auto have = onHire.find(material);
        // A material without an entry is refused whatever its quantity, even zero; an entry with
        // quantity 0 goes on to the comparison below.
        if (have == onHire.end())
            return QStringLiteral("[") + l.sName + QLatin1Char(' ') + l.theType + QStringLiteral("] 没有库存!不允许操作!");
        // Lost pieces use up the quantity on hire just as returned ones do.
        double quantity = l.total + l.lossTotal;
        // An edited line needs just its increase, since its old quantity is already taken off the
        // figure on hire. With 10 on hire, a line raised from 4 to 12 needs 8 and passes. A new
        // line has no key and counts in full.
        if (const auto was = stored.find(l.key); !l.key.isEmpty() && was != stored.end()) quantity -= was->second;
        // Lines of the same material add up: with 10 on hire, two new lines of 6 fail at the
        // second, when the need reaches 12. The 1e-6 in the comparison absorbs floating point
        // remainders.
        need[material] += quantity;
        if (need[material] > have->second + 1e-6)
            return QStringLiteral("[") + l.sName + QLatin1Char(' ') + l.theType + QStringLiteral("] 库存为[") + PlainNumber(have->second) +
                   QStringLiteral("]，库存不足!不允许操作!");
    }
    return QString();
}

// Sums SycTotal per material over lines of types 4 and 5. The lessor and the month limit apply to
// the bill headers in the subquery. monthNumber must be year*100+month, such as 202403, so that
// plain number order is also time order.
QString OnHireSql(const QString& projId, const QString& lessor, int monthNumber) {
    return QStringLiteral("select MaterialID,sum(SycTotal) as kcl from oper0021 where projid=") + QuotedStr(projId) +
           QStringLiteral("  and (opertype=4 or opertype=5) and machid in ( select machid from oper002 where CGCOMID=") +
           QuotedStr(lessor) + QStringLiteral(" and jsyear*100+jsmonth<=") + QString::number(monthNumber) +
           QStringLiteral(") Group by MaterialID");
}

// Sums the line quantities of bills of types 1 and 2 for one material in one project. When nothing
// matches, the sum is SQL null rather than 0, and the caller has to allow for that.
QString IssuedQuantitySql(const QString& comId, const QString& projId, const QString& materialId, const QString& teamId) {
    QString sql = QStringLiteral(
                      "select sum(b.Total) from oper002 a,oper0021 b where a.comid=b.comid and a.projid=b.projid and "
                      "a.machid=b.machid   and a.ComID=") +
                  QuotedStr(comId) + QStringLiteral(" and a.ProjID=") + QuotedStr(projId) +
                  QStringLiteral(" and (a.opertype=1 or a.opertype=2) and a.opertype=b.opertype and b.MaterialID=") + QuotedStr(materialId);
    // Without a team the sum covers the whole project. With one, bills that carry no team drop
    // out, since their null is compared as an empty string.
    if (!teamId.isEmpty()) sql += QStringLiteral(" and isnull(a.projgroupid,'')=") + QuotedStr(teamId);
    return sql;
}

// Builds the call with year and month as bare numbers: "03" becomes 3, and text that is no number
// becomes 0. The procedure name goes in unquoted, so it must be a fixed name from the code.
QString SettlementSql(const QString& procedure, const QString& comId, const QString& projId, const QString& year, const QString& month,
                      const QString& begin, const QString& end, int mode) {
    return QStringLiteral("Exec ") + procedure + QLatin1Char(' ') + QuotedStr(comId) + QLatin1Char(',') + QuotedStr(projId) +
           QLatin1Char(',') + QString::number(year.toInt()) + QLatin1Char(',') + QString::number(month.toInt()) + QLatin1Char(',') +
           QuotedStr(begin) + QLatin1Char(',') + QuotedStr(end) + QLatin1Char(',') + QString::number(mode);
}

// ================================================================================================
// the settlement panel

namespace {
// Install creates the controls under these names and the other methods find them again by the same
// names, so the panel keeps its state in the window's ControlSet and not in itself.
const QString kPanel = QStringLiteral("pnlcxyj");
const QString kYear = QStringLiteral("EdtYear"), kMonth = QStringLiteral("EdtMonth");
const QString kBegin = QStringLiteral("DTPBegin"), kEnd = QStringLiteral("DTPEnd");
const QString kMode = QStringLiteral("cbbMode");

// Gives a null date when the field is missing, null or blank, so callers test the date and need
// not look at the field. The time of day is dropped.
QDate dateOf(const ClientDataSet& ds, const char* field) {
    const dataset::Field* f = ds.findField(QString::fromLatin1(field));
    if (!f || f->isNull() || f->asString().trimmed().isEmpty()) return {};
    return f->asDateTime().date();
}

// Anything but an explicit Yes counts as no.
bool yes(const QString& text) {
    return core::ShowBox(nullptr, QStringLiteral("警告"), text, core::BoxIcon::Warning, core::BoxButtons::YesNo) == core::IDYES;
}
}  // namespace

// Adds the controls without click handlers; the owning window must attach those to SpeedButton1,
// SpeedButton2 and BtnRun afterwards. The mode choice exists only when modes is set, which is why
// Run asks for it with has().
void SettlementPanel::Install(framework::ControlSet& c, const QString& parent, bool modes) {
    using K = framework::ControlKind;
    // The panel starts hidden; Show brings it up.
    c.add(kPanel, K::Panel, parent).visible = false;
    c.add(kYear, K::Edit, kPanel, QStringLiteral("年"));
    c.add(kMonth, K::Edit, kPanel, QStringLiteral("月"));
    c.add(QStringLiteral("SpeedButton1"), K::Button, kPanel, QStringLiteral("<"));
    c.add(QStringLiteral("SpeedButton2"), K::Button, kPanel, QStringLiteral(">"));
    c.add(kBegin, K::Edit, kPanel, QStringLiteral("开始日期"));
    c.add(kEnd, K::Edit, kPanel, QStringLiteral("结束日期"));
    if (modes) {
        framework::ControlState& m = c.add(kMode, K::Combo, kPanel, QStringLiteral("方式"));
        // Run compares the chosen text with the second item, so a change of wording here has to be
        // made there too.
        m.items = {QStringLiteral("通算"), QStringLiteral("分段")};
        m.text = m.items.first();
    }
    c.add(QStringLiteral("BtnRun"), K::Button, kPanel, QStringLiteral("执行"));
}

// Writes the month but leaves the two dates alone; FillDates has to follow where they should
// match.
void SettlementPanel::SetMonth(framework::ControlSet& c, int year, int month) const {
    c.setText(kYear, QString::number(year));
    c.setText(kMonth, QString::number(month));
}

// Derives the dates from the year and month now in the edits and overwrites whatever dates were
// there. Text that is no number reads as 0 and, like a month outside 1 to 12, leaves the dates as
// they are.
void SettlementPanel::FillDates(framework::ControlSet& c, const core::TGVar& session) const {
    const int year = c.text(kYear).trimmed().toInt(), month = c.text(kMonth).trimmed().toInt();
    if (year <= 0 || month < 1 || month > 12) return;
    const HirePeriod p = HirePeriodDates(year, month, session.ACBegin, session.ACEnd);
    c.setText(kBegin, p.begin);
    c.setText(kEnd, p.end);
}

void SettlementPanel::Shift(framework::ControlSet& c, int delta, const core::TGVar& session) const {
    int year = c.text(kYear).trimmed().toInt(), month = c.text(kMonth).trimmed().toInt();
    if (year <= 0 || month < 1 || month > 12) return;
    ShiftHireMonth(year, month, delta);
    // The month must be written first, because FillDates reads it back from the edits.
    SetMonth(c, year, month);
    FillDates(c, session);
}

void SettlementPanel::Show(framework::ControlSet& c, bool on) const { c.setVisible(kPanel, on); }

bool SettlementPanel::Shown(const framework::ControlSet& c) const { return c[kPanel].visible; }

// Returns true only after the callback has come back normally. An exception from the date check or
// the callback skips the success message and leaves the panel open with its entries.
bool SettlementPanel::Run(framework::TFrmAncestor& window, const QString& subject,
                          const std::function<void(const QString&, const QString&, const QString&, const QString&, int)>& run) const {
    framework::ControlSet& c = window.Controls;
    const QString year = c.text(kYear).trimmed(), month = c.text(kMonth).trimmed();
    // Missing entries leave the panel open so that they can be filled in, whereas a No to the
    // question below closes it.
    if (year.isEmpty() || month.isEmpty()) {
        window.WarnMsgTo(QStringLiteral("请先输入年、月再进行结转！"));
        return false;
    }
    if (!yes(QStringLiteral("系统将对") + year + QStringLiteral("年") + month + QStringLiteral("月的") + subject +
             QStringLiteral("进行重新月结！确定要这样操作吗？"))) {
        Show(c, false);
        return false;
    }
    const QString begin = c.text(kBegin).trimmed(), end = c.text(kEnd).trimmed();
    // only dates reach the server
    core::CheckDateText(begin);
    core::CheckDateText(end);
    // The whole condition belongs to the ?: operator: mode is 1 when the combo exists and shows
    // 分段, and 0 otherwise, including for a panel installed without modes.
    run(year, month, begin, end, c.has(kMode) && c.text(kMode) == QStringLiteral("分段") ? 1 : 0);
    window.WarnMsgTo(QStringLiteral("月结成功！"));
    Show(c, false);
    return true;
}

// Moves the list to the bill a settlement has just produced. The reload comes first, since the new
// bill is not in the list held so far.
void LocateSettlement(MaterialBill& bill, const QString& year, const QString& month, const QString& lessor) {
    bill.ReloadList();
    ClientDataSet& list = bill.MaterialOper;
    // The lessor's own bill is preferred; if there is none for that month, any bill of the month
    // will do.
    if (!list.locate(QStringLiteral("JSYear;JSMonth;CGComID"), QVariantList{year.toInt(), month.toInt(), lessor}))
        list.locate(QStringLiteral("JSYear;JSMonth"), QVariantList{year.toInt(), month.toInt()});
}

// ================================================================================================
// TFrmMaterialTenancy

namespace {
// The window caption: the action's caption, else the design's (read while the window is created,
// before its ancestor is, from what it is being handed).
QString actionCaption(const QString& design) {
    const QString caption = os::fromGbk(core::HandedRunVars().CaptionName).trimmed();
    return caption.isEmpty() ? design : caption;
}

// The master posting common to the hire windows: the contract with Chkclcgglht, the cost account
// "004", then the required header fields.
void hireMasterDefaults(const core::TGVar& session, ClientDataSet& ds, bool lessor, const char* dateLabel,
                        const std::function<void(ClientDataSet&, const char*, const QString&)>& require) {
    // The contract is demanded only from bills with a lessor, and only while the session option is
    // on. The amortisation bill passes false and so skips both this and the counterparty.
    if (lessor && session.Chkclcgglht) {
        require(ds, "ContractNO", QStringLiteral("合同编号"));
        require(ds, "ContractID", QStringLiteral("合同编号"));
    }
    // Fills a blank cost account only; one already chosen is kept.
    if (core::TrimmedFieldText(ds, "CostID").isEmpty()) SetTextOf(ds, "CostID", QStringLiteral("004"));
    require(ds, "ProjID", QStringLiteral("项目名称"));
    if (lessor) require(ds, "CGComID", QStringLiteral("往来单位"));
    require(ds, "JSYear", QStringLiteral("核算年"));
    require(ds, "JSMonth", QStringLiteral("核算月"));
    require(ds, "JSDate", QString::fromUtf8(dateLabel));
}
}  // namespace

TFrmMaterialTenancy::TFrmMaterialTenancy(const framework::AncestorEnvironment& env)
    : MaterialBill(env, kOperHire, actionCaption(QStringLiteral("材料租赁")), QStringLiteral("CL材料租赁单")) {
    // the window names its form itself
    UpdatesPlan = false;
    // The caption may come from the action, but the sheet template does not: CL材料租赁单.cll is loaded
    // whatever the window is called.
    CellFileName = QStringLiteral("CL材料租赁单");
    SetTemplateFile(CellFileName + QStringLiteral(".cll"));
    Controls.setVisible(QStringLiteral("cbbMS"), false);
}

bool TFrmMaterialTenancy::PickMaterial() { return Sheet().PickDirectoryMaterials(); }

void TFrmMaterialTenancy::BillDefaults(ClientDataSet& ds) {
    hireMasterDefaults(Session(), ds, true, "核算日", [this](ClientDataSet& d, const char* f, const QString& l) { RequireText(d, f, l); });
}

// Completes and checks a hire line before it is posted. Header values are copied in first, so the
// check on CGComID further down sees the bill's lessor rather than a blank line field.
void TFrmMaterialTenancy::MaterialOperDetailBeforePost(ClientDataSet& ds) {
    CopyFields(MaterialOper, ds, {"CGComID", "SubProjID"});
    PostMaterialBillLine(MaterialOper, ds);
    // A start date already entered stays; a blank one takes the bill's date, provided the bill has
    // one.
    if (dateOf(ds, "BeginTime").isNull() && !dateOf(MaterialOper, "JSDate").isNull())
        ds.fieldByName(QStringLiteral("BeginTime")).setAsDateTime(QDateTime(dateOf(MaterialOper, "JSDate"), QTime()));
    // The period check goes by the start of the hire, not the bill date, so it has to come after
    // the default above.
    CheckAccountingPeriod(MaterialOper, dateOf(ds, "BeginTime"));
    ds.fieldByName(QStringLiteral("OperType")).setAsInteger(kOperHire);
    SetTextOf(ds, "JSType", QStringLiteral("周材租赁"));
    RequireText(ds, "MaterialID", QStringLiteral("材料名称"));
    RequireText(ds, "Price", QStringLiteral("单价"));
    RequireText(ds, "Total", QStringLiteral("数量"));
    RequireText(ds, "CGComID", QStringLiteral("供料单位"));
    // The full hired quantity goes into SycTotal, the column OnHireSql sums: hiring 100 stores
    // 100.
    ds.fieldByName(QStringLiteral("SycTotal")).setAsFloat(NumberOf(ds, "Total"));
    StampRecord(ds);
}

// ================================================================================================
// TFrmMaterialReturnTenancy

namespace {
// One class serves two bills, and the action decides which: type "6" is the monthly settlement,
// anything else, blank included, the return. The constructor needs the answer for its base class,
// before any member exists, so it is read from the handed variables.
int descriptorType() {
    const QString t = os::fromGbk(core::HandedRunVars().TheType).trimmed();
    return t == QStringLiteral("6") ? kOperHireMonth : kOperHireReturn;
}
}  // namespace

TFrmMaterialReturnTenancy::TFrmMaterialReturnTenancy(const framework::AncestorEnvironment& env)
    : MaterialBill(env, descriptorType(),
                   actionCaption(descriptorType() == kOperHireMonth ? QStringLiteral("周材月结") : QStringLiteral("周材还租")),
                   descriptorType() == kOperHireMonth ? QStringLiteral("CL周材月结单") : QStringLiteral("CL材料还租单")) {
    UpdatesPlan = false;
    Controls.setVisible(QStringLiteral("cbbMS"), false);
    framework::ControlState& redo = Controls.add(QStringLiteral("AdvGlowButton1"), framework::ControlKind::Button,
                                                 QStringLiteral("pnlQuery"), QStringLiteral("重新月结"));
    redo.onClick = [this] { AdvGlowButton1Click(); };
    Panel.Install(Controls, QStringLiteral("pnlQuery"), true);
    // Handlers can be attached only after Install, which creates these three controls.
    Controls[QStringLiteral("SpeedButton1")].onClick = [this] { SpeedButton1Click(); };
    Controls[QStringLiteral("SpeedButton2")].onClick = [this] { SpeedButton2Click(); };
    Controls[QStringLiteral("BtnRun")].onClick = [this] { BtnRunClick(); };
}

// Returns and settlements lie in the same table; the filter on OperType keeps each window to its
// own bills.
QString TFrmMaterialReturnTenancy::ListWhere() const {
    return QStringLiteral(" where ") + Session().ProjFilterText() + QStringLiteral(" and opertype=") + QString::number(OperType) +
           QStringLiteral(" order by jsyear,jsmonth,jsdate");
}

QString TFrmMaterialReturnTenancy::LinesWhere(const QString& machId, const QString&) const {
    QString where = QStringLiteral(" where  MachID=") + QuotedStr(machId) + QStringLiteral(" and opertype=") + QString::number(OperType);
    // A settlement lists the periods of one material together, in order of their start.
    if (Settlement()) where += QStringLiteral(" order by materialid,BeginTime");
    return where;
}

void TFrmMaterialReturnTenancy::FormCreate() {
    const core::TGVar& g = Session();
    // The session's month is just a starting value; once a bill is current, its own month replaces
    // it in MaterialOperAfterScrollEx.
    Panel.SetMonth(Controls, g.ACYear, g.ACMonth);
    MaterialBill::FormCreate();
    Controls.setEnabled(QStringLiteral("AdvGlowButton1"), CanEdit);
    MaterialOper.afterScroll = [this](ClientDataSet& ds) {
        // While the dataset's controls are disabled, moves through the list do not refresh the
        // window row by row.
        if (!ds.controlsDisabled()) MaterialOperAfterScrollEx();
    };
    // Called once by hand so that the lessor and the panel's month fit the bill the window opens
    // on, without waiting for a scroll.
    MaterialOperAfterScrollEx();
}

// Brings the lessor used by PickMaterial and the month on the settlement panel in line with the
// current bill. With an empty list both keep their last values.
void TFrmMaterialReturnTenancy::MaterialOperAfterScrollEx() {
    MaterialOperAfterScroll();
    if (!HasRows()) return;
    FormCGComID = core::TrimmedFieldText(MaterialOper, "CGComID");
    const int year = NumberOf(MaterialOper, "JSYear"), month = NumberOf(MaterialOper, "JSMonth");
    // A bill without a year must not wipe the month already on the panel.
    if (year > 0) Panel.SetMonth(Controls, year, month);
}

void TFrmMaterialReturnTenancy::BtnInsertClick() {
    // the bill type stays as the form gives it
    TFrmAncestorExCellMDEx::BtnInsertClick();
    // The lessor of a new bill is read from the sheet, replacing that of the bill shown before;
    // PickMaterial would otherwise list the wrong lessor's materials.
    FormCGComID = Sheet().GetNamedCellText(QStringLiteral("M_CGComID")).trimmed();
}

void TFrmMaterialReturnTenancy::AfterPickCounterparty() {
    MaterialBill::AfterPickCounterparty();
    // Keeps the material pick in step with the newly chosen lessor.
    FormCGComID = Sheet().CounterpartyID;
}

// Lets the user pick among the materials of the bill's lessor, so a lessor must be known first.
// Outside the material name column it returns false and opens nothing.
bool TFrmMaterialReturnTenancy::PickMaterial() {
    if (!InColumn(Sheet(), "N_MaterialName")) return false;
    if (FormCGComID.trimmed().isEmpty()) {
        WarnMsgTo(QStringLiteral("请选选择租赁单位！"));
        core::Abort();
    }
    // the stock pick in its lessor mode; afterwards it gets its own mode back, so that the issue
    // bills' picks keep listing stocked materials only
    framework::PickWindow* w = Ctx().PickWindows().Open(QStringLiteral("TFrmPickCtlMaterialKCL"));
    auto* dialog = dynamic_cast<framework::TFrmPickCtlMaterialKCL*>(w);
    // If the window is missing or of another class, the plain stock pick runs without the lessor
    // filter.
    if (!dialog) return PickStockMaterial();
    // Resetting in the destructor also covers a pick that leaves by an exception. The old values
    // must be captured here, before the two assignments below change them.
    struct Restore {
        framework::TFrmPickCtlMaterialKCL* d;
        int mode;
        QString filter;
        ~Restore() {
            d->QueryMode = mode;
            d->ExtraFilter = filter;
        }
    } restore{dialog, dialog->QueryMode, dialog->ExtraFilter};
    dialog->QueryMode = 2;
    dialog->ExtraFilter = FormCGComID;
    // The pick runs to its end before restore is destroyed, so it still sees the lessor mode.
    return PickStockMaterial();
}

void TFrmMaterialReturnTenancy::BillDefaults(ClientDataSet& ds) {
    ds.fieldByName(QStringLiteral("OperType")).setAsInteger(OperType);
    NumberEmptyBill(ds, Caption);
    hireMasterDefaults(Session(), ds, true, "核算日", [this](ClientDataSet& d, const char* f, const QString& l) { RequireText(d, f, l); });
}

// Completes and checks a return or settlement line. The dates must satisfy start <= end <= bill
// date, with equal days allowed; a blank start skips the first comparison, a missing bill date the
// second.
void TFrmMaterialReturnTenancy::MaterialOperDetailBeforePost(ClientDataSet& ds) {
    CopyFields(MaterialOper, ds, {"CGComID", "SubProjID"});
    RequireText(ds, "CGComID", QStringLiteral("供料单位"));
    PostMaterialBillLine(MaterialOper, ds);
    ds.fieldByName(QStringLiteral("OperType")).setAsInteger(OperType);
    RequireText(ds, "MaterialID", QStringLiteral("材料名称"));
    RequireText(ds, "Price", QStringLiteral("单价"));
    Sheet().CheckRequiredFields(ds);
    const QDate billDate = dateOf(MaterialOper, "JSDate");
    // A blank end date takes the bill date: for a bill of 2024-03-25 the line ends on that day. If
    // the bill has no date either, the requirement below catches it.
    if (dateOf(ds, "EndTime").isNull() && billDate.isValid())
        ds.fieldByName(QStringLiteral("EndTime")).setAsDateTime(QDateTime(billDate, QTime()));
    RequireText(ds, "EndTime", QStringLiteral("还租日期"));
    const QDate end = dateOf(ds, "EndTime"), begin = dateOf(ds, "BeginTime");
    CheckAccountingPeriod(MaterialOper, end);
    if (begin.isValid() && begin > end) {
        WarnMsgTo(QStringLiteral("系统提示:归还(结算)日期不能小于开始日期,请检查"));
        core::Abort();
    }
    if (billDate.isValid() && end > billDate) {
        WarnMsgTo(QStringLiteral("系统提示:主表核算日期不能小于明细表中租赁结算日期,请检查"));
        core::Abort();
    }
    // A settlement stores 0 and so leaves the quantity on hire unchanged; a return stores what
    // StockQuantity works out from the returned and the lost pieces.
    ds.fieldByName(QStringLiteral("SycTotal"))
        .setAsFloat(Settlement() ? 0.0 : StockQuantity(kOperHireReturn, NumberOf(ds, "Total"), NumberOf(ds, "LossTotal")));
    StampRecord(ds);
    SetTextOf(ds, "JSType", Caption);
}

// Compares the bill's lines with what is on hire from its lessor up to the bill's month, and
// aborts the save on the first refusal.
void TFrmMaterialReturnTenancy::CheckBeforeSave() {
    MaterialBill::CheckBeforeSave();
    // March 2024 becomes 202403. Bills of later months do not count, so goods hired in April
    // cannot cover a return in March.
    const int monthNumber = static_cast<int>(NumberOf(MaterialOper, "JSYear")) * 100 + static_cast<int>(NumberOf(MaterialOper, "JSMonth"));
    ClientDataSet onHire;
    auto& server = SheetSql();
    server.OpenQuery(
        onHire, OnHireSql(core::TrimmedFieldText(MaterialOper, "ProjID"), core::TrimmedFieldText(MaterialOper, "CGComID"), monthNumber),
        framework::QueryMode::Load);
    OnHireQuantities quantities;
    // If the query yields nothing, the map stays empty and OnHireRefusal turns down the first
    // line. The keys are put in lower case because that function looks them up so.
    if (onHire.active())
        for (onHire.first(); !onHire.eof(); onHire.next())
            quantities[core::TrimmedFieldText(onHire, "MaterialID").toLower()] = NumberOf(onHire, "kcl");
    std::vector<HireLine> lines;
    ClientDataSet scan;
    // A cursor of its own lets the scan run without moving the current row of MaterialOperDetail.
    scan.cloneCursor(MaterialOperDetail);
    for (scan.first(); !scan.eof(); scan.next())
        lines.push_back(HireLine{core::TrimmedFieldText(scan, "PKID"), core::TrimmedFieldText(scan, "MaterialID"),
                                 core::TrimmedFieldText(scan, "sName"), core::TrimmedFieldText(scan, "TheType"), NumberOf(scan, "Total"),
                                 NumberOf(scan, "LossTotal")});
    // what the stored lines took off the quantity on hire
    StoredHireLines stored;
    // Quantity and loss are added just as OnHireRefusal adds them for the current lines: a line
    // stored with 30 returned and 2 lost counts as 32, so changing it to 35 and 2 needs 5 more.
    for (const auto& [key, line] : StoredLines) {
        const auto loss = StoredLosses.find(key);
        stored[key] = line.quantity + (loss == StoredLosses.end() ? 0.0 : loss->second);
    }
    const QString refusal = OnHireRefusal(lines, stored, quantities);
    if (refusal.isEmpty()) return;
    core::ShowBox(nullptr, QStringLiteral("警告"), refusal, core::BoxIcon::Warning, core::BoxButtons::Ok);
    core::Abort();
}

// A return dated outside the session's period may upset a month already settled, so the user is
// offered a new settlement. A missing period bound leaves that side open, and settlement bills are
// exempt.
void TFrmMaterialReturnTenancy::AfterSave() {
    MaterialBill::AfterSave();
    if (Settlement()) return;
    const QDate date = dateOf(MaterialOper, "JSDate");
    const core::TGVar& g = Session();
    const bool outside = date.isValid() &&
                         ((g.PeriodEnd.isValid() && date > g.PeriodEnd) || (g.PeriodBegin.isValid() && date < g.PeriodBegin));
    if (outside && yes(QStringLiteral("系统提示：修改数据不在当前的会计期间中，可能需要手工重新月结，是否需要这样操作？")))
        AdvGlowButton1Click();
}

// Works as a toggle and recomputes the dates on each click, so dates typed by hand last only until
// the next one. Nothing is settled until BtnRun is pressed.
void TFrmMaterialReturnTenancy::AdvGlowButton1Click() {
    Panel.Show(Controls, !Panel.Shown(Controls));
    Panel.FillDates(Controls, Session());
}

void TFrmMaterialReturnTenancy::SpeedButton1Click() { Panel.Shift(Controls, -1, Session()); }

void TFrmMaterialReturnTenancy::SpeedButton2Click() { Panel.Shift(Controls, 1, Session()); }

// Runs the settlement through the panel and, in the settlement window, moves to the resulting
// bill. The work on the server sits in the callback, which Run calls only after its checks and the
// user's consent.
void TFrmMaterialReturnTenancy::BtnRunClick() {
    const bool ran = Panel.Run(
        *this, QStringLiteral("周转材料"),
        [this](const QString& year, const QString& month, const QString& begin, const QString& end, int mode) {
            // The current bill's project comes first; with an empty list or a blank project the
            // window's own is used.
            QString projId = HasRows() ? core::TrimmedFieldText(MaterialOper, "ProjID") : QString();
            if (projId.isEmpty()) projId = GetProjID();
            Env.execSql(SettlementSql(QStringLiteral("MaterialZLJZ"), GetComID(), projId, year, month, begin, end, mode));
        });
    if (!ran) return;
    // The lessor has to be noted before LocateSettlement reloads the list, as the current row may
    // change there.
    if (HasRows()) FormCGComID = core::TrimmedFieldText(MaterialOper, "CGComID");
    // The return window lists bills of its own type only, so a settlement adds nothing to find
    // there.
    if (!Settlement()) return;
    // Run has merely hidden the panel, so the edits still hold the month that was settled.
    LocateSettlement(*this, Controls.text(kYear).trimmed(), Controls.text(kMonth).trimmed(), FormCGComID);
    MaterialOperAfterScrollEx();
}

// ================================================================================================
// TFrmMaterialMonthTenancy

TFrmMaterialMonthTenancy::TFrmMaterialMonthTenancy(const framework::AncestorEnvironment& env)
    : MaterialBill(env, kOperHireMonth, actionCaption(QStringLiteral("材料还租")), QStringLiteral("CL周材月结统计单")) {
    UpdatesPlan = false;
    Controls.setVisible(QStringLiteral("cbbMS"), false);
}

// TheType goes into the SQL as it stands, without quotes, so it must hold a number; FormCreate
// fills in a blank one.
QString TFrmMaterialMonthTenancy::ListWhere() const {
    return QStringLiteral(" where ") + Session().ProjFilterText() + QStringLiteral(" and opertype=") + TheType +
           QStringLiteral(" order by jsyear,jsmonth,jsdate");
}

// Collects the lines of types 4 and up from the lessor's bills of the month, not just those of the
// current bill. Ordering by material and then type puts a material's different movements next to
// each other.
QString TFrmMaterialMonthTenancy::MonthLinesWhere() const {
    const int monthNumber = static_cast<int>(NumberOf(MaterialOper, "JSYear")) * 100 + static_cast<int>(NumberOf(MaterialOper, "JSMonth"));
    const QString filter = Session().ProjFilterText();
    return QStringLiteral(" where ") + filter + QStringLiteral(" and MachID in (select machid from oper002 where ") + filter +
           QStringLiteral(" and cgcomid=") + QuotedStr(core::TrimmedFieldText(MaterialOper, "CGComID")) +
           QStringLiteral(" and jsyear*100+jsmonth=") + QString::number(monthNumber) +
           QStringLiteral(" and opertype>=4) order by materialid,opertype");
}

void TFrmMaterialMonthTenancy::FormCreate() {
    // Has to come before the base FormCreate: with a blank type, the condition in ListWhere would
    // lack its value.
    if (TheType.isEmpty()) TheType = QStringLiteral("6");
    MaterialBill::FormCreate();
    DisableEditing();
    SyncBinder();
    MaterialOper.afterScroll = [this](ClientDataSet& ds) {
        if (!ds.controlsDisabled()) ShowMonth();
    };
    ShowMonth();
}

// Shows the month of the current bill as a read-only sheet. It runs on each scroll and once when
// the window is created.
void TFrmMaterialMonthTenancy::ShowMonth() {
    if (!HasRows()) {
        // With no bill the lines are still opened, for a blank bill ID, so that those of an
        // earlier month do not stay on the sheet.
        OpenLines(LinesWhere(QString(), QString()));
        Sheet().ShowDetailRows(MaterialOperDetail, framework::kStateReadOnly);
        return;
    }
    OpenLines(MonthLinesWhere());
    Sheet().ShowMasterCells(MaterialOper);
    Sheet().ShowDetailRows(MaterialOperDetail, framework::kStateReadOnly);
}

// ================================================================================================
// TFrmMaterialTX

TFrmMaterialTX::TFrmMaterialTX(const framework::AncestorEnvironment& env)
    : MaterialBill(env, kOperAmortise, actionCaption(QStringLiteral("周材摊销")), QStringLiteral("CL周材费用摊销单")) {
    UpdatesPlan = false;
    CellFileName = QStringLiteral("CL周材费用摊销单");
    SetTemplateFile(CellFileName + QStringLiteral(".cll"));
    Controls.setVisible(QStringLiteral("cbbMS"), false);
}

bool TFrmMaterialTX::PickMaterial() { return PickStockMaterial(); }

void TFrmMaterialTX::BillDefaults(ClientDataSet& ds) {
    SetTextOf(ds, "JSType", QStringLiteral("周材摊销"));
    // Passing false drops the contract and the counterparty from the required fields.
    hireMasterDefaults(Session(), ds, false, "核算日期",
                       [this](ClientDataSet& d, const char* f, const QString& l) { RequireText(d, f, l); });
}

// Completes an amortisation line, then makes two checks: the store must cover the bill's total of
// the material, and a negative line may not exceed what was issued.
void TFrmMaterialTX::MaterialOperDetailBeforePost(ClientDataSet& ds) {
    CopyFields(MaterialOper, ds, {"CGComID", "SubProjID"});
    // A line that already has its own type keeps it; a blank one takes the bill's.
    if (core::TrimmedFieldText(ds, "JSType").isEmpty()) SetTextOf(ds, "JSType", core::TrimmedFieldText(MaterialOper, "JSType"));
    PostMaterialBillLine(MaterialOper, ds);
    ds.fieldByName(QStringLiteral("OperType")).setAsInteger(kOperAmortise);
    // An amortisation books cost and moves no goods, so it adds nothing to sums over SycTotal.
    ds.fieldByName(QStringLiteral("SycTotal")).setAsFloat(0);
    RequireText(ds, "MaterialID", QStringLiteral("材料名称"));
    RequireText(ds, "Total", QStringLiteral("数量"));
    // an empty number cell reads as 0: no proportion
    if (NumberOf(ds, "TotalTime") == 0) ds.fieldByName(QStringLiteral("TotalTime")).clear();
    RequireText(ds, "TotalTime", QStringLiteral("摊销比例"));
    StampRecord(ds);
    const QString material = core::TrimmedFieldText(ds, "MaterialID");
    const QString label = QStringLiteral("[") + core::TrimmedFieldText(ds, "sName") + QLatin1Char(' ') +
                          core::TrimmedFieldText(ds, "TheType") + QLatin1Char(']');
    // the store check counts every line of the material in this bill
    double billTotal = 0;
    framework::SheetBinder& b = Sheet();
    // Finds the last filled row; it must run before LastRecordRow is read in the loop.
    b.LocateRecordEnd();
    // The sum is taken from the sheet, where the bill's other lines stand as entered. Two rows of
    // 6 and 5 of one material are checked as 11. Cells without a number count as 0.
    for (int r = b.FieldRow + 1; r <= b.LastRecordRow; ++r)
        if (b.GetColumnCellText(QStringLiteral("N_MaterialID"), r).trimmed().compare(material, Qt::CaseInsensitive) == 0)
            billTotal += b.GetColumnCellText(QStringLiteral("N_Total"), r).trimmed().toDouble();
    const double total = NumberOf(ds, "Total");
    // When the sheet gives a sum of 0, the line's own quantity is checked instead.
    if (billTotal == 0 && total != 0) billTotal = total;
    QString memo;
    const qint64 aid = core::TrimmedFieldText(ds, "AID").toLongLong();
    if (!Ctx().Server().checkStorage(aid, core::TrimmedFieldText(ds, "ComID"), Session().GetProjPrefix(),
                                     core::TrimmedFieldText(MaterialOper, "StoreRoomID"), material, billTotal, memo)) {
        core::ShowBox(nullptr, QStringLiteral("警告"), label + QStringLiteral(" 没有库存!") + memo + QStringLiteral("\r\n不允许摊销!"),
                      core::BoxIcon::Warning, core::BoxButtons::Ok);
        core::Abort();
    }
    // Positive lines are finished here; the rest concerns quantities given back.
    if (total >= 0) return;
    // a negative amortisation gives back at most what was issued (nothing when nothing was)
    const QVariant issued = Ctx().Server().lookup(IssuedQuantitySql(GetComID(), core::TrimmedFieldText(MaterialOper, "ProjID"), material,
                                                                    core::TrimmedFieldText(MaterialOper, "ProjGroupID")));
    // No issue at all comes back as null and counts as 0, so any real give-back is then refused.
    const double quantity = issued.isNull() ? 0.0 : issued.toString().toDouble();
    // The sign is turned to compare sizes: with 20 issued, -20 passes and -25 is refused. The
    // small margin keeps rounding from rejecting an exact match.
    if (-total > quantity + 1e-6) {
        WarnMsgTo(QStringLiteral("系统提示:") + label + QStringLiteral("摊销数量大于总数量[") + PlainNumber(quantity) +
                  QStringLiteral("],请检查"));
        core::Abort();
    }
}

}  // namespace veltrane::materials
