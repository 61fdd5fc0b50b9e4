#pragma once
// Hire of turnover materials and equipment on the server: the hire charge of a settlement period
// (MaterialZLJZ, JXZLJZ) and the store stock behind the amortisation check
// (OperService.ChekMaterialStorage).
#include "veltrane/server/database.h"

#include <QDate>
#include <string>
#include <vector>

namespace veltrane::server {

// One movement of a hired item: a hire adds its quantity from its day on (that day counted), a
// return takes the returned and lost quantity away after its day (that day still counted).
struct HireMove {
    QDate day;
    double quantity = 0;  // hire: +Total; return: Total + LossTotal
    bool hire = true;
};

// A stretch of the period with one quantity on hire.
struct HireStretch {
    QDate begin, end;
    double quantity = 0;
    int days = 0;
    double money = 0;  // quantity x days x price, to the cent
};

// The stretches of [begin, end] in which something is on hire, in order.
std::vector<HireStretch> HireStretches(const std::vector<HireMove>& moves, const QDate& begin, const QDate& end, double price);

// The stock of a material in a store room over a project group (projects whose id begins with
// `groupPrefix`): the signed quantities (SycTotal) of the stock bill lines (kinds 0-3), without the
// line `excludeAid`; an empty store room counts every store room.
double MaterialStoreStock(Database& db, const std::string& comId, const std::string& groupPrefix, const std::string& storeRoomId,
                          const std::string& materialId, std::int64_t excludeAid);

}  // namespace veltrane::server
