/*
 * Holds the rules shared by the bill, quota, material, measure and fee pages. A type code is
 * turned into a family of table names and flags, from which the fetch conditions and the provider
 * and SQL pairs are built. Rows pass through the Post functions before they are saved: these fill
 * keys, codes, amounts and stamps in a fixed order, since later values copy earlier ones, while
 * the handlers set by WireEditRules keep amounts and search codes current during editing. The rest
 * are mostly functions without state of their own, for search conditions, save batches, carry-over
 * commands, row colours and column captions.
 */
#include "veltrane/boq/billfamily.h"

#include "veltrane/core/helpers/clock.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/pinyin.h"
#include "veltrane/core/helpers/sqltext.h"

#include <cmath>

namespace veltrane::boq {

using core::QuotedLike;
using core::QuotedStr;
using dataset::ClientDataSet;
using dataset::Field;

// A page number without a case of its own gets the fee table, the same fallback that PageColumns
// uses.
QString BillFamily::table(int page) const {
    switch (page) {
        case PageBills:
            return bills;
        case PageQuotas:
            return quotas;
        case PageMaterials:
            return materials;
        case PageMeasures:
            return measures;
        default:
            return fees;
    }
}

// The type picks one digit that goes into all five table names. Type "12" gives digit 3, so bills
// come from Base330 and quotas from Base331, with costBudget and variations both set. Types not
// listed, such as "0" and "10", keep digit 1.
BillFamily FamilyOfType(const QString& theType) {
    BillFamily f;
    f.type = theType;
    QString n = QStringLiteral("1");
    if (theType == QLatin1String("1") || theType == QLatin1String("11")) n = QStringLiteral("2");
    else if (theType == QLatin1String("2") || theType == QLatin1String("12")) n = QStringLiteral("3");
    else if (theType == QLatin1String("5") || theType == QLatin1String("6")) n = QStringLiteral("5");
    f.bills = QStringLiteral("Base") + n + QStringLiteral("30");
    f.quotas = QStringLiteral("Base") + n + QStringLiteral("31");
    f.materials = QStringLiteral("Base") + n + QStringLiteral("33");
    f.measures = QStringLiteral("Base") + n + QStringLiteral("01");
    f.fees = QStringLiteral("Base") + n + QStringLiteral("00");
    f.costBudget = n == QLatin1String("3");
    // Types 10, 11 and 12 share their tables with 0, 1 and 2; this flag is what makes
    // FetchCondition narrow the rows to variations.
    f.variations = theType == QLatin1String("10") || theType == QLatin1String("11") || theType == QLatin1String("12");
    f.monthly = n == QLatin1String("5");
    return f;
}

// The digit here follows the kind of window, not the table digit of the family. Page index 1 in a
// monthly window gives DSP_Base231.
QString ProviderOf(int page, bool monthlyWindow) {
    // Indexed by page number, so the order has to follow the page constants. A number outside 0 to
    // 4 is clamped to the nearest end: 7 gives "00".
    static const char* const base[] = {"30", "31", "33", "01", "00"};
    return QStringLiteral("DSP_Base") + (monthlyWindow ? QStringLiteral("2") : QStringLiteral("1")) +
           QString::fromLatin1(base[std::clamp(page, 0, 4)]);
}

// periodFilter is appended as raw SQL after a space, so it must be empty or bring its own leading
// "and". The ids are quoted here and must arrive unquoted.
QString FetchCondition(const BillFamily& f, const QString& comId, const QString& projId, const QString& periodFilter) {
    QString w = QStringLiteral(" where comid=") + QuotedStr(comId) + QStringLiteral(" and Projid=") + QuotedStr(projId) +
                QStringLiteral(" ") + periodFilter;
    // A null isadd counts as 0, so such rows are left out. Families without the flag add no test
    // and fetch variations together with the other rows.
    if (f.variations) w += QStringLiteral(" and isnull(isadd,0)=1");
    return w;
}

// The condition is joined straight onto the table name, so w must start with a space, as the
// result of FetchCondition does. Quotas and materials are limited to one row, whereas bills, fees
// and measures come back in full; WholePageSql builds a select for a page's table without that
// limit.
std::vector<std::pair<QString, QString>> FetchRequest(const BillFamily& f, const QString& w, bool monthlyWindow) {
    return {
        {ProviderOf(PageBills, monthlyWindow), QStringLiteral("select  * from ") + f.bills + w + QStringLiteral("   order by projid,Aid")},
        {ProviderOf(PageQuotas, monthlyWindow),
         QStringLiteral("select  top 1  * from ") + f.quotas + w + QStringLiteral("   order by projid,AID")},
        {ProviderOf(PageMaterials, monthlyWindow),
         QStringLiteral("select  top 1 * from ") + f.materials + w + QStringLiteral("    order by projid,Aid ")},
        {ProviderOf(PageFees, monthlyWindow), QStringLiteral("select * from ") + f.fees + w + QStringLiteral("    order by projid,AID")},
        {ProviderOf(PageMeasures, monthlyWindow),
         QStringLiteral("select * from ") + f.measures + w + QStringLiteral("      order by projid,AID")},
    };
}

// The project is matched as a prefix, so "P1" also brings in "P101" and any other project whose id
// starts with it. No order is set.
QString WholePageSql(const QString& table, const QString& comId, const QString& projId) {
    return QStringLiteral("select * from ") + table + QStringLiteral(" where comid=") + QuotedStr(comId) +
           QStringLiteral(" and Projid like ") + QuotedStr(projId + QLatin1Char('%'));
}

// ------------------------------------------------------------------------------------------------
// posting

QString CountCode(const QString& prefix, int count, const QStringList& taken) {
    // Numbering starts from the row count, so an empty table begins at 1001 and one with 3 rows at
    // 1004. After deletions that number may still be in use, hence the search upwards: with 1004
    // taken the result is 1005. The taken list must hold full codes, prefix included.
    int n = count + 1001;
    while (taken.contains(prefix + QString::number(n), Qt::CaseInsensitive)) ++n;
    return prefix + QString::number(n);
}

// Gives an empty list when the field is missing or the dataset is closed. The texts are trimmed so
// that padded codes still compare equal in CountCode, and only the rows the dataset currently
// shows are read.
QStringList ColumnTexts(const ClientDataSet& ds, const QString& field) {
    QStringList out;
    Field* f = ds.findField(field);
    if (!f || !ds.active()) return out;
    const int rows = ds.rowsShown();
    for (int r = 0; r < rows; ++r) out << ds.textAt(r, f->index()).trimmed();
    return out;
}

namespace {

Field* fieldOf(ClientDataSet& ds, const char* name) { return ds.findField(QString::fromLatin1(name)); }
// A missing field is reported as not empty. Callers rely on this: when the result is true the
// pointer is valid, and they write through it without a further check.
bool empty(Field* f) { return f && (f->isNull() || f->asString().trimmed().isEmpty()); }
// A missing field reads as 0, and setNum ignores one, so the same posting code can run on tables
// that lack some of the amount columns.
double num(ClientDataSet& ds, const char* name) {
    Field* f = fieldOf(ds, name);
    return f ? f->asFloat() : 0.0;
}
void setNum(ClientDataSet& ds, const char* name, double v) {
    if (Field* f = fieldOf(ds, name)) f->setAsFloat(v);
}

// The company is rewritten when it is blank or when an edited row has been moved to another
// project; a row being inserted keeps a company it already has.
void companyAndProject(ClientDataSet& ds, const PostContext& c) {
    Field* com = fieldOf(ds, "ComID");
    Field* proj = fieldOf(ds, "ProjID");
    if (com && proj) {
        // Compared before a blank ProjID is filled in below, so clearing the project of an
        // existing row also counts as a change and resets the company.
        const bool projChanged = ds.state() == dataset::DataSetState::Edit && proj->oldValue().toString() != proj->asString();
        if (empty(com) || projChanged) com->setAsString(c.comId);
    }
    if (empty(proj)) proj->setAsString(c.projId);
}

void stamp(ClientDataSet& ds, const PostContext& c) {
    if (Field* f = fieldOf(ds, "OperaterID")) f->setAsString(c.userName);
    // The time comes from the context when it holds a valid one; otherwise the clock is read for
    // this row.
    if (Field* f = fieldOf(ds, "UpdateTime")) f->setAsDateTime(c.now.isValid() ? c.now : core::Now());
}

// An id already present is kept, so posting a row again does not change its identity. Without a
// generator in the context the field is set to an empty string.
void guid(ClientDataSet& ds, const PostContext& c) {
    Field* m = fieldOf(ds, "MachID");
    if (empty(m)) m->setAsString(c.newGuid ? c.newGuid() : QString());
}

}  // namespace

// SubProjID and SubProjName are fetched with fieldByName as required fields; the other columns are
// looked up and skipped when absent. SubProjID has to be settled first, because StandardNO and
// sLayer are both built from it.
void PostBillRow(ClientDataSet& ds, const PostContext& c, const std::function<void(Field&)>& requireName) {
    companyAndProject(ds, c);
    Field& sub = ds.fieldByName(QStringLiteral("SubProjID"));
    // For a project id ending in "012" with 3 rows in the dataset, the first code tried is
    // "012-qd-1004".
    if (empty(&sub))
        sub.setAsString(
            CountCode(c.projId.right(3) + QStringLiteral("-qd-"), ds.recordCount(), ColumnTexts(ds, QStringLiteral("SubProjID"))));
    Field* std_ = fieldOf(ds, "StandardNO");
    if (empty(std_)) std_->setAsString(sub.asString());
    // The three defaults of this kind test for null only, so an explicit 0 or false entered by the
    // user stays.
    if (Field* t = fieldOf(ds, "iType"); t && t->isNull()) t->setAsInteger(0);
    if (Field* v = fieldOf(ds, "IsValid"); v && v->isNull()) v->setAsBoolean(true);
    guid(ds, c);
    if (Field* u = fieldOf(ds, "IsUse"); u && u->isNull()) u->setAsBoolean(true);
    Field& name = ds.fieldByName(QStringLiteral("SubProjName"));
    // Runs after the codes and defaults are set but before the amounts and the stamp, so if the
    // callback throws, those later fields are still untouched.
    if (empty(&name) && requireName) requireName(name);
    // Rebuilt on each post, so it follows a change of parent or code. The two texts are joined
    // without a separator: parent "A01" and code "012-qd-1004" give "A01012-qd-1004".
    if (Field* layer = fieldOf(ds, "sLayer")) {
        Field* parent = fieldOf(ds, "ParentID");
        layer->setAsString((parent ? parent->asString() : QString()) + sub.asString());
    }
    const double ysl = num(ds, "ysl");
    // With a quantity of 0 the total is left alone, so an amount entered without a quantity is not
    // wiped out. A quantity of 10 at a price of 2.5 gives 25.
    if (c.costBudget && ysl != 0) setNum(ds, "yse", ysl * num(ds, "ysj"));
    // Unlike the total above, these parts are recomputed even for a quantity of 0, which sets them
    // to 0.
    if (c.autoCalc) {
        setNum(ds, "rgf", ysl * num(ds, "rgdj"));
        setNum(ds, "clf", ysl * num(ds, "cldj"));
        setNum(ds, "jxf", ysl * num(ds, "jxdj"));
        setNum(ds, "zhf", ysl * num(ds, "zhdj"));
        if (fieldOf(ds, "declf")) setNum(ds, "declf", ysl * num(ds, "declj"));
    }
    // The first post keeps the starting quantity and price. A null oldysl is the sign that nothing
    // has been kept yet, so later posts do not overwrite either value.
    if (Field* old = fieldOf(ds, "oldysl"); old && old->isNull()) {
        old->setAsFloat(ysl);
        setNum(ds, "oldysj", num(ds, "ysj"));
    }
    stamp(ds, c);
}

// Uses the same key, id and stamp helpers as PostBillRow, but MaterialID is the field that
// receives a generated code, "cl-1001" in an empty table.
void PostMaterialRow(ClientDataSet& ds, const PostContext& c) {
    companyAndProject(ds, c);
    Field& id = ds.fieldByName(QStringLiteral("MaterialID"));
    if (empty(&id)) id.setAsString(CountCode(QStringLiteral("cl-"), ds.recordCount(), ColumnTexts(ds, QStringLiteral("MaterialID"))));
    guid(ds, c);
    Field* sub = fieldOf(ds, "SubProjID");
    // A material without a bill code takes the row's StandardNO, which is looked up only in that
    // case.
    if (empty(sub)) sub->setAsString(ds.fieldByName(QStringLiteral("StandardNO")).asString());
    // When the total is 0, the entered price is taken as the total and the unit price is derived
    // from it: quantity 4 and price 100 become total 100 and price 25. The total must be written
    // before the price is replaced. On the next post the total is no longer 0, so the price is not
    // divided again.
    if (c.costBudget && num(ds, "yse") == 0) {
        setNum(ds, "yse", num(ds, "ysj"));
        if (num(ds, "ysl") != 0) setNum(ds, "ysj", num(ds, "yse") / num(ds, "ysl"));
    }
    // Taken after the step above, so the kept price is the derived unit price, 25 in that example.
    if (Field* old = fieldOf(ds, "oldysl"); old && old->isNull()) {
        old->setAsFloat(num(ds, "ysl"));
        setNum(ds, "oldysj", num(ds, "ysj"));
    }
    stamp(ds, c);
}

// Fee rows get just the company, project and id; no code is generated and no amount is computed.
void PostFeeRow(ClientDataSet& ds, const PostContext& c) {
    companyAndProject(ds, c);
    guid(ds, c);
}

// Call this again if the fields are recreated, since the handlers are held by the field objects.
// Assigning onChange replaces any handler set there before.
void WireEditRules(ClientDataSet& ds, const std::function<bool()>& autoCalc) {
    auto amount = [autoCalc](Field& f) {
        // The switch is asked at each change, so turning automatic calculation on or off takes
        // effect without wiring the fields again. With no function given, amounts are not
        // computed.
        if (!autoCalc || !autoCalc()) return;
        ClientDataSet& d = f.dataSet();
        Field* yse = d.findField(QStringLiteral("yse"));
        if (yse) yse->setAsFloat(d.fieldByName(QStringLiteral("ysl")).asFloat() * d.fieldByName(QStringLiteral("ysj")).asFloat());
    };
    if (Field* f = ds.findField(QStringLiteral("ysl"))) f->onChange = amount;
    if (Field* f = ds.findField(QStringLiteral("ysj"))) f->onChange = amount;
    // The returned handler keeps the bare pointer, so the target name must outlive the fields; the
    // string literals passed below do.
    auto pinyin = [](const char* target) {
        return [target](Field& f) {
            Field* code = f.dataSet().findField(QString::fromLatin1(target));
            if (code) code->setAsString(core::SetPinyinField(f.asString(), code->asString()));
        };
    };
    // SubProjName takes precedence, and SName is wired only when the dataset lacks that field. The
    // current code is passed to SetPinyinField together with the new name.
    if (Field* f = ds.findField(QStringLiteral("SubProjName"))) f->onChange = pinyin("EasyID");
    else if (Field* f = ds.findField(QStringLiteral("SName"))) f->onChange = pinyin("easyid");
}

// ------------------------------------------------------------------------------------------------
// query

QString QueryConditionBuilder::build() const {
    // Conditions are joined with "and", so each filter that is set narrows the result further.
    // Blank text, spec and unit add nothing, and these inputs are trimmed before use.
    const QueryConditionBuilder& in = *this;
    QString c = QStringLiteral(" where comid=") + QuotedStr(in.comId) +
                (in.includeSub ? QStringLiteral("  and Projid like ") + QuotedStr(in.projId + QLatin1Char('%'))
                               : QStringLiteral("  and Projid = ") + QuotedStr(in.projId));
    const QString t = in.text.trimmed();
    if (!t.isEmpty()) {
        // Bills and quotas share one set of search columns. The cost code must begin with the text
        // here, while the last branch, for measures and fees, asks for an exact cost code. The
        // alternatives stay in brackets so that "or" cannot escape the company and project
        // conditions.
        if (in.page <= PageQuotas)
            c += QStringLiteral(" and (costID like ") + QuotedStr(t + QLatin1Char('%')) + QStringLiteral(" or EasyID like ") +
                 QuotedLike(t) + QStringLiteral(" or subprojid like ") + QuotedLike(t) + QStringLiteral("  or StandardNO like ") +
                 QuotedLike(t) + QStringLiteral(" or SubProjName like ") + QuotedLike(t) + QStringLiteral(")");
        else if (in.page == PageMaterials)
            c += QStringLiteral(" and (EasyID like ") + QuotedLike(t) + QStringLiteral("  or subprojid like ") + QuotedLike(t) +
                 QStringLiteral("  or StandardNO like ") + QuotedLike(t) + QStringLiteral(" or materialid like ") + QuotedLike(t) +
                 QStringLiteral(" or SName like ") + QuotedLike(t) + QStringLiteral(")");
        else
            c += QStringLiteral(" and (costid = ") + QuotedStr(t) + QStringLiteral(" or fybh like ") + QuotedLike(t) +
                 QStringLiteral(" or mc like ") + QuotedLike(t) + QStringLiteral(")");
    }
    if (in.page == PageMaterials && !in.spec.trimmed().isEmpty())
        c += QStringLiteral(" and (TheType like ") + QuotedLike(in.spec.trimmed()) + QStringLiteral("  )");
    if (in.page <= PageMaterials) {
        if (!in.unit.trimmed().isEmpty()) c += QStringLiteral(" and (TheUnit = ") + QuotedStr(in.unit.trimmed()) + QStringLiteral("  )");
        // Choosing both kinds or neither means no filter. Only measures ticked gives iscs<>0 and
        // only items ticked gives iscs=0, where a null counts as 0.
        if (in.measures != in.items)
            c += in.measures ? QStringLiteral(" and isnull(iscs,0)<>0 ") : QStringLiteral(" and isnull(iscs,0)=0 ");
        if (in.variations) c += QStringLiteral(" and isnull(isAdd,0)<>0 ");
    }
    if (in.page == PageMaterials && in.nonMix) c += QStringLiteral(" and isnull(isth,0)=0");
    // For measures and fees the text ends in an "order by", so a caller cannot append another
    // condition to it.
    if (in.page >= PageMeasures) c += QStringLiteral(" order by Projid,AID");
    return c;
}

// ------------------------------------------------------------------------------------------------
// saving

int BatchSizeOf(const QString& sizeText) {
    // Text that is not a whole number gives -1, which SaveBatches treats like 0: no splitting.
    bool ok = false;
    const int n = sizeText.trimmed().toInt(&ok);
    return ok ? n : -1;
}

// The batch sizes add up to the pending count. 250 rows with size "100" give 100, 100, 50; 80 rows
// give one batch of 80, and no pending rows give an empty list.
std::vector<int> SaveBatches(int pending, const QString& sizeText) {
    if (pending <= 0) return {};
    const int size = BatchSizeOf(sizeText);
    if (size <= 0 || pending <= size) return {pending};
    std::vector<int> out;
    int left = pending;
    // The strict comparison leaves between 1 and size rows for the last batch, so 200 rows with
    // size 100 end as 100, 100 without an empty third.
    while (left > size) {
        out.push_back(size);
        left -= size;
    }
    if (left > 0) out.push_back(left);
    return out;
}

// ------------------------------------------------------------------------------------------------
// carry-over

std::vector<CarryStep> CarryOverSteps(CarryKind kind, const QString& theType, PricingMode mode, const QString& comId,
                                      const QString& projId) {
    // Bills and materials are carried over just for these two types; for other types those kinds
    // return no steps, and the caller has to expect an empty list.
    const bool cost = theType == QLatin1String("2") || theType == QLatin1String("12");
    const QString args = QuotedStr(comId) + QLatin1Char(',') + QuotedStr(projId);
    // The pricing mode changes the bill procedure and its argument list, but has no effect on the
    // material step.
    const QString bills = mode == PricingMode::Bills ? QStringLiteral("Exec MoveSubToQYDE_QDex ") + args + QStringLiteral(",1")
                                                     : QStringLiteral("Exec MoveSubToQYDE_QD ") + args;
    const QString materials = QStringLiteral("Exec MoveSubToQYDECLZB ") + args;
    switch (kind) {
        case CarryKind::Bills:
            return cost ? std::vector<CarryStep>{{bills}} : std::vector<CarryStep>{};
        case CarryKind::Materials:
            return cost ? std::vector<CarryStep>{{materials}} : std::vector<CarryStep>{};
        case CarryKind::Accounts:
            // These types carry no SQL text: the step holds an empty string and a number, 1 here
            // and 2 for the next pair, so a caller must look at the number before running the
            // text.
            if (theType == QLatin1String("0") || theType == QLatin1String("10")) return {{QString(), 1}};
            if (theType == QLatin1String("1") || theType == QLatin1String("11")) return {{QString(), 2}};
            // Bills come before materials, and the steps are returned in that order.
            if (cost) return {{bills}, {materials, 0, 1000}};
            return {};
    }
    return {};
}

QString CarryOverDoneText(CarryKind kind) {
    switch (kind) {
        case CarryKind::Bills:
            return QStringLiteral("已经成功生成清单结转数据!");
        case CarryKind::Materials:
            return QStringLiteral("已经成功生成材料结转数据!");
        default:
            return QStringLiteral("已经成功生成相关数据!");
    }
}

// ------------------------------------------------------------------------------------------------
// grids and libraries

QColor ColourOfValue(int v) { return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF); }

