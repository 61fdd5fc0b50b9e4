/*
 * Maintains the server's list of program versions and update files, moves such files to and from
 * the server, and starts a few server tasks. UpdateControlModel holds a master dataset for the
 * versions, a detail dataset for the files, and the transfer options. TFrmUpdateEx copies its
 * controls into the model before each action and back afterwards. Edits collect locally until Save
 * sends both datasets in one call. A transfer either runs inside the button's action or is split
 * into numbered parts with a thread each, and TransferThreadDone finishes the job when the last
 * part has ended.
 */
#include "veltrane/core/update/updatecontrol.h"
#include "veltrane/core/helpers/clock.h"

#include "veltrane/core/helpers/cipher.h"
#include "veltrane/core/session/dm.h"
#include "veltrane/core/session/dm_client.h"
#include "veltrane/core/update/dm_update.h"
#include "veltrane/core/session/dmlogin.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/dataset/datasetmodel.h"
#include "veltrane/dataset/field.h"
#include "veltrane/os/gbk.h"
#include "veltrane/remoting/httpchannel.h"
#include "veltrane/services/services.h"

#include <QCheckBox>
#include <QDate>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QThread>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace veltrane::core {

namespace {

// The ancestor's required-field rule: an empty field is named in a warning and the post stops.
void requireField(dataset::ClientDataSet& ds, const char* name) {
    dataset::Field* f = ds.findField(QString::fromLatin1(name));
    // A field the dataset does not have passes, as there is no value to judge; a text of blanks
    // counts as empty.
    if (!f || !f->asString().trimmed().isEmpty()) return;
    const QString label = f->displayLabel();
    WarnMsg(u"系统提示：["_s + label + u"] 不能为空，请检查并且输入！"_s);
    Abort();
}

// Skips a closed dataset and one without an open edit. A post runs the dataset's beforePost hook,
// which may stop the caller.
void postIfEditing(dataset::ClientDataSet& ds) {
    if (ds.active() && ds.state() != dataset::DataSetState::Browse) ds.post();
}

// Null stands for "no changes", so Save can always pass both datasets even if only one was edited.
remoting::Variant deltaOrNull(dataset::ClientDataSet& ds) {
    return ds.changeCount() > 0 ? remoting::Variant::fromBytes(ds.delta()) : remoting::Variant::null();
}

// A channel to the server like TDM's: its address, cipher and keys.
TransferConnection programConnection() {
    TransferConnection c;
    c.clientId = DM().ROBM->clientId();
    // A factory instead of one channel: each call builds a new channel with the address,
    // encryption and keys that are current at that moment. The client id, in contrast, is fixed
    // when the connection is described.
    c.makeChannel = [] {
        auto ch = std::make_shared<remoting::TROHttpChannel>();
        ch->setTargetUrl(DM().ROWIHTTPC->targetUrl());
        ch->setEncryption(DM().ROWIHTTPC->encryption());
        ch->setKeys(DM().ROWIHTTPC->keys());
        return ch;
    };
    return c;
}

}  // namespace

UpdateControlModel::UpdateControlModel() {
    CdsMaster.setName(QStringLiteral("CdsMaster"));
    CdsMaster.setProviderName(QStringLiteral("DSP_CurSoftInfo"));
    CdsDetail.setName(QStringLiteral("CdsDetail"));
    CdsDetail.setProviderName(QStringLiteral("DSP_DownLoadFileLog"));
    // Both hooks keep a pointer to this model, so it must not move while the datasets are in use.
    CdsMaster.beforePost = [this](dataset::ClientDataSet&) { CdsBeforePost(); };
    CdsDetail.beforePost = [this](dataset::ClientDataSet&) { CdsDetailBeforePost(); };
    pickFile = [] {
        return QFileDialog::getOpenFileName(nullptr, QString(), QString(),
                                            u"表格文件 (*.cll);;执行程序 (*.exe);;压缩文件 (*.rar);;dll文件 (*.dll);;所有文件 (*)"_s);
    };
    // The file dialog, the connection and the pause are functions, so each can be replaced without
    // changing the transfer code.
    threadConnection = programConnection;
    sleep = [](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); };
}

