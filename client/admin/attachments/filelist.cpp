/*
 * Shows the files attached to one record of another form and lets the user upload, download and
 * delete them. The run variables handed to the form supply the record's key, the filter for its
 * TransLog rows, the audit state and whether editing is allowed. File transfers go through the
 * replaceable functions in Files, while the rows live in CdsMaster and are shown by the sheet.
 * Upload, deletion and the web page each end by reopening the query and redrawing the rows.
 * Handlers started from a sheet row must first move CdsMaster to that row's record, because they
 * act on the current one.
 */
#include "filelist.h"

#include "common/rules_common.h"
#include "common/windows.h"
#include "veltrane/core/helpers/clock.h"
#include "veltrane/framework/ancestors/directory_helpers.h"
#include "veltrane/framework/server/server.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"
#include "veltrane/core/helpers/settings.h"
#include "veltrane/os/gbk.h"
#include "veltrane/os/shell.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>
#include <QUuid>

namespace veltrane::admin {

using framework::kStateBrowse;

// Builds the name a file is stored under: the key followed by the last part of the path, without
// control characters and colons, and with each double dot turned into an underscore. Key K and
// C:\docs\a..b.doc give Ka_b.doc. Upload and download both compute the name here, so a changed
// rule would no longer find files stored under the old one.
QString StoredFileName(const QString& key, const QString& name) {
    QString base = name;
    // Both kinds of slash count as separators. When neither occurs the result is -1 and the whole
    // name is kept.
    const int cut = std::max(base.lastIndexOf(QLatin1Char('/')), base.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0) base = base.mid(cut + 1);
    QString clean;
    for (QChar c : base)
        if (c.unicode() >= 0x20 && c.unicode() != 0x7F && c != QLatin1Char(':')) clean += c;
    while (clean.contains(QStringLiteral(".."))) clean.replace(QStringLiteral(".."), QStringLiteral("_"));
    return key + clean;
}

// Each transfer function holds its own copy of the context, so it doesn't depend on the caller's
// object staying alive.
FileTransfers FileTransfers::clientDefaults(const framework::ModuleContext& context) {
    FileTransfers t;
    t.upload = [context](const QString& p) { context.Server().uploadFile(p); };
    t.uploadResume = [context](const QString& p) { context.Server().uploadFileResume(p); };
    t.downloadResume = [context](const QString& p) { context.Server().downloadFileResume(p); };
    // The slash at the end is required, because the users of workDir append the file name
    // directly.
    t.workDir = [] { return QDir(core::AppPath()).filePath(QStringLiteral("~temp")) + QLatin1Char('/'); };
    t.pickFile = [] { return QFileDialog::getOpenFileName(nullptr, QStringLiteral("上传文件")); };
    t.saveTarget = [](const QString& proposed) {
        return QFileDialog::getSaveFileName(nullptr, QStringLiteral("下载文件"), proposed,
                                            QStringLiteral("Excel文档 (*.xls);;Word文档 (*.doc);;压缩文件 (*.rar);;所有文件 (*.*)"));
    };
    t.open = [](const QString& p) { os::shellOpen(p); };
    return t;
}

// Copies the source into the work folder under its stored name and uploads that copy. If the plain
// upload fails, the resuming upload is tried up to three times, making four attempts at most, and
// the third failure goes to the caller.
void UploadStaged(const FileTransfers& t, const QString& source, const QString& storedName) {
    const QString dir = t.workDir();
    QDir().mkpath(dir);
    const QString staged = dir + storedName;
    // QFile::copy doesn't overwrite, so a copy left from before has to go first.
    QFile::remove(staged);
    if (!QFile::copy(source, staged)) throw core::Error(QStringLiteral("无法复制文件") + source);
    try {
        t.upload(staged);
        return;
    } catch (const core::SilentAbort&) {
        // This handler stands before the general one so that a silent abort reaches the caller at
        // once and starts no retry.
        throw;
    } catch (const std::exception&) {
    }
    for (int attempt = 1;; ++attempt) {
        try {
            t.uploadResume(staged);
            return;
        } catch (const core::SilentAbort&) {
            throw;
        } catch (const std::exception&) {
            if (attempt == 3) throw;
        }
    }
}

// Fetches the stored file into the work folder and copies it to the target. A target that already
// exists is not fetched again; only its permissions are set and its path is returned.
QString DownloadStored(const FileTransfers& t, const QString& storedName, const QString& target) {
    const QString dir = t.workDir();
    QDir().mkpath(dir);
    const QString local = dir + storedName;
    if (!QFileInfo::exists(target)) {
        QFile::remove(local);
        t.downloadResume(local);
        QFile::remove(target);
        if (!QFile::copy(local, target)) throw core::Error(QStringLiteral("无法复制文件") + target);
    }
    // what is opened never runs as a program
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return target;
}

// Returns true once the file is at its target. An empty file name gives a warning and false, and a
// cancelled or unset target dialog gives false without a message. Errors from the download are
// passed on as exceptions.
bool DownloadRecordFile(const FileTransfers& t, const QString& fileName, const QString& storedName,
                        const std::function<void(const QString&)>& warn) {
    if (fileName.isEmpty()) {
        warn(QStringLiteral("还未上传文件！"));
        return false;
    }
    const QString target = t.saveTarget ? t.saveTarget(fileName) : QString();
    if (target.isEmpty()) return false;
    const QString opened = DownloadStored(t, storedName, target);
    if (t.open) t.open(opened);
    return true;
}

// Prepares the form before FormCreate opens any data: run variables, caption, sheet template, key
// field and controls. Files gets the client's functions here and can be replaced afterwards.
TFrmFileList::TFrmFileList(const framework::AncestorEnvironment& env) : framework::TFrmAncestorExCellRow(env) {
    SetRunVars(RunDescriptor());
    Caption = os::fromGbk(RunDescriptor().CaptionName);
    if (Caption.isEmpty()) Caption = QStringLiteral("附件");
    SetTemplateFile(QStringLiteral("OA附件.cll"));
    SetKeyFieldName(QStringLiteral("MachID"));
    KeyFieldName = QStringLiteral("MachID");
    Sheet().ShowByName = true;
    DSMaster = &CdsMaster;
    CdsMaster.setProviderName(QStringLiteral("DSP_PickData"));
    Files = FileTransfers::clientDefaults(Ctx());
    framework::ControlSet& c = Controls;
    auto button = [&c](const char* name, const char* caption, std::function<void()> fn) {
        ControlState& b = c[QString::fromLatin1(name)];
        b.caption = QString::fromUtf8(caption);
        b.visible = true;
        b.onClick = std::move(fn);
    };
    // The query buttons serve as upload, delete and download on this form, and the file menu calls
    // the same upload and download handlers.
    button("btnQryEx", "上传", [this] { mniN16upexClick(); });
    button("BtnClearQryInfo", "删除", [this] { BtnClearQryInfoClick(); });
    button("BtnLookDetail", "下载", [this] { mniN16downClick(); });
    AddFileMenu(
        c, [this] { mniN16upexClick(); }, [this] { mniN16downClick(); });
    ControlState& web = c.add(QStringLiteral("BtnROpenWeb"), ControlKind::Button, QStringLiteral("pnlQuery"), QStringLiteral("高速上传"));
    web.onClick = [this] { btnWebClick(); };
    for (const char* name : {"BtnInsert", "BtnEdit", "btnAudi", "BtnReAudi", "TB_Undo", "TB_Redo"})
        c.setVisible(QString::fromLatin1(name), false);
}

// Reads the run variable that the member pointer selects and decodes it from GBK. Without run
// variables the result is empty, which callers treat like an unset value.
QString TFrmFileList::val(const QByteArray services::TRunVarStruct::*field) const {
    const auto& rv = Sheet().OwnRunVars;
    return rv ? os::fromGbk((*rv).*field) : QString();
}

QString TFrmFileList::Key() const { return val(&services::TRunVarStruct::Val1); }
// Only the exact text True counts as audited; other spellings, an empty value and absent run
// variables do not.
bool TFrmFileList::OwnerAudited() const { return val(&services::TRunVarStruct::Val3) == QLatin1String("True"); }

// SqlVar is inserted as it stands between "where" and "and", so it must be a complete condition.
// Rows marked as deleted are left out, while a null isdelete counts as not deleted.
QString TFrmFileList::RowsSql() const {
    return QStringLiteral("select * from TransLog where  ") + val(&services::TRunVarStruct::SqlVar) +
           QStringLiteral(" and isnull(isdelete,0)=0 ");
}

// The values are percent-encoded one by one, so a Chinese caption or an ampersand can't break the
// query string. The billid value joins caption and key just as the upload does for the billID
// field, so the two must change together.
QString TFrmFileList::WebAddress(const QString& fileAddr, const QString& sessionId) const {
    const QString caption = QString::fromLatin1(QUrl::toPercentEncoding(Caption));
    const core::TGVar& g = Session();
    auto enc = [](const QString& s) { return QString::fromLatin1(QUrl::toPercentEncoding(s)); };
    return QStringLiteral("http://") + fileAddr + QStringLiteral("/Pormund/filelist.aspx?userid=") + enc(g.UserID) +
           QStringLiteral("&comid=") + enc(g.ComID) + QStringLiteral("&ProjID=") + enc(g.ProjID) + QStringLiteral("&sMName=") + caption +
           QStringLiteral("&billid=") + caption + enc(Key()) + QStringLiteral("&t1=") + enc(Key()) + QStringLiteral("&session=") +
           enc(sessionId);
}

// CdsMaster gets its connection before the base class runs, and the rows are loaded after it. An
// empty TheType turns editing off. An audited owner only disables the delete buttons, so uploading
// stays possible.
void TFrmFileList::FormCreate() {
    UseConnection(CdsMaster, QStringLiteral("RODSBase"));
    TFrmAncestorExCellRow::FormCreate();
    if (val(&services::TRunVarStruct::TheType).isEmpty()) DisableEditing();
    Ctx().Server().openSql(CdsMaster, RowsSql());
    Sheet().ShowDetailRows(CdsMaster, kStateBrowse);
    if (OwnerAudited())
        for (const char* name : {"BtnClearQryInfo", "BtnDel", "TlbtnDelRow"}) Controls.setEnabled(QString::fromLatin1(name), false);
    // Exceptions are dealt with inside the slot, because Qt doesn't support letting them pass
    // through a signal. A silent abort ends the click without a message.
    QObject::connect(&Sheet().CellEx(), &sheet::TCellGA::OnButtonCellClicked, &Sheet().CellEx(), [this](int col, int row) {
        try {
            CellExButtonCellClicked(col, row);
        } catch (const core::SilentAbort&) {
        } catch (...) {
            core::HandleCurrentException();
        }
    });
}

// Moves CdsMaster to the record shown in the sheet row. It returns false for a row without a key,
// such as one that shows no record, and callers then do nothing.
bool TFrmFileList::LocateRow(int sheetRow) {
    const QString key = Sheet().RowKey(sheetRow);
    return !key.isEmpty() && CdsMaster.locate(QStringLiteral("MachID"), key);
}

// Pending changes are dropped first, so that the later applyUpdates sends only the new row. The
// file is uploaded before the row is appended, so a failed upload leaves no record pointing to a
// file that isn't there.
void TFrmFileList::mniN16upexClick() {
    if (Editing(CdsMaster)) CdsMaster.cancel();
    CdsMaster.cancelUpdates();
    const QString picked = Files.pickFile ? Files.pickFile() : QString();
    if (picked.isEmpty()) return;
    const QFileInfo info(picked);
    const QString machId = Env.newGuid ? Env.newGuid() : QUuid::createUuid().toString().toUpper();
    // The type is the last suffix with its dot, so plan.tar.gz gives .gz. A name without a suffix
    // is recorded as .doc, but the stored file name stays unchanged.
    const QString ext = info.suffix().isEmpty() ? QStringLiteral(".doc") : QLatin1Char('.') + info.suffix();
    UploadStaged(Files, picked, StoredFileName(machId, info.fileName()));
    CdsMaster.append();
    CdsMaster.fieldByName(QStringLiteral("machid")).setAsString(machId);
    CdsMaster.fieldByName(QStringLiteral("FileName")).setAsString(info.fileName());
    CdsMaster.fieldByName(QStringLiteral("sType")).setAsString(ext);
    CdsMaster.fieldByName(QStringLiteral("billNO")).setAsString(Key());
    CdsMaster.fieldByName(QStringLiteral("billID")).setAsString(Caption + Key());
    CdsMaster.fieldByName(QStringLiteral("UserID")).setAsString(Session().UserID);
    const QString now = (Env.now ? Env.now() : core::Now()).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    CdsMaster.fieldByName(QStringLiteral("opertime")).setAsString(now);
    FillComProjFields(CdsMaster);
    StampRecord(CdsMaster);
    CdsMaster.post();
    CdsMaster.applyUpdates(0);
    Ctx().Server().openSql(CdsMaster, RowsSql());
    Sheet().ShowDetailRows(CdsMaster, kStateBrowse);
}

// Works on the current record and rebuilds the stored name from its machid and FileName, the two
// values that the upload used.
void TFrmFileList::mniN16downClick() {
    if (!CdsMaster.active() || CdsMaster.isEmpty()) return;
    const QString name = CdsMaster.fieldByName(QStringLiteral("FileName")).asString();
    DownloadRecordFile(Files, name, StoredFileName(CdsMaster.fieldByName(QStringLiteral("machid")).asString(), name),
                       [this](const QString& text) { WarnMessageBox(text); });
}

// Marks the row as deleted instead of removing it, and the stored file is not touched. The owner's
// filter is repeated beside the key, so only a row belonging to this owner can be marked. The
// audit state is checked here as well as on the buttons.
void TFrmFileList::deleteCurrent() {
    if (OwnerAudited() || !CdsMaster.active() || CdsMaster.isEmpty()) return;
    const QString key = CdsMaster.fieldByName(QStringLiteral("machid")).asString();
    Ctx().Server().exec(QStringLiteral("update TransLog set isdelete=1,OperaterID=") + QuotedStr(Session().UserID) +
                        QStringLiteral(",UpdateTime=getdate() where machid=") + QuotedStr(key) + QStringLiteral(" and ") +
                        val(&services::TRunVarStruct::SqlVar));
    Ctx().Server().openSql(CdsMaster, RowsSql());
    Sheet().ShowDetailRows(CdsMaster, kStateBrowse);
}

void TFrmFileList::BtnClearQryInfoClick() {
    if (!LocateRow(Sheet().CellEx().currentRow())) return;
    deleteCurrent();
}

void TFrmFileList::BtnDelClick() { BtnClearQryInfoClick(); }

// The record is located first, since both handlers depend on the current one. Columns are found by
// name, so the template can move them without a change here.
void TFrmFileList::CellExButtonCellClicked(int col, int row) {
    if (!LocateRow(row)) return;
    if (col == Sheet().NameColumn(QStringLiteral("N_fileuplod"))) mniN16upexClick();
    else if (col == Sheet().NameColumn(QStringLiteral("N_filedownload"))) mniN16downClick();
}

void TFrmFileList::btnWebClick() {
    // the server's host only in the running client (with its data module); "" for none
    const QString host = Ctx().SharedData(QStringLiteral("SysParams")) ? core::ClientSettings().serverHost() : QString();
    const QString session = Ctx().ClientId();
    const QString address = WebAddress(core::WebSiteSettings().fileAddr(host), session);
    // The rows are read again after this call, so uploads finished on the page by then appear in
    // the list.
    if (ShowWebPage) ShowWebPage(Caption, address);
    Ctx().Server().openSql(CdsMaster, RowsSql());
    Sheet().ShowDetailRows(CdsMaster, kStateBrowse);
}

// Applying is skipped under the same condition that makes FormCreate turn editing off.
void TFrmFileList::BtnApplyClick() {
    if (!val(&services::TRunVarStruct::TheType).isEmpty()) TFrmAncestorExCellRow::BtnApplyClick();
}

}  // namespace veltrane::admin