// The tests run from weakest to strongest and a later one overwrites the colour. A row with iType
// 1 and zero quantity ends up in the infoTip colour, not light blue; one with iType 0 and zero
// rgdj is red whatever its amounts. If nothing applies the result is an invalid QColor, meaning no
// colour of its own.
QColor QuotaRowColour(int iType, double ysl, double yse, double ysj, double rgdj, const QColor& infoTip) {
    QColor c;
    // ColourOfValue takes red from the lowest byte and blue from the third, so 0x0000FF is pure
    // red, the reverse of the usual RGB notation.
    if (iType == 1) c = ColourOfValue(kLightBlue);
    else if (iType == 2) c = ColourOfValue(kAqua);
    if (ysl == 0 || yse == 0 || ysj == 0) c = infoTip;
    if (iType == 0 && rgdj == 0) c = ColourOfValue(kRed);
    return c;
}

QColor MaterialRowColour(double ysl, double yse) { return ysl == 0 || yse == 0 ? ColourOfValue(kRed) : QColor(); }

// Only the bill page has grouped headings. The names must also occur in that page's list in
// PageColumns, or the group refers to a hidden column.
std::vector<std::pair<QString, QStringList>> PageColumnGroups(int page) {
    if (page != PageBills) return {};
    return {
        {QStringLiteral("单价组成明细"), {QStringLiteral("rgdj"), QStringLiteral("cldj"), QStringLiteral("jxdj"), QStringLiteral("zhdj")}},
        {QStringLiteral("费用组成明细"), {QStringLiteral("rgf"), QStringLiteral("clf"), QStringLiteral("jxf"), QStringLiteral("zhf")}}};
}

