#pragma once
// Document and code numbers from the numbering sequences of table Sys006.

#include "veltrane/server/database.h"

#include <string>

namespace veltrane::server {

// The sequence of a company's and project's numbering kind: sequences are keyed by their name
// alone, so the kind runs under the company id, the project id and the kind written together
// ("01" "01001G" "材料入库": "0101001G材料入库"), as the client names its own per-project types.
std::string documentSequenceName(const std::string& comId, const std::string& projId, const std::string& kind);

// RSVRService.GetID: the next number of a company's and project's numbering kind. A kind met for
// the first time starts at 1 with three digits.
std::string nextDocumentNumber(Database& db, const std::string& comId, const std::string& projId, const std::string& kind);

// RSVRService.GetIDEx: the next number of a numbering type; a new type is created with
// defaultLength digits; fillLength above 0 overrides the digit count of this number.
std::string nextNumber(Database& db, const std::string& type, int defaultLength, int fillLength);

}  // namespace veltrane::server
