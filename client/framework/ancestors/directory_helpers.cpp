/*
 * Small dataset and input helpers for directory forms: field labels, field visibility, number
 * entry and automatic EasyID codes.
 */
#include "veltrane/framework/ancestors/directory_helpers.h"

#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/helpers/pinyin.h"

namespace veltrane::framework {

void SetFieldLabels(dataset::ClientDataSet& ds, std::initializer_list<std::pair<const char*, const char*>> labels) {
    for (const auto& [name, label] : labels)
        if (dataset::Field* f = ds.findField(QString::fromLatin1(name))) f->setDisplayLabel(QString::fromUtf8(label));
}

// Warns and aborts on text that is not a whole number, so a returned value was really entered. "
// 12 " gives 12, while "12a" or an empty box aborts.
int NumberBoxValue(const QString& text, const QString& label) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok) {
        core::WarnMsg(label + QStringLiteral("必须是数字！"));
        core::Abort();
    }
    return n;
}

}  // namespace veltrane::framework

namespace veltrane::framework {

void ShowOnlyFields(dataset::ClientDataSet& ds, const QStringList& fields) {
    // Fields outside the list are hidden, so the list must name every field to be shown.
    for (int i = 0; i < ds.fieldCount(); ++i) ds.field(i).setVisible(fields.contains(ds.field(i).fieldName(), Qt::CaseInsensitive));
}

}  // namespace veltrane::framework

namespace veltrane::framework {

void FillPinyinFromName(dataset::ClientDataSet& ds, const QString& nameField) {
    dataset::Field* name = ds.findField(nameField);
    if (!name) return;
    // Replaces any validation handler already on the name field. The current EasyID is passed
    // along with the new name.
    name->onValidate = [](dataset::Field& f) {
        dataset::Field& easy = f.dataSet().fieldByName(QStringLiteral("EasyID"));
        easy.setAsString(core::SetPinyinField(f.asString(), easy.asString()));
    };
}

}  // namespace veltrane::framework
