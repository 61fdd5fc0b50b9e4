#pragma once
// Helpers of the stock bill tests: the materials fixture with the module's forms in the program
// folder's FormList and the descriptor of an action, and a driver that types into a bill's sheet
// as the user does and runs its handlers (the refusal's text, "" when it went through).

#include "materials_support.h"
#include "sheet_typing.h"
#include "materials_forms.h"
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
        session.Record().IsMaterialPlan = false;
        session.Record().chkkzj = false;
        session.Record().MaterialBillID.clear();
    }
    ~StockFixture() {
        session.Record().IsMaterialPlan = false;
        session.Record().chkkzj = false;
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

// A bill window of the class, created and shown, with the sheet typing helpers.
template <typename W>
struct BillDriver : SheetTyping {
    std::unique_ptr<W> owned;
    W* const form;
    explicit BillDriver(StockFixture& fx) : owned(std::make_unique<W>(fx.env)), form(owned.get()) {
        SheetTyping::form = form;
        boxes = &fx.boxes;
        form->FormCreate();
        form->FormShow();
    }
    void newBill(const char* supplier = "CG002", const char* supplierName = "华北建材贸易有限公司") {
        form->Controls.setChecked(QStringLiteral("ChkBoxCopy"), false);
        // an empty list starts with a new bill already
        if (form->MaterialOper.state() != dataset::DataSetState::Insert) form->BtnInsertClick();
        header("M_CGComID", QString::fromLatin1(supplier));
        header("M_CGComName", QString::fromUtf8(supplierName));
    }
    QString key() { return form->MaterialOper.fieldByName(QStringLiteral("MachID")).asString(); }
};

}  // namespace veltrane::materials::test
