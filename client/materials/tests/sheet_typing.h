#pragma once
// Typing into a sheet window's cells as the user does, and running its handlers: the refusal's
// text ("" when it went through). Shared by the stock tests in process and against the server.

#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/msgbox_recorder.h"
#include "veltrane/framework/ancestors/cell_forms.h"

#include <ostream>

// Texts in test messages as text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace veltrane::materials::test {

struct SheetTyping {
    framework::TFrmAncestorExCell* form = nullptr;
    core::RecordingMessageBoxes* boxes = nullptr;

    framework::SheetBinder& sheet() { return form->Sheet(); }
    int row(int n) { return sheet().FieldRow + n; }
    int col(const char* name) { return sheet().NameColumn(QString::fromLatin1(name)); }
    bool type(const char* name, int n, const QString& text) { return sheet().CellEx().commitEdit(col(name), row(n), text); }
    bool header(const char* name, const QString& text) {
        int c = 0, r = 0;
        if (!sheet().LocateName(QString::fromLatin1(name), &c, &r)) return false;
        return sheet().CellEx().commitEdit(c, r, text);
    }
    QString cell(const char* name) { return sheet().GetNamedCellText(QString::fromLatin1(name)); }
    QString lineCell(const char* name, int n) { return sheet().GetColumnCellText(QString::fromLatin1(name), row(n)); }
    // A line: material id and name, supplier, quantity and unit price.
    void line(int n, const char* material, const char* name, const char* supplier, const QString& total, const QString& price) {
        type("N_MaterialName", n, QString::fromUtf8(name));
        type("N_MaterialID", n, QString::fromLatin1(material));
        type("N_CGComID", n, QString::fromLatin1(supplier));
        type("N_Total", n, total);
        type("N_Price", n, price);
    }
    template <typename F>
    QString run(F&& f) {
        boxes->shown.clear();
        try {
            f();
        } catch (const core::SilentAbort&) {
        } catch (const std::exception& e) {
            // what the application's handler would show
            return QStringLiteral("error: ") + QString::fromUtf8(e.what());
        }
        for (auto it = boxes->shown.rbegin(); it != boxes->shown.rend(); ++it)
            if (it->buttons == core::BoxButtons::Ok) return it->text;
        return QString();
    }
    QString save() {
        return run([&] { form->BtnApplyClick(); });
    }
};

inline const QString kSaved = QStringLiteral("保存成功！继续进行数据添加请点击【增加】按钮！");

}  // namespace veltrane::materials::test