// Writes the day as eight digits, year first, so the names sort by date.
QString UpdateControlModel::BackupFileName(const QDate& day) {
    return QStringLiteral("MORVEXDB") + day.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".bak");
}

// The servers are assigned before the tables are opened, and the captions are set after that
// because the fields exist only then. Detail rows come with the highest file version first.
void UpdateControlModel::FormCreate() {
    RunVars().CaptionName.clear();
    if (HasDM()) {
        CdsMaster.setRemoteServer(&DM().RODSaccs.server());
        CdsDetail.setRemoteServer(&DM().RODSaccs.server());
    }
    OpenTableWhere(CdsMaster, QStringLiteral("CurSoftInfo"), QStringLiteral(" where softid='MorvexPro'"));
    OpenTableWhere(CdsDetail, QStringLiteral("DownLoadFileLog"), QStringLiteral("where softid='MorvexPro' order by Filever desc"));
    const std::pair<const char*, const char*> labels[] = {{"SoftID", "软件标志"},       {"SoftName", "软件名称"}, {"SoftVer", "版本"},
                                                          {"CurUpdateVer", "升级版本"}, {"IsClient", "是客户端"}, {"IsAllDown", "完成下载"},
                                                          {"IsAllUpdate", "完成更新"}};
    for (const auto& [name, label] : labels)
        if (dataset::Field* f = CdsMaster.findField(QString::fromLatin1(name))) f->setDisplayLabel(QString::fromUtf8(label));
    // Offers today's backup name as the default, so Download can fetch that file without typing.
    fileName = BackupFileName(core::Today());
    edit1 = RunSession().Value().ProjID;
}

void UpdateControlModel::CdsBeforePost() { requireField(CdsMaster, "SoftID"); }

void UpdateControlModel::CdsDetailBeforePost() {
    requireField(CdsDetail, "SoftID");
    requireField(CdsDetail, "FileName");
}

// Moves open edits into the local change logs; nothing reaches the server before Save. The master
// goes first, so if its required field is empty the detail row stays in edit.
void UpdateControlModel::PostPending() {
    postIfEditing(CdsMaster);
    postIfEditing(CdsDetail);
}

void UpdateControlModel::AddMaster() {
    // An unfinished row that fails its check stops here, before a new one is appended.
    PostPending();
    CdsMaster.append();
}

// Adds a detail row filled from the current one and leaves it open for editing. Without a named
// row to copy, the user gets a warning and a blank row, and Abort ends the action there.
void UpdateControlModel::CopyRow() {
    PostPending();
    if (CdsDetail.isEmpty() || CdsDetail.fieldByName(QStringLiteral("FileName")).asString().isEmpty()) {
        WarnMsg(u"不能复制数据!"_s);
        CdsDetail.append();
        Abort();
    }
    // The texts are read first because insert makes the new blank row current, after which the old
    // values are out of reach.
    QStringList texts;
    for (int i = 0; i < CdsDetail.fieldCount(); ++i) texts << CdsDetail.field(i).asString();
    CdsDetail.insert();
    // Starts at 1, so the first column is left for the new row to fill.
    for (int i = 1; i < CdsDetail.fieldCount(); ++i) {
        dataset::Field& f = CdsDetail.field(i);
        // The digest belongs to the server, which takes it from the file.
        if (f.fieldName().compare(QLatin1String("Digest"), Qt::CaseInsensitive) == 0) continue;
        f.setAsString(texts[i]);
    }
}

