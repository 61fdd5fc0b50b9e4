#pragma once
// Helpers of the stock bill tests: the materials fixture with the module's forms in the program
// folder's FormList and the descriptor of an action, and a driver that types into a bill's sheet
// as the user does and runs its handlers (the refusal's text, "" when it went through).

#include "materials_support.h"
#include "veltrane/materials/materials_forms.h"
#include "veltrane/materials/stock_bills.h"
#include "veltrane/materials/stock_records.h"
#include "veltrane/os/gbk.h"
#include "veltrane/sheet/template_file.h"

namespace veltrane::materials::test {

struct StockFixture : MaterialsFixture {
    StockFixture() {
        for (const QString& name : MaterialsFormFiles()) {
            QString error;
            sheet::writeFileAtomically(path(QStringLiteral("FormList/") + name), sheet::writeTemplate(MaterialsForm(name)), &error);
        }
        core::GVar().IsMaterialPlan = false;
        core::GVar().chkkzj = false;
        core::GVar().MaterialBillID.clear();
    }
    ~StockFixture() {
        core::GVar().IsMaterialPlan = false;
        core::GVar().chkkzj = false;
    }
    // The descriptor an action leaves for the window.
    static void descriptor(const char* theType, const char* form, const char* caption = "") {
        core::ResetRunVars();
        services::TRunVarStruct& r = core::RunVars();
        r.TheType = os::toGbk(QString::fromUtf8(theType));
        r.CellFileName = os::toGbk(QString::fromUtf8(form));
        r.CaptionName = os::toGbk(QString::fromUtf8(caption));
    }
};

template <typename W>
struct BillDriver {
    std::unique_ptr<W> form = std::make_unique<W>();
    core::RecordingMessageBoxes& boxes;
    explicit BillDriver(StockFixture& fx) : boxes(fx.boxes) {
        form->FormCreate();
        form->FormShow();
    }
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
    void newBill(const char* supplier = "CG002", const char* supplierName = "华北建材贸易有限公司") {
        form->Controls.setChecked(QStringLiteral("ChkBoxCopy"), false);
        // an empty list starts with a new bill already
        if (form->MaterialOper.state() != dataset::DataSetState::Insert) form->BtnInsertClick();
        header("M_CGComID", QString::fromLatin1(supplier));
        header("M_CGComName", QString::fromUtf8(supplierName));
    }
    template <typename F>
    QString run(F&& f) {
        boxes.shown.clear();
        try {
            f();
        } catch (const core::SilentAbort&) {
        }
        for (auto it = boxes.shown.rbegin(); it != boxes.shown.rend(); ++it)
            if (it->buttons == core::BoxButtons::Ok) return it->text;
        return QString();
    }
    QString save() { return run([&] { form->BtnApplyClick(); }); }
    QString key() { return form->MaterialOper.fieldByName(QStringLiteral("MachID")).asString(); }
};

inline const QString kSaved = QStringLiteral("保存成功！继续进行数据添加请点击【增加】按钮！");

}  // namespace veltrane::materials::test
