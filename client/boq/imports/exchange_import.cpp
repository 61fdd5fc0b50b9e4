// The exchange-file import: the valuation libraries write "hydb.mdb" (tables jjb and gfb) into the
// work folder; its rows become bill items, quota lines, measure charges, materials and fee rows.
#include "import_common.h"
#include "veltrane/access/database.h"
#include "veltrane/boq/imports.h"
#include "veltrane/core/helpers/fieldtext.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/session/dm.h"

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

namespace veltrane::boq {

using namespace imports;

// A bracket anywhere makes the first and the last character fall away, so the brackets must
// enclose the whole text: "[1.25]" gives 1.25. An empty text is 0, but one of blanks only throws,
// unlike in ParseNumberOrZero.
double ParseBracketNumber(const QString& text) {
    QString t = text;
    if (t.isEmpty()) return 0;
    if (t.contains(QLatin1Char('['))) t = t.mid(1, t.size() - 2);
    bool ok = false;
    const double v = t.trimmed().toDouble(&ok);  // "." whatever the locale
    if (!ok) throw core::Error(QStringLiteral("Invalid float"));
    return v;
}

// Trims before the empty test, so blanks count as 0; brackets are not accepted here and throw like
// any other text that is no number.
double ParseNumberOrZero(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return 0;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok) throw core::Error(QStringLiteral("Invalid float"));
    return v;
}

namespace {
// The separator keeps the parts apart: without it the name "ab" with the spec "c" would equal "a"
// with "bc".
QString describe(const QString& name, const QString& spec, const QString& unit) { return name + QChar(0x1f) + spec + QChar(0x1f) + unit; }
}  // namespace

// Starts from the rows already in the dataset, so that an import can reuse the codes of earlier
// ones. An inactive dataset or a lacking field leaves the index empty, and codes then pass
// unchanged until rows are added.
ImportedMaterialIndex::ImportedMaterialIndex(ClientDataSet& ds) {
    if (!ds.active()) return;
    Field* id = ds.findField(QStringLiteral("MaterialID"));
    Field* name = ds.findField(QStringLiteral("SName"));
    Field* spec = ds.findField(QStringLiteral("TheType"));
    Field* unit = ds.findField(QStringLiteral("TheUnit"));
    if (!id || !name || !spec || !unit) return;
    for (int r = 0; r < ds.rowsShown(); ++r)
        add(ds.textAt(r, id->index()), ds.textAt(r, name->index()), ds.textAt(r, spec->index()), ds.textAt(r, unit->index()));
}

void ImportedMaterialIndex::add(const QString& code, const QString& name, const QString& spec, const QString& unit) {
    // the first row of each code and of each description is the one the scan would find
    if (!byCode_.contains(code)) byCode_.insert(code, Entry{name, spec, unit});
    const QString d = describe(name, spec, unit);
    if (!byDescription_.contains(d)) byDescription_.insert(d, code);
}

QString ImportedMaterialIndex::FindImportedMaterialId(const QString& code, const QString& name, const QString& spec, const QString& unit,
                                                      const QString& xh) const {
    // Three outcomes: a code known with the same description is kept; a description known under
    // another code takes that code; a code known only with a different description gets the row
    // number. With A1 taken by another material, row 37 becomes A1-37, unless its description
    // already stands under B9, which then wins.
    QString result = code;
    auto same = byCode_.constFind(code);
    if (same != byCode_.constEnd()) {
        if (same->name == name && same->spec == spec && same->unit == unit) return code;
        result = code + QLatin1Char('-') + xh;
    }
    auto described = byDescription_.constFind(describe(name, spec, unit));
    if (described != byDescription_.constEnd()) result = *described;
    return result;
}

// ------------------------------------------------------------------------------------------------