// Removes the row locally after a confirmation; the server learns of it with the next Save.
void UpdateControlModel::DeleteRow() {
    if (CdsDetail.isEmpty()) return;
    if (ShowBox(nullptr, u"提示"_s, u"您确认要删除该记录吗？"_s, BoxIcon::Warning, BoxButtons::YesNo) != IDYES) return;
    CdsDetail.deleteRecord();
    PostPending();
}

// Sends both change sets in one call. If the server refuses, the change logs stay as they are and
// Save can be repeated.
bool UpdateControlModel::Save() {
    PostPending();
    const bool masterChanged = CdsMaster.changeCount() > 0;
    const bool detailChanged = CdsDetail.changeCount() > 0;
    auto accs = services::CoaccsService::Create(DM().ROBM, DM().ROWIHTTPC);
    const bool saved = accs->SaveMasterDetail(os::toGbk(CdsMaster.providerName()), deltaOrNull(CdsMaster),
                                              os::toGbk(CdsDetail.providerName()), deltaOrNull(CdsDetail));
    if (!saved) return false;
    // The accepted master changes become the new baseline, otherwise the next Save would send them
    // again.
    if (masterChanged) CdsMaster.mergeChangeLog();
    if (detailChanged) {
        // The detail is read again instead of merged, so that values set by the server, such as
        // the digest, appear in the grid.
        CdsDetail.close();
        OpenTableWhere(CdsDetail, QStringLiteral("DownLoadFileLog"), QStringLiteral("where softid='MorvexPro' order by Filever desc"));
    }
    return true;
}

// The whole text must be a number: " 4 " gives 4, while an empty text or "4x" throws.
int UpdateControlModel::partCount() const {
    bool ok = false;
    const int n = parts.trimmed().toInt(&ok);
    if (!ok) throw ConvertError(u"'"_s + parts + u"' is not a valid integer value"_s);
    return n;
}

// Download appends this name to the program folder, so separators and the dot names are refused.
// An empty name is passed through, and Download then does nothing.
QString UpdateControlModel::checkedName() const {
    const QString name = fileName.trimmed();
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name == QLatin1String("..") || name == QLatin1String("."))
        throw Error(u"文件名称只能是文件名，不能含有路径："_s + name);
    return name;
}

// Starts one thread for each part, numbered from 0: with base "a.exe" and a PartCount of 3 the
// files are "a.exe0", "a.exe1" and "a.exe2". The caller must have set PartCount and reset
// DoneCount.
void UpdateControlModel::startThreads(bool upload, const QString& base) {
    // These fields are read by TransferThreadDone, so they must be set before the first thread can
    // end.
    transfer_ = upload ? Transfer::Upload : Transfer::Download;
    localBase_ = base;
    failures_.clear();
    const TransferConnection connection = threadConnection();
    TBaseThread::Callbacks callbacks;
    // A thread may end after the window closed: its callback then finds the model gone.
    callbacks.OnDone = [this, alive = std::weak_ptr<int>(life_)](TBaseThread& t) {
        if (!alive.expired()) TransferThreadDone(t);
    };
    for (int i = 0; i < PartCount; ++i) {
        const QString part = base + QString::number(i);
        if (upload) TUploadThread::Start(part, 0, callbacks, connection);
        else TDownloadThread::Start(part, 0, callbacks, connection);
    }
}