// Captions belong to the page, not to the field: SubProjID is "用户编号" on the bill page but "清单编号"
// on the quota and material pages. A field left out of a list is hidden by ShowColumns, so a new
// table column needs an entry here to appear.
std::vector<std::pair<QString, QString>> PageColumns(int page) {
    static const char* const bills[][2] = {{"RecNO", "序号"},           {"IsAudi", "审核"},         {"IsCS", "措施"},
                                           {"iType", "执行方式"},       {"SubProjID", "用户编号"},  {"StandardNO", "清单编号"},
                                           {"SubProjName", "项目名称"}, {"TheUnit", "单位"},        {"ysl", "工程量"},
                                           {"ysj", "综合单价"},         {"yse", "综合合价"},        {"rgdj", "人工单价"},
                                           {"cldj", "材料单价"},        {"jxdj", "机械单价"},       {"zhdj", "综合单价(管理费利润)"},
                                           {"rgf", "人工费"},           {"clf", "材料费"},          {"jxf", "机械费"},
                                           {"zhf", "综合费"},           {"declf", "辅材费"},        {"AddrName", "部位名称"},
                                           {"IsAdd", "变更"},           {"CostID", "成本科目"},     {"MachID", "机器编号"},
                                           {"OperaterID", "操作员"},    {"UpdateTime", "更新时间"}, {"sMemo", "项目特征/说明"}};
    static const char* const quotas[][2] = {{"RecNO", "序号"},
                                            {"IsAudi", "审核"},
                                            {"iType", "执行方式"},
                                            {"IsAdd", "变更"},
                                            {"SubProjID", "清单编号"},
                                            {"StandardNO", "定额编号"},
                                            {"SubProjName", "项目名称"},
                                            {"TheUnit", "单位"},
                                            {"ysl", "工程量"},
                                            {"ysj", "单价"},
                                            {"yse", "合价"},
                                            {"rgdj", "人工单价"},
                                            {"cldj", "材料单价"},
                                            {"jxdj", "机械单价"},
                                            {"zhdj", "综合单价"},
                                            {"rgf", "人工费"},
                                            {"clf", "材料费"},
                                            {"jxf", "机械费"},
                                            {"zhf", "综合费"},
                                            {"declj", "辅材单价"},
                                            {"declf", "辅材费"},
                                            {"AddrName", "部位名称"},
                                            {"CostID", "成本科目"},
                                            {"MachID", "机器编号"},
                                            {"IsCS", "措施"},
                                            {"OperaterID", "操作员"},
                                            {"UpdateTime", "更新时间"}};
    static const char* const materials[][2] = {{"RecNO", "序号"},
                                               {"IsAudi", "审核"},
                                               {"IsZC", "主材"},
                                               {"IsAdd", "变更"},
                                               {"IsTH", "配合"},
                                               {"SubProjID", "清单编号"},
                                               {"StandardNO", "定额编号"},
                                               {"MaterialID", "材料编号"},
                                               {"SName", "材料名称"},
                                               {"TheType", "规格型号"},
                                               {"TheUnit", "单位"},
                                               {"yl", "单位用量"},
                                               {"ysl", "数量"},
                                               {"ysj", "单价"},
                                               {"yse", "合价"},
                                               {"jecz", "金额差值"},
                                               {"UseAddr", "使用部位"},
                                               {"ProjID", "工程编号"},
                                               {"ParentID", "上级编号"}};
    static const char* const measures[][2] = {{"RecNO", "序号"},    {"IsAudi", "审核"},    {"IsAdd", "变更"},    {"dwgc", "阶段部位"},
                                              {"fybh", "费用编号"}, {"mc", "费用名称"},    {"JSGS", "计算公式"}, {"dw", "单位"},
                                              {"je", "金额(元)"},   {"CostID", "成本科目"}};
    static const char* const fees[][2] = {{"RecNO", "序号"},    {"IsAudi", "审核"},   {"IsAdd", "变更"},
                                          {"dwgc", "阶段部位"}, {"fybh", "费用编号"}, {"mc", "费用名称"},
                                          {"fl", "费率(%)"},    {"je", "金额(元)"},   {"CostID", "成本科目"}};
    std::vector<std::pair<QString, QString>> out;
    // Generic because the arrays differ in length. Captions are decoded as UTF-8, since Latin-1
    // would garble the Chinese text.
    auto take = [&out](const auto& list) {
        for (const auto& c : list) out.emplace_back(QString::fromLatin1(c[0]), QString::fromUtf8(c[1]));
    };
    switch (page) {
        case PageBills:
            take(bills);
            break;
        case PageQuotas:
            take(quotas);
            break;
        case PageMaterials:
            take(materials);
            break;
        case PageMeasures:
            take(measures);
            break;
        default:
            take(fees);
            break;
    }
    return out;
}

