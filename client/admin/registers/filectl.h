#pragma once
// The document registers, one file per record of qz001 (jh001 for the fund plans), opened by the
// register actions with their template, record type, table, category code (Val1), folder class
// (Val2) and SQL addition (SqlVar):
// - TFrmFileCtl "文件保存": a sheet of the category's records;
// - TFrmadvFileCtl: the same with the tree of document folders of base008 (class Val2); a click on
//   a folder shows its records and those of its sub-folders.
// "日期从" takes the whole end day. Audited rows are tinted; the audit column is hidden from users
// without the audit right, and a record flagged audited by them is not taken as audited.

#include "attachments/filelist.h"
#include "veltrane/framework/ancestors/cell_forms.h"

class QWidget;

namespace veltrane::admin {

class TFrmFileCtl : public framework::TFrmAncestorExCellRow {
public:
    explicit TFrmFileCtl(const framework::AncestorEnvironment& env, bool folders = false);

    dataset::ClientDataSet CdsMaster;  // the register table ("DSP_FileCtl")
    dataset::ClientDataSet Folders;    // base008 folders (folder registers)
    FileTransfers Files;
    QString CurrentFolder;  // materialid of the chosen folder

    static constexpr QRgb kAuditedTint = 0xFFFCFCE7;  // RGB(252, 252, 231)

    bool HasFolders() const { return folders_; }
    QString QuerySql() const;
    QString FoldersSql() const;
    QString val(const QByteArray services::TRunVarStruct::*field) const;

    void FormCreate() override;
    void btnQryExClick() override;
    void FolderClick(const QString& materialId);
    void mniN16upexClick();  // into the current row
    void mniN16downClick();
    void CellExButtonCellClicked(int col, int row);
    void CdsMasterBeforePost(dataset::ClientDataSet& ds);
    void BtnApplyClick() override;
    bool LocateRow(int sheetRow);

private:
    void showRows();
    bool folders_;
};

class TFrmadvFileCtl : public TFrmFileCtl {
public:
    explicit TFrmadvFileCtl(const framework::AncestorEnvironment& env) : TFrmFileCtl(env, true) {}
};

// The register's window (TFrmFileCtl): the file menu in the sheet's context menu.
QWidget* NewFileCtlWindow(const framework::AncestorEnvironment& env, QWidget* parent);
// The document register's window (TFrmadvFileCtl): the same, and the document folders by name, code
// and parent above the sheet.
QWidget* NewAdvFileCtlWindow(const framework::AncestorEnvironment& env, QWidget* parent);

}  // namespace veltrane::admin