// Has three routes. Without threads the staged copy is sent, with retries. With threads and a
// fresh upload, the picked file is split and each part gets a thread. With threads but no fresh
// upload, one resumed transfer is made.
void UpdateControlModel::Upload() {
    if (fileName.trimmed().isEmpty()) return;
    DoneCount = 0;
    PartCount = partCount();
    const QString picked = pickFile ? pickFile() : QString();
    if (picked.isEmpty()) return;
    // Work is done on a copy in the temp folder, so that compressing in place does not change the
    // file the user picked.
    const QString staged = TempPath() + QFileInfo(picked).fileName();
    ShellCopyFile(nullptr, picked, staged);
    sleep(150);
    if (compress) CompressFileInPlace(staged);
    TDM_Update& update = DM_Update();
    if (!multiThread) {
        // A fresh upload is tried once from the start. If it fails, what has arrived is continued
        // by up to three resumes, and the error of the third is passed on.
        if (reUpload) {
            try {
                update.UploadFile(staged);
            } catch (const std::exception&) {
                for (int attempt = 1;; ++attempt) {
                    try {
                        update.UploadFileResume(staged);
                        break;
                    } catch (const std::exception&) {
                        if (attempt >= 3) throw;
                    }
                }
            }
        } else {
            // Without a fresh upload, up to four resumes are tried; the first three errors are
            // dropped and the fourth is passed on.
            for (int attempt = 1;; ++attempt) {
                try {
                    update.UploadFileResume(staged);
                    break;
                } catch (const std::exception&) {
                    if (attempt >= 4) throw;
                }
            }
        }
        // Reached only when the upload succeeded, since a final failure throws above. The server
        // gets the bare file name, in GBK.
        if (compress) DMLogin().FileTransferProxy->DeCompressFile(os::toGbk(QFileInfo(picked).fileName()));
        return;
    }
    if (reUpload) {
        transferName_ = QFileInfo(picked).fileName();
        // The threads start only if the split succeeded. From here on the result is reported by
        // TransferThreadDone, not by this method.
        if (SplitFile(picked, PartCount)) startThreads(true, picked);
    } else {
        update.UploadFileResume(picked);
    }
}

void UpdateControlModel::Download() {
    const QString name = checkedName();
    if (name.isEmpty()) return;
    // The count must start at zero. Left at 4 from an earlier run with 4 parts, it would go on
    // from 5 and never equal PartCount, so the parts would not be joined.
    DoneCount = 0;
    PartCount = partCount();
    if (multiThread) {
        transferName_ = name;
        // Announces the file and its number of parts before the first thread asks for one.
        DM_Update().BeforeDownFile(name, PartCount);
        startThreads(false, AppPath() + name);
    } else {
        DM_Update().DownloadFileResume(AppPath() + name);
    }
}

// Called once for each ended thread. The count includes failed parts, so the final step is reached
// even when some did not arrive.
void UpdateControlModel::TransferThreadDone(TBaseThread& thread) {
    ++DoneCount;
    auto* down = dynamic_cast<TDownloadThread*>(&thread);
    // A download is judged by its Success flag, an upload by whether it left an error text.
    const bool failed = down ? !down->Success : !thread.ErrorText.isEmpty();
    if (failed)
        failures_ << QFileInfo(thread.FileName).fileName() + u"："_s + (thread.ErrorText.isEmpty() ? u"传输失败"_s : thread.ErrorText);
    // With 4 parts the first three calls return here, and the fourth reports all collected
    // failures in one message.
    if (DoneCount != PartCount) return;
    try {
        if (transfer_ == Transfer::Download) {
            if (!failures_.isEmpty()) {
                WarnMsg(u"文件下载失败！\r\n"_s + failures_.join(u"\r\n"_s));
                return;
            }
            // Joining happens only when no part failed, so an incomplete file is not put together.
            JoinFile(localBase_, PartCount);
            WarnMsg(u"文件下载完成!"_s);
        } else if (transfer_ == Transfer::Upload) {
            if (!failures_.isEmpty()) {
                WarnMsg(u"文件上传失败！\r\n"_s + failures_.join(u"\r\n"_s));
                return;
            }
            DMLogin().FileTransferProxy->AfterTransFile(os::toGbk(transferName_), PartCount);
            // The local parts are deleted after the server call. If that call throws, they are
            // still on disk.
            for (int i = 0; i < PartCount; ++i) QFile::remove(localBase_ + QString::number(i));
            WarnMsg(u"文件上传完成!"_s);
        }
    } catch (...) {
        // This code runs as a thread's callback and not inside a button's action, so its
        // exceptions are handled here instead of passing into the thread class.
        HandleCurrentException();
    }
}

