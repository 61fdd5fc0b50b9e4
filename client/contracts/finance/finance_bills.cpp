#include "finance/finance_bills.h"

#include "finance/finance_rules.h"
#include "veltrane/framework/sheetforms/audit_marks.h"

namespace veltrane::contracts::finance {

using dataset::Field;

void AddDigitFields(dataset::ClientDataSet& ds, bool both) {
    for (int i = 0; i < (both ? 22 : 11); ++i) ds.addCalculatedField(DigitColumnName(i >= 11, i % 11), dataset::DataType::Integer);
}

void FillDigitFields(dataset::ClientDataSet& ds, bool payment, double amount) {
    const std::array<QString, 11> d = AmountDigits(amount);
    for (int i = 0; i < 11; ++i) {
        Field* f = ds.findField(DigitColumnName(payment, i));
        if (!f) continue;
        if (d[static_cast<std::size_t>(i)].isEmpty()) f->clear();
        else f->setAsInteger(d[static_cast<std::size_t>(i)].toInt());
    }
}

void ReverseShownBill(framework::TFrmAncestorExCellMDEx& form, const dataset::ClientDataSet& lines, dataset::ClientDataSet& copy,
                      const QStringList& negated, const QString* number) {
    framework::SheetBinder& b = form.Sheet();
    // the shown bill's number and its lines
    const QString oldNo = b.GetNamedCellText(QStringLiteral("M_BillNo"));
    // a reversal numbered after the reversed bill: once only
    if (!number) form.RefuseRepeatedReversal(RedBillNumber(oldNo));
    copy.setData(lines.active() ? lines.data() : QByteArray());
    // a new bill
    form.BtnInsertClick();
    // the lines as new lines, negated; the reversal of an audited bill is a new bill nobody audited yet
    for (copy.first(); !copy.eof(); copy.next()) {
        copy.edit();
        for (const char* k : {"MachID", "PKID", "AID"})
            if (Field* f = copy.findField(QString::fromLatin1(k))) f->clear();
        for (const QString& m : negated)
            if (Field* f = copy.findField(m); f && !f->isNull()) f->setAsFloat(-f->asFloat());
        framework::ClearAuditMarks(copy, b.AuditFieldNames);
        copy.post();
    }
    b.SetNamedCell(QStringLiteral("M_BillNo"), number ? *number : RedBillNumber(oldNo));
    b.ShowDetailRows(copy, framework::kStateInsert);
    b.SetNamedCell(QStringLiteral("M_IsHZ"), 1);
}

}  // namespace veltrane::contracts::finance