namespace {

const QString kMeasures = QString::fromUtf8("措施项目清单");

// Walks the exchange table row by row and carries state between rows: a bill item sets the keys
// its quota lines use, and a quota line sets the key and the quantity its materials use. The rows
// must therefore come in order. The model, the table and the scope are held by reference and must
// outlive the run.
struct ExchangeRun {
    ValuationImportModel& m;
    const access::Table& t;
    int row = 0;
    bool added;
    QString parentKey;  // P
    // materialParent is the key of the latest bill item or quota line, whichever came last, so a
    // material hangs on the row above it.
    QString itemKey, quotaKey, materialParent;
    QString itemCostId, feeCostId;
    double quotaQuantity = 0;
    TakenKeys bills, quotas;
    ImportedMaterialIndex materials;
    RunScope& scope;

    ExchangeRun(ValuationImportModel& model, const access::Table& table, RunScope& s)
        : m(model),
          t(table),
          added(addedType(model.TheType)),
          bills(model.Bills),
          quotas(model.Quotas),
          materials(model.Materials),
          scope(s) {}

    QString text(const char* c) const { return t.text(row, QString::fromLatin1(c)); }
    // A column may arrive as text or as a number, so both are taken; null is 0, and text that is
    // no number throws and ends the import.
    double number(const char* c) const {
        const QVariant v = t.value(row, QString::fromLatin1(c));
        if (v.isNull()) return 0;
        if (v.typeId() == QMetaType::QString) return ParseNumberOrZero(v.toString());
        return v.toDouble();
    }
    qint64 xh() const { return t.value(row, QStringLiteral("xh")).toLongLong(); }

    void post(ClientDataSet& ds) {
        ds.post();
        scope.step();
    }

    // The names on the two sides differ: the dataset's dergj comes from dergdj, dergf from derghj,
    // and rgdj, cldj and jxdj from rgj, clj and jxj.
    void amounts(ClientDataSet& ds) {
        setNumber(ds, "rgf", number("rgf"));
        setNumber(ds, "clf", number("clf"));
        setNumber(ds, "jxf", number("jxf"));
        setNumber(ds, "dergj", number("dergdj"));
        setNumber(ds, "dergf", number("derghj"));
        setNumber(ds, "rgdj", number("rgj"));
        setNumber(ds, "cldj", number("clj"));
        setNumber(ds, "jxdj", number("jxj"));
    }

    // Rule A; false when the row stops here (a blank name).
    bool billItem() {
        ClientDataSet& ds = m.Bills;
        const QString code = text("qdbh");
        // The number continues from the current record: code 0101 on record 4 tries 0101-5, then
        // 0101-6 if that is taken.
        const QString key = bills.next(code + QLatin1Char('-'), std::abs(ds.recNo()) + 1);
        // Without this, the quota lines of an item that has no cost of its own would inherit the
        // cost of the item before.
        if (key != itemKey) itemCostId.clear();
        itemKey = key;
        const QString mc = text("mc");
        if (mc.trimmed().isEmpty()) return false;
        ds.append();
        materialParent = key;
        setText(ds, "MachID", key);
        setText(ds, "StandardNO", key);
        setText(ds, "ParentID", parentKey);
        setText(ds, "SubProjName", mc);
        setText(ds, "SubProjID", key);
        setText(ds, "TheUnit", text("dw"));
        setInt(ds, "xh", xh());
        setNumber(ds, "ysj", number("zhdj"));
        setNumber(ds, "ysl", ParseBracketNumber(text("gcl")));
        setNumber(ds, "yse", number("zhhj"));
        amounts(ds);
        // Mind the names: the table's zhdj has gone into ysj above, and the dataset's zhdj is fed
        // from zhfdj.
        setNumber(ds, "zhdj", number("zhfdj"));
        setNumber(ds, "zhf", number("zhf"));
        setBool(ds, "IsAdd", added);
        setText(ds, "AddrName", text("dwgc"));
        if (text("fl") == kMeasures) {
            itemCostId = m.RunGetCostID(mc);
            setBool(ds, "IsCS", true);
            if (!itemCostId.isEmpty()) setText(ds, "CostID", itemCostId);
        }
        // The set was filled once at the start of the run, so a new key must be entered by hand or
        // a later row could receive it again.
        bills.take(key);
        post(ds);
        return true;
    }

