#include "veltrane/framework/grid/rownumbers.h"

#include <algorithm>
#include <cstdlib>

namespace veltrane::framework {

int RowNumber(RowNumbering rule, int recNo, const RowNumberArgs& args) {
    const int n = std::abs(recNo);
    switch (rule) {
        case RowNumbering::Record:
            return n;
        case RowNumbering::RecordType2:
            return n + (args.type == QLatin1String("2") ? 1 : 0);
        case RowNumbering::Paged:
            return (std::max(1, args.page) - 1) * std::max(0, args.pageSize) + n;
    }
    return n;
}

void NumberRows(dataset::ClientDataSet& ds, const QString& field, RowNumbering rule, std::function<RowNumberArgs()> args) {
    if (!ds.findField(field)) ds.addCalculatedField(field, dataset::DataType::Integer);
    ds.onCalcFields = [before = ds.onCalcFields, field, rule, args = std::move(args)](dataset::ClientDataSet& d) {
        if (before) before(d);
        // a stored column of that name (a packet's own RecNO) is left as it is
        if (dataset::Field* f = d.findField(field); f && f->isCalculated()) {
            // a record being added has no record number yet (the dataset answers -1): it shows none
            // until it is posted
            const int recNo = d.recNo();
            if (recNo < 0) f->clear();
            else f->setAsInteger(RowNumber(rule, recNo, args ? args() : RowNumberArgs{}));
        }
    };
}

}  // namespace veltrane::framework