void UpdateControlModel::Backup() { services::CoRSVRService::Create(DM().ROBM, DM().ROWIHTTPC)->BackupDB(QByteArray()); }

void UpdateControlModel::ReconnectDb() {
    if (services::CoRSVRService::Create(DM().ROBM, DM().ROWIHTTPC)->ReConnectDB()) WarnMsg(QStringLiteral("ok"));
}

void UpdateControlModel::RunStandby() {
    if (services::CoRSVRService::Create(DM().ROBM, DM().ROWIHTTPC)->RunStar(10001, 10003)) WarnMsg(QStringLiteral("ok"));
}

void UpdateControlModel::UpdateServer() {
    DM().ROWIHTTPC->setTimeout(300000);
    if (services::CoRSVRService::Create(DM().ROBM, DM().ROWIHTTPC)->UpdateSvr(QByteArray(), QByteArray())) WarnMsg(QStringLiteral("ok"));
    DM().ROWIHTTPC->setTimeout(60000);
}

// Asks about the file of the current detail row, not the one in the name field.
std::int64_t UpdateControlModel::ShowServerFileSize() {
    const std::int64_t size = DM_Update().GetServerFileSize(CdsDetail.fieldByName(QStringLiteral("FileName")).asString());
    ShowBox(nullptr, QString(), QString::number(size), BoxIcon::None, BoxButtons::Ok);
    return size;
}

// Raises the files of the current update version by one: with CurUpdateVer 14, rows at 14 become
// 15, while rows at 13 or without a version stay. The master's own version is not changed, and the
// new values reach the server only with Save.
void UpdateControlModel::PlusOne() {
    const int version = CdsMaster.fieldByName(QStringLiteral("CurUpdateVer")).asInteger();
    // The loop moves through the whole dataset, so the position is kept here and restored at the
    // end if it is still valid.
    const dataset::Bookmark here = CdsDetail.bookmark();
    CdsDetail.disableControls();
    for (CdsDetail.first(); !CdsDetail.eof(); CdsDetail.next()) {
        dataset::Field& ver = CdsDetail.fieldByName(QStringLiteral("FileVer"));
        if (ver.isNull() || ver.asInteger() != version) continue;
        CdsDetail.edit();
        ver.setAsInteger(version + 1);
        CdsDetail.post();
    }
    if (CdsDetail.bookmarkValid(here)) CdsDetail.gotoBookmark(here);
    CdsDetail.enableControls();
}

// Splits a script at lines that hold only GO, in any letter case, because GO is a separator for
// client tools and not a statement the server knows. "select 1", "go", "select 2" on three lines
// gives two batches. Lines are trimmed, blank ones are dropped, and each kept line is preceded by
// a line break.
QStringList UpdateControlModel::ScriptBatches(const QString& script) {
    QStringList batches;
    QString batch;
    bool lastWasGo = false;
    for (const QString& raw : script.split(QLatin1Char('\n'))) {
        const QString t = raw.trimmed();
        if (t.isEmpty()) continue;
        const QString upper = t.toUpper();
        // Drops the whole line, whatever else it contains, so these words must not share a line
        // with a statement that is needed.
        if (upper.contains(QLatin1String("QUOTED_IDENTIFIER")) || upper.contains(QLatin1String("ANSI_NULLS"))) continue;
        if (t.toLower() == QLatin1String("go")) {
            batches << batch;
            batch.clear();
            lastWasGo = true;
        } else {
            batch += QStringLiteral("\r\n") + t;
            lastWasGo = false;
        }
    }
    // Adds the text after the last GO. A script that ends with GO has already stored its last
    // batch, and the flag prevents an empty one after it.
    if (!lastWasGo) batches << batch;
    return batches;
}