    // Rule B.
    void quotaLine() {
        ClientDataSet& ds = m.Quotas;
        const QString key = quotas.next(text("debh") + QLatin1Char('-'), std::abs(ds.recNo()) + 1);
        quotaKey = key;
        // Taken from the row Bills stands on, which is the item just posted, or the last one if
        // the run adds none.
        const QString parent = m.Bills.active() && !m.Bills.isEmpty() ? m.Bills.fieldByName(QStringLiteral("MachID")).asString()
                                                                      : QString();
        ds.append();
        // Quota lines of one item stay distinct by the record number: item 0101-5 with recNo 7
        // gives 0101-5<->8. Without an item the line's own key serves.
        setText(ds, "SubProjID", itemKey.isEmpty() ? key : itemKey + QStringLiteral("<->") + QString::number(std::abs(ds.recNo()) + 1));
        setText(ds, "StandardNO", key);
        // With no bill item at all the line becomes its own parent.
        setText(ds, "ParentID", parent.isEmpty() ? key : parent);
        materialParent = key;
        setText(ds, "MachID", key);
        setText(ds, "SubProjName", text("mc"));
        setText(ds, "TheUnit", text("dw"));
        setInt(ds, "xh", xh());
        setNumber(ds, "ysj", number("zhdj"));
        const double ysl = ParseBracketNumber(text("gcl"));
        setNumber(ds, "ysl", ysl);
        // Kept for the materials that follow, whose consumption per unit is worked out from it.
        quotaQuantity = ysl;
        setNumber(ds, "yse", number("zhhj"));
        amounts(ds);
        setNumber(ds, "declj", number("decldj"));
        setNumber(ds, "declf", number("declhj"));
        setBool(ds, "IsAdd", added);
        if (m.Mode == PricingMode::Bills) {
            setNumber(ds, "zhdj", number("zhfdj"));
            setNumber(ds, "zhf", number("zhf"));
        }
        setText(ds, "AddrName", text("dwgc"));
        if (text("fl") == kMeasures) {
            setBool(ds, "IsCS", true);
            // The cost found by the item's name is passed down; the line's own name is not looked
            // up.
            if (!itemCostId.isEmpty()) setText(ds, "CostID", itemCostId);
        }
        quotas.take(key);
        post(ds);
    }

    // Rule C.
    void measureCharge(const QString& kind) {
        ClientDataSet& ds = m.Measures;
        ds.append();
        setInt(ds, "xh", xh());
        setText(ds, "fybh", text("qdbh"));
        const QString dw = text("dw");
        setText(ds, "dw", dw);
        // The unit text can hold the rate: "12.5%" gives 12.5, a bare "%" gives 0, and a unit
        // without the sign leaves the rate unset.
        if (const int pct = dw.indexOf(QLatin1Char('%')); pct >= 0) setNumber(ds, "fl", ParseBracketNumber(dw.left(pct)));
        setText(ds, "mc", text("mc"));
        // Stored as text and not parsed, so an expression is as welcome here as a number.
        setText(ds, "JSGS", text("gcl"));
        // A "ji*bg" row has its amount taken from the unit price column, the other kinds from the
        // total.
        setNumber(ds, "je", kind == QLatin1String("ji*bg") ? number("zhdj") : number("zhhj"));
        setText(ds, "dwgc", text("dwgc"));
        setBool(ds, "IsAdd", added);
        setBool(ds, "IsCS", true);
        feeCostId = m.RunGetCostID(core::FieldText(ds, "mc"));
        if (!feeCostId.isEmpty()) setText(ds, "CostID", feeCostId);
        post(ds);
    }

