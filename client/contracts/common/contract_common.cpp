#include "contract_common.h"

#include "veltrane/core/session/session.h"
#include "veltrane/core/helpers/sqltext.h"

#include <cmath>

namespace veltrane::contracts {

namespace {
std::function<QString()>& listBox() {
    static std::function<QString()> box;
    return box;
}
}  // namespace

void SetContractListProjectBox(std::function<QString()> box) { listBox() = std::move(box); }

std::optional<QString> ContractListProjectBox() {
    if (!listBox()) return std::nullopt;
    return listBox()().trimmed();
}

QString ContractOpenCondition(CompanyScope scope, const QString& contractType, bool pendingWidens) {
    using core::QuotedStr;
    const core::TGVar& g = core::GVar();
    QString condition;
    const std::optional<QString> box = ContractListProjectBox();
    if (box && box->isEmpty()) {
        if (scope == CompanyScope::UserOrCurrent)
            condition = QStringLiteral(" (comid like ") + QuotedStr(g.UserComID + QLatin1Char('%')) + QStringLiteral(" or comid like ") +
                        QuotedStr(g.ComID + QLatin1Char('%')) + QLatin1Char(')');
        else
            condition = QStringLiteral(" comid like ") + QuotedStr(g.UserComID + QLatin1Char('%'));
    } else {
        condition = QStringLiteral("  ProjID like ") + QuotedStr(g.GetProjID() + QLatin1Char('%')) + QStringLiteral("  ");
    }
    condition += QStringLiteral(" and ContractType=") + QuotedStr(contractType) + QLatin1Char(' ');
    if (pendingWidens && !g.ContractID.isEmpty()) condition += QStringLiteral(" or ContractID=") + QuotedStr(g.ContractID);
    return condition;
}

long long Cents(double amount) { return std::llround(amount * 100.0); }

bool AmountTooSmall(double amount) { return Cents(amount) <= 10; }

QString FieldText(const dataset::ClientDataSet& ds, const QString& name) {
    if (!ds.active()) return QString();
    dataset::Field* f = ds.findField(name);
    if (!f) return QString();
    if (ds.isEmpty() && ds.state() != dataset::DataSetState::Insert) return QString();
    return f->asString();
}

void OpenSql(dataset::ClientDataSet& ds, const QString& sql) {
    ds.close();
    ds.setCommandText(sql);
    ds.open();
}

}  // namespace veltrane::contracts
