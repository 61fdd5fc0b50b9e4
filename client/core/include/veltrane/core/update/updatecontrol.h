#pragma once
// TFrmUpdateEx ("升级控制"): the administrators' window for the server side of the software update
// and a few server maintenance commands. It edits the version record (CurSoftInfo) and the download
// list (DownLoadFileLog) of "MorvexPro" through accsService, uploads files into the server's file
// folder (optionally compressed, optionally in parts on transfer threads), downloads a server file
// (optionally in parts), runs an SQL script batch by batch, and asks the server to back up,
// reconnect its database, start its standby instances or update itself.
//
// UpdateControlModel holds the state and the rules; TFrmUpdateEx shows it. The window stands on its
// own grids rather than on the grid-form ancestors (those live in the framework layer above the
// core); the ancestor rules it uses, the required fields and "暂存", are part of the model.
//
// Changed from the Windows client: a transfer in parts whose thread failed says so and neither joins
// the parts nor asks the server to join them (it used to join what was there and report success);
// the file-name box must hold a bare file name.

#include "veltrane/core/update/transferthreads.h"
#include "veltrane/dataset/clientdataset.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;

namespace veltrane::core {

class UpdateControlModel {
public:
    static constexpr const char* kSoftId = "MorvexPro";

    UpdateControlModel();

    dataset::ClientDataSet CdsMaster;  // CurSoftInfo ("DSP_CurSoftInfo")
    dataset::ClientDataSet CdsDetail;  // DownLoadFileLog ("DSP_DownLoadFileLog")

    // ---- controls ----
    QString fileName;                     // EdtBHName "文件名称"
    QString edit1;                        // the current project id
    bool multiThread = false;             // ChkBXC "多线程"
    QString parts = QStringLiteral("3");  // Edit2
    bool reUpload = false;                // CBReUp "重传"
    bool compress = false;                // chkys "压缩"
    QString sqlText;                      // AdvMemo1
    bool sqlVisible = false;

    int PartCount = 0;
    int DoneCount = 0;

    // ---- what the model asks of the window and the program ----
    // The upload file dialog (OpenDialog1); empty when cancelled.
    std::function<QString()> pickFile;
    // The connection each transfer thread builds its own channel from (default: like TDM's).
    std::function<TransferConnection()> threadConnection;
    std::function<void(int ms)> sleep;

    // FormCreate: run descriptor caption cleared, both datasets opened, the backup file name of the
    // day, the current project.
    void FormCreate();
    // BeforePost of the master (SoftID required) and of the detail (SoftID and FileName required).
    void CdsBeforePost();
    void CdsDetailBeforePost();
    // "暂存(&C)": posts what is being edited.
    void PostPending();
    // "增加主表": posts, then appends a master record.
    void AddMaster();
    // "增加(&A)": copies the current file row (all fields but AID and the digest); an empty file
    // name warns "不能复制数据!", appends an empty row and aborts silently.
    void CopyRow();
    // "删除(&D)": asks, deletes the current file row, posts.
    void DeleteRow();
    // "保存(&S)": master and detail in one SaveMasterDetail; true when saved.
    bool Save();
    // "上传文件" and "下载".
    void Upload();
    void Download();
    // The OnDone of the window's transfer threads (main thread).
    void TransferThreadDone(TBaseThread& thread);
    // "备份(&R)", "重置DB", "启动备服", "启动升级", "GetFileSize", "+1", "show", "Run".
    void Backup();
    void ReconnectDb();
    void RunStandby();
    void UpdateServer();
    std::int64_t ShowServerFileSize();
    void PlusOne();
    void ToggleSql() { sqlVisible = !sqlVisible; }
    void RunScript();

    // The batches a script sends, in order (lines trimmed; empty lines and QUOTED_IDENTIFIER /
    // ANSI_NULLS lines dropped; "go" ends a batch; the rest after the last "go" is one more batch,
    // so an empty script is one empty batch).
    static QStringList ScriptBatches(const QString& script);
    // The backup file name of a day: "MORVEXDB" + yyyymmdd + ".bak".
    static QString BackupFileName(const QDate& day);

private:
    enum class Transfer { None, Upload, Download };
    int partCount() const;
    void startThreads(bool upload, const QString& base);
    QString checkedName() const;

    Transfer transfer_ = Transfer::None;
    QString transferName_;  // the server name of a transfer in parts
    QString localBase_;     // the local file whose parts move
    QStringList failures_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

class TFrmUpdateEx : public QDialog {
    Q_OBJECT
public:
    explicit TFrmUpdateEx(QWidget* parent = nullptr);
    ~TFrmUpdateEx() override;
    UpdateControlModel& model() { return model_; }

    QTableView* masterGrid() const { return master_; }
    QTableView* detailGrid() const { return detail_; }
    QPushButton* button(const QString& objectName) const;

private:
    void syncFromControls();
    void syncToControls();
    QPushButton* addButton(const QString& caption, const char* name, std::function<void()> action);

    UpdateControlModel model_;
    QTableView* master_;
    QTableView* detail_;
    QLineEdit* fileName_;
    QLineEdit* parts_;
    QCheckBox* multi_;
    QCheckBox* reUpload_;
    QCheckBox* compress_;
    QPlainTextEdit* sql_;
    QList<QPushButton*> buttons_;
};

}  // namespace veltrane::core
