#pragma once
// What the valuation window's imports share: setting a field that the family's table may lack,
// the added-row flag of the record type, loading pages whole before an import, the keys already
// taken, and the progress display of a run.
#include "veltrane/boq/valuation.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/fieldtext.h"
#include "veltrane/core/helpers/msgbox.h"

#include <QCoreApplication>
#include <QSet>

namespace veltrane::boq::imports {

using dataset::ClientDataSet;
using dataset::Field;

inline void setText(ClientDataSet& ds, const char* field, const QString& v) {
    if (Field* f = ds.findField(QString::fromLatin1(field))) f->setAsString(v);
}
inline void setNumber(ClientDataSet& ds, const char* field, double v) {
    if (Field* f = ds.findField(QString::fromLatin1(field))) f->setAsFloat(v);
}
inline void setInt(ClientDataSet& ds, const char* field, qint64 v) {
    if (Field* f = ds.findField(QString::fromLatin1(field))) f->setAsInteger(static_cast<int>(v));
}
inline void setBool(ClientDataSet& ds, const char* field, bool v) {
    if (Field* f = ds.findField(QString::fromLatin1(field))) f->setAsBoolean(v);
}
inline double numberOf(ClientDataSet& ds, const char* field) {
    Field* f = ds.findField(QString::fromLatin1(field));
    return f ? f->asFloat() : 0.0;
}

// "确定开始导入数据?": true on Yes.
inline bool AskToStart(ValuationImportModel& m) {
    return core::ShowBox(m.Owner, QStringLiteral("提示"), QStringLiteral("确定开始导入数据?"), core::BoxIcon::Question,
                         core::BoxButtons::YesNo) == core::IDYES;
}

// "10", "11" and "12" make every imported row an added row.
inline bool addedType(const QString& theType) {
    return theType == QLatin1String("10") || theType == QLatin1String("11") || theType == QLatin1String("12");
}

// The quota and material pages hold their first row only until they are shown: an import loads
// them whole first (as a page change does), so that counts and look-ups see the unit project.
void LoadPagesWhole(ValuationImportModel& m);

// The MachIDs of a dataset (compared without regard to case, as the server's keys are).
class TakenKeys {
public:
    TakenKeys(ClientDataSet& ds, const char* field = "MachID");
    bool taken(const QString& key) const { return keys_.contains(key.toLower()); }
    void take(const QString& key) { keys_.insert(key.toLower()); }
    // prefix + n + suffix with the first n from `n` on that is not taken.
    QString next(const QString& prefix, int n, const QString& suffix = QString()) const;

private:
    QSet<QString> keys_;
};

// The run's progress: BeginProgress at start, EndProgress however it ends; display updates of
// the datasets off meanwhile.
class RunScope {
public:
    RunScope(ValuationImportModel& m, std::vector<ClientDataSet*> sets, bool progress = true);
    ~RunScope();
    // After every added row: lets the application repaint now and then.
    void step();

private:
    ValuationImportModel& m_;
    std::vector<ClientDataSet*> sets_;
    bool progress_;
    int steps_ = 0;
};

}  // namespace veltrane::boq::imports