    // Rule D.
    void material() {
        ClientDataSet& ds = m.Materials;
        const QString name = text("mc"), spec = text("ggxh"), unit = text("dw");
        // The code is settled before the append, against rows that are already posted; the row
        // number serves only to tell a clashing code apart.
        const QString code = materials.FindImportedMaterialId(text("clbh"), name, spec, unit, QString::number(xh()));
        const QString quotaSub = m.Quotas.active() && !m.Quotas.isEmpty() ? m.Quotas.fieldByName(QStringLiteral("SubProjID")).asString()
                                                                          : QString();
        ds.append();
        setText(ds, "ParentID", materialParent);
        setText(ds, "SubProjID", itemKey.isEmpty() ? quotaSub : itemKey);
        setText(ds, "StandardNO", quotaKey);
        setText(ds, "ResID", code);
        setText(ds, "MaterialID", code);
        setText(ds, "CostID", QStringLiteral("002"));
        setText(ds, "TheType", spec);
        setInt(ds, "xh", xh());
        setText(ds, "SName", name);
        setText(ds, "TheUnit", unit);
        setNumber(ds, "ysj", number("zhdj"));
        const QString gcl = text("gcl");
        // Brackets around the quantity mark the row: "[3.2]" sets IsTH and still counts as 3.2.
        const bool mix = gcl.contains(QLatin1Char('['));
        if (mix) setBool(ds, "IsTH", true);
        const double ysl = ParseBracketNumber(gcl);
        setNumber(ds, "ysl", ysl);
        setNumber(ds, "yse", number("zhhj"));
        setBool(ds, "IsAdd", added);
        // Consumption per unit of the quota line: 50 of material for a quantity of 20 gives 2.5. A
        // zero quantity leaves the field unset, as there is nothing to divide by.
        if (quotaQuantity != 0) setNumber(ds, "yl", ysl / quotaQuantity);
        setText(ds, "UseAddr", text("dwgc"));
        if (text("cllb") == QString::fromUtf8("三材分类")) setBool(ds, "IsZC", true);
        // In this mode bracketed rows are dropped. Returning before the index is told matters, or
        // later rows could be matched to a material that was never posted.
        if (m.Mode == PricingMode::EnterpriseQuota && mix) {
            ds.cancel();
            return;
        }
        post(ds);
        materials.add(code, name, spec, unit);
    }

    // One row can serve twice: in Bills mode an "x*m" row of the measures list becomes a bill item
    // first and a measure charge after. A blank name there stops both. In the other modes no bill
    // item is made, but the charge still is.
    void jjbRow() {
        const QString kind = text("xz");
        const bool measures = text("fl") == kMeasures;
        if (m.Mode == PricingMode::Bills && kind == QLatin1String("x*m") && !billItem()) return;
        if (kind == QLatin1String("d*e")) quotaLine();
        if (measures && (kind == QLatin1String("j*s") || kind == QLatin1String("s*g") || kind == QLatin1String("x*m") ||
                         kind == QLatin1String("ji*bg")))
            measureCharge(kind);
        if (kind == QLatin1String("c*l")) material();
    }
};

// Rule E.
void feeRows(ValuationImportModel& m, const access::Table& g, RunScope& scope) {
    ClientDataSet& ds = m.Fees;
    const bool added = addedType(m.TheType);
    for (int r = 0; r < g.rowCount(); ++r) {
        auto number = [&](const char* c) {
            const QVariant v = g.value(r, QString::fromLatin1(c));
            // It must be 0.0: the returns of this lambda have to deduce the same type, double.
            if (v.isNull()) return 0.0;
            return v.typeId() == QMetaType::QString ? ParseNumberOrZero(v.toString()) : v.toDouble();
        };
        ds.append();
        setInt(ds, "xh", g.value(r, QStringLiteral("xh")).toLongLong());
        setText(ds, "fybh", g.text(r, QStringLiteral("fybh")));
        setText(ds, "mc", g.text(r, QStringLiteral("mc")));
        setNumber(ds, "fl", number("fl"));
        setText(ds, "dwgc", g.text(r, QStringLiteral("dwgc")));
        setNumber(ds, "je", number("je"));
        setText(ds, "tag", g.text(r, QStringLiteral("tag")));
        const QString id = m.RunGetCostID(core::FieldText(ds, "mc"));
        setBool(ds, "IsAdd", added);
        if (!id.isEmpty()) setText(ds, "CostID", id);
        ds.post();
        scope.step();
    }
}

}  // namespace