// Runs the batches in order, each as its own call. An error stops the loop, but the batches before
// it have already been executed. The success message appears only after the last one.
void UpdateControlModel::RunScript() {
    for (const QString& batch : ScriptBatches(sqlText)) {
        RemoteExecSql(batch);
        sleep(30);
    }
    ShowBox(nullptr, u"提示"_s, u"执行成功"_s, BoxIcon::None, BoxButtons::Ok);
}

// ---- TFrmUpdateEx ----

TFrmUpdateEx::TFrmUpdateEx(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrmUpdateEx"));
    setWindowTitle(u"升级控制"_s);
    master_ = new QTableView(this);
    master_->setObjectName(QStringLiteral("DBGEHMasterInfo"));
    detail_ = new QTableView(this);
    detail_->setObjectName(QStringLiteral("DBGEHMaster"));
    fileName_ = new QLineEdit(this);
    fileName_->setObjectName(QStringLiteral("EdtBHName"));
    parts_ = new QLineEdit(this);
    parts_->setObjectName(QStringLiteral("Edit2"));
    multi_ = new QCheckBox(u"多线程"_s, this);
    multi_->setObjectName(QStringLiteral("ChkBXC"));
    reUpload_ = new QCheckBox(u"重传"_s, this);
    reUpload_->setObjectName(QStringLiteral("CBReUp"));
    compress_ = new QCheckBox(u"压缩"_s, this);
    compress_->setObjectName(QStringLiteral("chkys"));
    sql_ = new QPlainTextEdit(this);
    sql_->setObjectName(QStringLiteral("AdvMemo1"));
    // Starts hidden; syncToControls shows it once the "show" button has switched the model's flag.
    sql_->hide();

    auto* note = new QLabel(u"0- 程序\n1- 安装程序\n2- 需要注册的dll"_s, this);
    note->setStyleSheet(QStringLiteral("color: red;"));
    note->setToolTip(u"版本为双数要直接替换程序，单数后台替换仅仅表单"_s);

    auto* tools = new QHBoxLayout;
    auto* options = new QHBoxLayout;
    options->addWidget(new QLabel(u"文件名称"_s, this));
    options->addWidget(fileName_, 1);
    options->addWidget(multi_);
    options->addWidget(parts_);
    options->addWidget(reUpload_);
    options->addWidget(compress_);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(tools);
    layout->addLayout(options);
    auto* grids = new QHBoxLayout;
    grids->addWidget(master_, 1);
    grids->addWidget(note);
    layout->addLayout(grids);
    layout->addWidget(detail_, 3);
    layout->addWidget(sql_, 2);

    // Wraps an action so that it sees the current controls and its results are shown afterwards.
    // When the action throws or aborts, the second copy is skipped. The returned function holds
    // its own copy of the action, since it is called long after this constructor has ended.
    auto run = [this](std::function<void()> f) {
        return [this, f] {
            syncFromControls();
            f();
            syncToControls();
        };
    };
    tools->addWidget(addButton(u"增加主表"_s, "TlbtnAdd", run([this] { model_.AddMaster(); })));
    tools->addWidget(addButton(u"增加(&A)"_s, "BtnInsert", run([this] { model_.CopyRow(); })));
    tools->addWidget(addButton(u"删除(&D)"_s, "BtnDel", run([this] { model_.DeleteRow(); })));
    tools->addWidget(addButton(u"暂存(&C)"_s, "BtnPost", run([this] { model_.PostPending(); })));
    tools->addWidget(addButton(u"保存(&S)"_s, "BtnApply", run([this] { model_.Save(); })));
    tools->addWidget(addButton(u"上传文件"_s, "btnUnApply", run([this] { model_.Upload(); })));
    tools->addWidget(addButton(u"下载"_s, "BtnLookDetail", run([this] { model_.Download(); })));
    tools->addWidget(addButton(u"备份(&R)"_s, "BtnClearQryInfo", run([this] { model_.Backup(); })));
    tools->addWidget(addButton(u"重置DB"_s, "Button3", run([this] { model_.ReconnectDb(); })));
    tools->addWidget(addButton(u"启动备服"_s, "Button4", run([this] { model_.RunStandby(); })));
    tools->addWidget(addButton(u"启动升级"_s, "Button5", run([this] { model_.UpdateServer(); })));
    tools->addWidget(addButton(QStringLiteral("GetFileSize"), "Button6", run([this] { model_.ShowServerFileSize(); })));
    tools->addWidget(addButton(QStringLiteral("+1"), "btn1", run([this] { model_.PlusOne(); })));
    tools->addWidget(addButton(QStringLiteral("show"), "Button2", run([this] { model_.ToggleSql(); })));
    tools->addWidget(addButton(QStringLiteral("Run"), "Button1", run([this] { model_.RunScript(); })));
    // two rows of buttons, so the window fits a 1280 pixel screen
    auto* tools2 = new QHBoxLayout;
    // Moves the buttons from index 8 on into a second row, which leaves eight in the first and
    // seven in the second. Going backwards keeps the remaining indexes valid, and inserting at 0
    // restores the order. takeAt hands over only the layout item, so that is deleted while the
    // button lives on.
    for (int i = tools->count() - 1; i >= 8; --i) {
        QLayoutItem* item = tools->takeAt(i);
        tools2->insertWidget(0, item->widget());
        delete item;
    }
    // The stretches are added after the move; one added earlier would have been counted and taken
    // as if it were a button.
    tools->addStretch();
    tools2->addStretch();
    layout->insertLayout(1, tools2);

    // The datasets are opened before the grids get their models, and the model's default file name
    // then reaches its field through syncToControls.
    model_.FormCreate();
    auto* masterModel = new dataset::DataSetModel(&model_.CdsMaster, this);
    auto* detailModel = new dataset::DataSetModel(&model_.CdsDetail, this);
    master_->setModel(masterModel);
    detail_->setModel(detailModel);
    detail_->horizontalHeader()->setStretchLastSection(true);
    // Comes after setModel, because the grid has no columns to adjust before that.
    LoadGridColumns(this, detail_);
    syncToControls();
    resize(1000, 640);
}