namespace {
Columns columnsOf(std::initializer_list<std::pair<const char*, const char*>> list) {
    Columns out;
    for (const auto& [f, t] : list) out.emplace_back(QString::fromLatin1(f), QString::fromUtf8(t));
    return out;
}
}  // namespace

// Field names may differ in case from the table's, as ZHDJ does from the names around it, because
// ShowColumns compares them without regard to case.
Columns QuotaColumns() {
    return columnsOf({{"debh", "定额编号"},
                      {"xmmc", "项目名称"},
                      {"dw", "单位"},
                      {"ZHDJ", "综合单价"},
                      {"jj", "直接费"},
                      {"rgf", "人工费"},
                      {"clf", "材料费"},
                      {"jxf", "机械费"},
                      {"zhf", "综合费"}});
}
Columns BillItemColumns() { return columnsOf({{"debh", "项目编号"}, {"xmmc", "项目名称"}, {"dw", "单位"}}); }
Columns QuotaMaterialColumns() {
    return columnsOf({{"clbh", "材料编号"},
                      {"clmc", "材料名称"},
                      {"cldw", "单位"},
                      {"clxh", "型号"},
                      {"cldj", "单价"},
                      {"clyl", "用量"},
                      {"phbh", "配合比"}});
}

void ApplyPageColumns(ClientDataSet& ds, int page) { ShowColumns(ds, PageColumns(page)); }

