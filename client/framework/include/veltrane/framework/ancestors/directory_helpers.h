#pragma once
// Small helpers of the directory windows (the administration module's and the pick windows every
// module opens): field labels, visible fields, number boxes and the pinyin code of a name. The
// windows reach the server through their context (Ctx().Server()).

#include "veltrane/dataset/clientdataset.h"

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <utility>

namespace veltrane::framework {

// Field labels by name, for the fields the dataset has.
void SetFieldLabels(dataset::ClientDataSet& ds, std::initializer_list<std::pair<const char*, const char*>> labels);

// A number box's text as a whole number; raises the warning "<label>必须是数字！" (and aborts)
// when it holds anything else.
int NumberBoxValue(const QString& text, const QString& label);

}  // namespace veltrane::framework

namespace veltrane::framework {

// Shows only the named fields in grids, in the dataset's order (the others stay in the data).
void ShowOnlyFields(dataset::ClientDataSet& ds, const QStringList& fields);

// A changed name fills the pinyin code field "EasyID" with its initials.
void FillPinyinFromName(dataset::ClientDataSet& ds, const QString& nameField);

}  // namespace veltrane::framework
