#pragma once
// Document and code numbers from the numbering sequences of table Sys006.

#include "veltrane/server/database.h"

#include <string>

namespace veltrane::server {

// RSVRService.GetID: the next number of a company's and project's numbering kind. A kind met for
// the first time starts at 1 with three digits.
std::string nextDocumentNumber(Database& db, const std::string& comId, const std::string& projId,
                               const std::string& kind);

// RSVRService.GetIDEx: the next number of a numbering type; a new type is created with
// defaultLength digits; fillLength above 0 overrides the digit count of this number.
std::string nextNumber(Database& db, const std::string& type, int defaultLength, int fillLength);

}  // namespace veltrane::server
