#pragma once
// The titles a list window gives the fields of its dataset, as its grid shows them. A paged or
// reopened list gets new fields with every packet: KeepFieldTitles gives them their titles again
// each time the dataset opens.

#include "veltrane/dataset/clientdataset.h"

#include <QString>

#include <utility>
#include <vector>

namespace veltrane::framework {

using FieldTitles = std::vector<std::pair<QString, QString>>;  // (field, title)

// Titles of the named fields (case ignored); the others keep theirs.
void SetFieldTitles(dataset::ClientDataSet& ds, const FieldTitles& titles);
// The same now and after every later open (after the dataset's own afterOpen handler). With
// `onlyThese` the fields without a title are not shown (they stay in the dataset).
void KeepFieldTitles(dataset::ClientDataSet& ds, FieldTitles titles, bool onlyThese = false);

}  // namespace veltrane::framework
