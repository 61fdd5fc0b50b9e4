// Writing and checking the template files a module delivers (see form_files.h).
#include "veltrane/framework/formgen/form_files.h"

#include "veltrane/sheet/template_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdio>

namespace veltrane::framework::formgen {

std::vector<NamedForm> BuildForms(const std::vector<FormSpec>& specs) {
    std::vector<NamedForm> forms;
    forms.reserve(specs.size());
    // Keeps the order of specs; spec.file becomes the name the form is later written and compared
    // under.
    for (const FormSpec& spec : specs) forms.emplace_back(spec.file, BuildForm(spec));
    return forms;
}

bool WriteForms(const QString& folder, const std::vector<NamedForm>& forms, QString* error) {
    const QDir dir(folder);
    // mkpath(".") creates the folder itself with any missing parents, and succeeds if it already
    // exists.
    if (!dir.mkpath(QStringLiteral("."))) {
        if (error) *error = QStringLiteral("cannot make the folder ") + folder;
        return false;
    }
    // Stops at the first failure; files written before it stay in the folder.
    for (const auto& [name, model] : forms)
        if (!sheet::writeFileAtomically(dir.filePath(name), sheet::writeTemplate(model), error)) return false;
    return true;
}

QStringList FormsDifferingFrom(const QString& folder, const std::vector<NamedForm>& forms) {
    QStringList differing;
    const QDir dir(folder);
    for (const auto& [name, model] : forms) {
        QFile file(dir.filePath(name));
        // A file that is missing or can't be opened counts as differing. The comparison is byte
        // for byte, so writeTemplate must give the same bytes for the same model. Other files in
        // the folder go unnoticed.
        if (!file.open(QIODevice::ReadOnly) || file.readAll() != sheet::writeTemplate(model)) differing << name;
    }
    return differing;
}

// Exit codes: 2 for a wrong argument count, 1 when writing fails, 0 on success. The forms are
// built only once the count is right.
int FormsToolMain(int argc, char** argv, const char* tool, const std::function<std::vector<NamedForm>()>& forms) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", tool);
        return 2;
    }
    QString error;
    if (!WriteForms(QString::fromLocal8Bit(argv[1]), forms(), &error)) {
        std::fprintf(stderr, "%s: %s\n", tool, error.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}

}  // namespace veltrane::framework::formgen
