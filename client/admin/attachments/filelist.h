#pragma once
// TFrmFileList "附件" (caption: the owning window's): the files attached to one record of another
// window (rows of TransLog keyed by caption + record key). Upload: the file is staged in "~temp"
// as the row's MachID followed by its own base name and sent to the server's file store (the
// plain upload, then up to three resumed ones); download: the stored file fetched into "~temp",
// copied to the chosen place without execute permission and opened; delete: the row is flagged
// (isdelete) and kept, never for an audited owner; "高速上传": the server's upload page.

#include "veltrane/framework/ancestors/cell_forms.h"

#include <functional>

namespace veltrane::admin {

// The file side of the attachment and register windows; the defaults are the client's (the
// update module's transfers through the window's context, file dialogs, the shell).
struct FileTransfers {
    std::function<void(const QString&path)> upload, uploadResume, downloadResume;
    std::function<QString()> workDir;                            // "~temp/" of the program folder
    std::function<QString()> pickFile;                           // the file to upload; empty: cancelled
    std::function<QString(const QString& proposed)> saveTarget;  // where to save; empty: cancelled
    std::function<void(const QString& path)> open;               // the shell's open
    // The program's: the transfers of the context's server, the program folder, the file dialogs.
    static FileTransfers clientDefaults(const framework::ModuleContext& context);
};

// The local and server name of a stored file: the key followed by the base name of the given
// name, without folders, "..", drive colons or control characters.
QString StoredFileName(const QString& key, const QString& name);

// Stages and uploads a file as the stored name; the plain upload, then at most three resumed tries.
void UploadStaged(const FileTransfers& t, const QString& source, const QString& storedName);
// Fetches a stored file into the work folder and copies it to the target, without execute
// permission; the path opened.
QString DownloadStored(const FileTransfers& t, const QString& storedName, const QString& target);

// The download of a record's file: "还未上传文件！" (through warn) when it has no file, else into the
// place the user chooses, then opened. False when nothing was fetched.
bool DownloadRecordFile(const FileTransfers& t, const QString& fileName, const QString& storedName,
                        const std::function<void(const QString&)>& warn);

class TFrmFileList : public framework::TFrmAncestorExCellRow {
public:
    explicit TFrmFileList(const framework::AncestorEnvironment& env);

    dataset::ClientDataSet CdsMaster;  // TransLog
    FileTransfers Files;

    QString RowsSql() const;
    QString Key() const;        // Val1
    bool OwnerAudited() const;  // Val3 "True"
    // The upload page of "高速上传": "http://" + FileAddr + "/Pormund/filelist.aspx?..." (plus the session).
    QString WebAddress(const QString& fileAddr, const QString& sessionId) const;

    void FormCreate() override;
    void mniN16upexClick();                // upload
    void mniN16downClick();                // download of the current row
    void BtnClearQryInfoClick() override;  // delete the current row
    void BtnDelClick() override;
    void CellExButtonCellClicked(int col, int row);
    void BtnApplyClick() override;
    // "高速上传": the upload page of the record in the browser window, then the rows again.
    void btnWebClick();
    std::function<void(const QString& caption, const QString& address)> ShowWebPage;
    // The current attachment: the row of the sheet's current cell.
    bool LocateRow(int sheetRow);

private:
    QString val(const QByteArray services::TRunVarStruct::*field) const;
    void deleteCurrent();
};

}  // namespace veltrane::admin