// Returns false, with no row imported, when the table is empty or the user declines. The fee table
// comes as a function so that it is read only once the main rows are in.
bool ImportExchangeTables(ValuationImportModel& m, const access::Table& jjbIn, const std::function<access::Table()>& readGfb) {
    access::Table jjb = jjbIn;
    // The caller's table is const, so a copy is sorted. ExchangeRun relies on this order to tie
    // quota lines and materials to the rows before them.
    jjb.sortBy(QStringLiteral("xh"));
    ClientDataSet* sets[] = {&m.Bills, &m.Quotas, &m.Materials, &m.Measures, &m.Fees};
    // Settles rows still being edited before the datasets move, since RunScope cancels what is
    // left in edit at the end.
    for (ClientDataSet* ds : sets) ds->checkBrowseMode();
    // P: the parent of the bill item the window stands on
    QString parent;
    // Must be read before the move to the last row below. Ticked, the new items become children of
    // the current item; otherwise they share its parent.
    if (m.Bills.active() && !m.Bills.isEmpty())
        parent = m.Controls.checked(QStringLiteral("CheckBox1")) ? m.Bills.fieldByName(QStringLiteral("SubProjID")).asString()
                                                                 : m.Bills.fieldByName(QStringLiteral("ParentID")).asString();
    // New rows go after the existing ones, and key numbers are counted from the record stood on:
    // with 5 items the first new one tries 6.
    if (m.Bills.active()) m.Bills.last();
    if (m.Quotas.active()) m.Quotas.last();
    // Made before the early returns, so that these too switch the controls back on. The flag is
    // false because MenuItem1Click already runs the progress display; the 5 must match the length
    // of the array.
    RunScope scope(m, {sets, sets + 5}, false);
    if (jjb.rowCount() == 0) return false;
    if (!AskToStart(m)) return false;
    ExchangeRun run(m, jjb, scope);
    run.parentKey = parent;
    for (run.row = 0; run.row < jjb.rowCount(); ++run.row) run.jjbRow();
    const access::Table gfb = readGfb();
    feeRows(m, gfb, scope);
    return true;
}

void MenuItem1Click(ValuationImportModel& m, int tag) {
    m.CompileCostScript();
    const QString folder = core::TempPath();
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QStringLiteral("hydb.mdb"));
    // the exchange file lives for this run only, whatever happens
    struct CleanUp {
        QString path;
        ValuationImportModel& m;
        ~CleanUp() {
            QFile::remove(path);
            if (m.Env.endProgress) m.Env.endProgress();
        }
    };
    if (m.Env.beginProgress) m.Env.beginProgress();
    // Declared outside the try block below, so the database object is gone before the file is
    // removed; an open file could not be deleted on Windows.
    CleanUp cleanUp{path, m};
    const bool written = m.Hooks.importLibrary ? m.Hooks.importLibrary(tag, path) : false;
    if (!written) return;
    // The run must see all stored quota lines and materials, or it would hand out keys that exist
    // on rows not yet loaded.
    LoadPagesWhole(m);
    try {
        const access::Database db = access::Database::open(path);
        const access::Table jjb = db.read(QStringLiteral("jjb"));
        ImportExchangeTables(m, jjb, [&db] { return db.read(QStringLiteral("gfb")); });
    } catch (const access::AccessError& e) {
        // Database errors leave as core::Error, the type the other failures of the import use.
        throw core::Error(e.message());
    }
}

}  // namespace veltrane::boq