TFrmUpdateEx::~TFrmUpdateEx() {
    // The columns are saved while the grid still has its model. Errors are dropped because an
    // exception leaving a destructor would end the program.
    try {
        SaveGridColumns(this, detail_);
    } catch (...) {
    }
    // The grids' models observe the datasets, which go before the widgets.
    for (QTableView* view : {master_, detail_}) {
        QAbstractItemModel* m = view->model();
        view->setModel(nullptr);
        delete m;
    }
}

// Guarded is the outermost layer, so it also covers the copying of controls that run adds. The
// button is kept in a list, where button() finds it by object name.
QPushButton* TFrmUpdateEx::addButton(const QString& caption, const char* name, std::function<void()> action) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, Guarded(std::move(action)));
    buttons_ << b;
    return b;
}

// Returns null for a name that no button has, so callers must check the result.
QPushButton* TFrmUpdateEx::button(const QString& objectName) const {
    for (QPushButton* b : buttons_)
        if (b->objectName() == objectName) return b;
    return nullptr;
}

void TFrmUpdateEx::syncFromControls() {
    model_.fileName = fileName_->text();
    model_.parts = parts_->text();
    model_.multiThread = multi_->isChecked();
    model_.reUpload = reUpload_->isChecked();
    model_.compress = compress_->isChecked();
    model_.sqlText = sql_->toPlainText();
}

// The script text is not copied back: the model does not change it here, and setting it again
// would reset the editor's cursor and undo history.
void TFrmUpdateEx::syncToControls() {
    fileName_->setText(model_.fileName);
    parts_->setText(model_.parts);
    multi_->setChecked(model_.multiThread);
    reUpload_->setChecked(model_.reUpload);
    compress_->setChecked(model_.compress);
    sql_->setVisible(model_.sqlVisible);
}

}  // namespace veltrane::core