// Walks the dataset's fields, so a listed column that the dataset lacks is ignored. Unlisted
// fields are hidden but keep their label, an empty list hides them all, and the order of the list
// does not move any field.
void ShowColumns(ClientDataSet& ds, const Columns& columns) {
    for (int i = 0; i < ds.fieldCount(); ++i) {
        Field& f = ds.field(i);
        auto it = std::find_if(columns.begin(), columns.end(),
                               [&f](const auto& c) { return c.first.compare(f.fieldName(), Qt::CaseInsensitive) == 0; });
        f.setVisible(it != columns.end());
        if (it != columns.end()) f.setDisplayLabel(it->second);
    }
}

// Each chapter level is two characters long. With rootLength 2, "010203" gives "0102", that gives
// "01", and "01" gives an empty string, which marks a root.
QString ChapterParent(const QString& zjbh, int rootLength) { return zjbh.size() > rootLength ? zjbh.left(zjbh.size() - 2) : QString(); }

// Returns at most the first ten characters, and just those are checked. An empty name gives an
// empty prefix without an error.
QString LibraryPrefix(const QString& table) {
    const QString p = table.left(10);
    for (QChar ch : p)
        if (!(ch.isLetterOrNumber() && ch.unicode() < 128) && ch != QLatin1Char('_'))
            throw core::Error(QStringLiteral("库表名[") + table + QStringLiteral("]不正确！"));
    return p;
}

}  // namespace veltrane::boq
