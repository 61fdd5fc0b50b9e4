#pragma once
// The template files a module delivers: its generator (tools/make_<module>_forms) writes them into the
// module's forms/ folder, which is committed and copied into the program folder's FormList by the
// build; each module's tests check that the committed files are what the generator writes today.

#include "veltrane/framework/formgen/form_builder.h"
#include "veltrane/sheet/sheet_model.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

namespace veltrane::framework::formgen {

// A template and its file name ("HT分包合同表.cll").
using NamedForm = std::pair<QString, sheet::SheetModel>;

// The templates of the specs, under their file names.
std::vector<NamedForm> BuildForms(const std::vector<FormSpec>& specs);

// Writes the templates into the folder (made when missing) in the stored template form; false with
// the error of the first that fails.
bool WriteForms(const QString& folder, const std::vector<NamedForm>& forms, QString* error);

// The file names of the templates whose file in the folder is missing or holds another template.
QStringList FormsDifferingFrom(const QString& folder, const std::vector<NamedForm>& forms);

// The main of a module's generator: "<tool> <folder>" writes the module's templates into the folder.
int FormsToolMain(int argc, char** argv, const char* tool, const std::function<std::vector<NamedForm>()>& forms);

}  // namespace veltrane::framework::formgen
