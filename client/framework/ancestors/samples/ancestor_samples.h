#pragma once
// Sample windows, one on each ancestor, over the sample bill "示例入库单" (server tables SampleBill
// and SampleBillDetail, template FormList/ancestor_bill.cll). They show how a module window is
// declared: its datasets and roles in the constructor, its queries in FormCreate, and its own
// rules as overrides. RegisterAncestorSampleWindows() puts them in the window registry.

#include "veltrane/framework/ancestors/cell_forms.h"
#include "veltrane/framework/ancestors/grid_forms.h"
#include "veltrane/sheet/sheet_model.h"

#include <QStringList>

namespace veltrane::framework::samples {

inline const QString kAncestorFormFile = QStringLiteral("ancestor_bill.cll");
inline const QString kSampleBillCaption = QStringLiteral("示例入库单");

// The bill form of the samples: the framework's sample bill form with the audit cells of a bill
// ("M_IsAudi", "M_Audi_2", "M_Audi_3", the lines' "N_IsAudi") and its accounting month cells.
sheet::SheetModel ancestorBillForm();

// SQL of the samples (the session's company and project).
QString BillsSql(const core::TGVar& session);  // headers of the session's project, by number
QString LinesSql(const QString& billKey);      // lines of one bill, by line number

// ---- grid windows ----
// The bill headers in a grid with an input panel (TFrmAncestor).
class TFrmSampleAncestor : public TFrmAncestor {
public:
    explicit TFrmSampleAncestor(const AncestorEnvironment& env);
    ClientDataSet Bills;
    void FormCreate() override;
};

// The same list with the tool bars, navigation and delete-all (TfrmAncestorEX).
class TFrmSampleListEX : public TfrmAncestorEX {
public:
    explicit TFrmSampleListEX(const AncestorEnvironment& env);
    ClientDataSet Bills;
    void FormCreate() override;
};

// The headers as a directory list with input and query panels (TFrmAncestorEXSingle).
class TFrmSampleListSingle : public TFrmAncestorEXSingle {
public:
    explicit TFrmSampleListSingle(const AncestorEnvironment& env);
    void FormCreate() override;
    void btnQryExClick() override;
    void btnOKClick() override;
};

// Headers and lines in two grids, saved in one call (TFrmAncestorEXMD).
class TFrmSampleListMD : public TFrmAncestorEXMD {
public:
    explicit TFrmSampleListMD(const AncestorEnvironment& env);
    void FormCreate() override;
};

// The lines of every bill, page by page, by accounting month (TFrmAncestorEXRep).
class TFrmSampleListRep : public TFrmAncestorEXRep {
public:
    explicit TFrmSampleListRep(const AncestorEnvironment& env);
    void btnQryExClick() override;
    QString LastSql;
};

// ---- sheet windows ----
// The lines of the newest bill as record rows (TFrmAncestorExCell).
class TFrmSampleSheet : public TFrmAncestorExCell {
public:
    explicit TFrmSampleSheet(const AncestorEnvironment& env);
    ClientDataSet Lines;
    QString BillKey;  // the bill whose lines are shown
    void FormCreate() override;
};

// A bill shown with its header defaults and audit cells (TFrmAncestorExCellMD); its save sends
// the header and the lines each on their own.
class TFrmSampleBillMD : public TFrmAncestorExCellMD {
public:
    explicit TFrmSampleBillMD(const AncestorEnvironment& env);
    ClientDataSet Bills, Lines;
    void FormCreate() override;
    void BtnApplyClick() override;
    // The audit flag of the header cell follows the audit.
    void btnAudiClick() override;
    void BtnReAudiClick() override;
    void ShowCurrentBill();
};

// The full bill: numbering, one-call save, audit, re-audit, whole-bill delete (TFrmAncestorExCellMDEx).
class TFrmSampleBill : public TFrmAncestorExCellMDEx {
public:
    explicit TFrmSampleBill(const AncestorEnvironment& env);
    ClientDataSet Bills, Lines;
    void FormCreate() override;
};

// The lines of the project as a report, page by page (TFrmAncestorExCellRep).
class TFrmSampleSheetRep : public TFrmAncestorExCellRep {
public:
    explicit TFrmSampleSheetRep(const AncestorEnvironment& env);
    void FormCreate() override;
    void btnQryExClick() override;
    int TotalRows = 0;
};

// The lines of the newest bill as independent rows, audited all at once (TFrmAncestorExCellRow).
class TFrmSampleRows : public TFrmAncestorExCellRow {
public:
    explicit TFrmSampleRows(const AncestorEnvironment& env);
    ClientDataSet Lines;
    QString BillKey;
    void FormCreate() override;
    void btnQryExClick() override;
};

// One bill header per sheet (TFrmAncestorExCellSingle).
class TFrmSampleSingle : public TFrmAncestorExCellSingle {
public:
    explicit TFrmSampleSingle(const AncestorEnvironment& env);
    ClientDataSet Bills;
    void FormCreate() override;
};

// Class names of the sample windows, one per ancestor, in the order of the ancestors.
QStringList AncestorSampleClasses();
// Registers every sample window under its class name.
void RegisterAncestorSampleWindows();

}  // namespace veltrane::framework::samples
