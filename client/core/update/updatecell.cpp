/*
 * Lets a user maintain the form files that table sys999 stores as blobs. UpdateCellModel holds the
 * dataset and does the work, while TFrmUpdateCell shows it in a grid and passes each button
 * through run, which hands the name filter to the model and shows its file and company afterwards.
 * Loaded files and grid edits stay in the local dataset until Save posts them, which triggers
 * BeforePost, and applies them to the server. Copying a row is different: Insert does it directly
 * on the server and then queries again.
 */
#include "veltrane/core/update/updatecell.h"
#include "veltrane/core/helpers/clock.h"

#include "veltrane/core/session/dm.h"
#include "veltrane/core/session/dm_client.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/core/session/session.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/dataset/datasetmodel.h"
#include "veltrane/dataset/field.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QUuid>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace veltrane::core {

namespace {

dataset::Field* fieldOf(dataset::ClientDataSet& ds, const char* name) { return ds.findField(QString::fromLatin1(name)); }

// A field that does not exist counts as empty. Blobs and memos are judged by their byte count,
// other types by their trimmed text, so a text of blanks is empty while the number 0 is not.
bool emptyField(dataset::Field* f) {
    if (!f || f->isNull()) return true;
    if (f->dataType() == dataset::DataType::Blob || f->dataType() == dataset::DataType::Memo) return f->asBytes().isEmpty();
    return f->asString().trimmed().isEmpty();
}

// Because a missing field is also refused, code after this call may use the field without a null
// check, as BeforePost does with ObjectName.
void requireField(dataset::ClientDataSet& ds, const char* name, const QString& label) {
    if (!emptyField(fieldOf(ds, name))) return;
    WarnMsg(u"系统提示：["_s + label + u"] 不能为空，请检查并且输入！"_s);
    Abort();
}

// Never overwrites a value that is already there, and skips columns that the query did not return.
void setIfEmpty(dataset::ClientDataSet& ds, const char* name, const QVariant& value) {
    dataset::Field* f = fieldOf(ds, name);
    if (f && emptyField(f)) f->setValue(value);
}

// Undoes the prefix that EditInDesigner puts before its working file. It is removed once only:
// "111a.cll" gives "a.cll" and "111111a.cll" gives "111a.cll".
QString withoutPrefix(QString name) {
    if (name.startsWith(QLatin1String("111"))) name.remove(0, 3);
    return name;
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw Error(u"无法读取文件"_s + path);
    return f.readAll();
}

}  // namespace

// The file dialog, the start of the designer and the session values are held as functions, so each
// can be replaced from outside. The session values are read at each call, so a post uses the
// session as it is at that moment.
UpdateCellModel::UpdateCellModel() {
    CdsMaster.setName(QStringLiteral("CdsMaster"));
    CdsMaster.setProviderName(QStringLiteral("DSP_QryLookup"));
    // The hook keeps a pointer to this model, so the model must stay where it was built for as
    // long as the dataset is used.
    CdsMaster.beforePost = [this](dataset::ClientDataSet&) { BeforePost(); };
    pickFile = [] {
        return QFileDialog::getOpenFileName(nullptr, QString(), QString(),
                                            u"表格文件 (*.cll);;XML文件 (*.XML);;Excel文件 (*.xls);;所有文件 (*)"_s);
    };
    startDesigner = [](const QString& program, const QStringList& arguments) {
        // The program comes first in its own command line and each part is quoted, so a folder
        // with spaces stays one argument.
        QString commandLine = QLatin1Char('"') + program + QLatin1Char('"');
        for (const QString& a : arguments) commandLine += QStringLiteral(" \"") + a + QLatin1Char('"');
        RunProgram(program, false, commandLine);
    };
    sessionComId = [] { return RunSession().Value().ComID; };
    sessionProjId = [] { return RunSession().Value().ProjID; };
    userName = [] { return RunSession().Value().UserName; };
}

// Uses bars between captions and patterns, unlike the ";;" form that pickFile gives to Qt's
// dialog.
QString UpdateCellModel::FileFilter() { return u"表格文件|*.cll|XML文件|*.XML|Excel文件|*.xls|所有文件|*.*"_s; }

// Returns the name without a suffix when no .exe is present, without testing that this second file
// exists; a failure then shows when the program is started.
QString UpdateCellModel::DesignerProgram() {
    const QString exe = AppPath() + QStringLiteral("CellDesign.exe");
    return QFileInfo::exists(exe) ? exe : AppPath() + QStringLiteral("CellDesign");
}

// The server has to be assigned before Query opens the dataset. Clearing comName makes the first
// query cover all companies.
void UpdateCellModel::FormCreate() {
    if (HasDM_Client()) CdsMaster.setRemoteServer(&DM_Client().RODataSnapServer());
    comName.clear();
    Query();
}

// "where 1=1" lets each filter be added with "and", whether or not others are present. comName
// decides whether the company filter applies, but comId supplies its value, so the two must be set
// together. The name filter goes into LIKE as typed: "%bill%" finds the word anywhere, while
// "bill" matches only that whole name. The parentheses keep the "or" from bypassing the company
// filter.
QString UpdateCellModel::QuerySql() const {
    QString sql = QStringLiteral("select * from sys999") + QStringLiteral(" where 1=1");
    if (!comName.isEmpty()) sql += QStringLiteral(" and comid=") + QuotedStr(comId);
    if (!nameFilter.isEmpty())
        sql += QStringLiteral(" and (ObjectName like ") + QuotedStr(nameFilter) + QStringLiteral(" or fileName like ") +
               QuotedStr(nameFilter) + QLatin1Char(')');
    return sql;
}

void UpdateCellModel::Query() { OpenDataSetSql(CdsMaster, QuerySql()); }

// Runs before each post, for new and changed rows. The order matters: ObjectName must be present
// before it can be used to look up ObjectID, and only after that lookup is ObjectID itself
// required.
void UpdateCellModel::BeforePost() {
    dataset::ClientDataSet& ds = CdsMaster;
    setIfEmpty(ds, "ComID", sessionComId());
    setIfEmpty(ds, "ProjID", sessionProjId());
    requireField(ds, "ObjectName", u"模块名称"_s);
    if (emptyField(fieldOf(ds, "ObjectID"))) {
        const QString objectName = fieldOf(ds, "ObjectName")->asString();
        const QString id = RemoteSqlLookup(QStringLiteral("select ObjectID from sys005 where ObjectName=") + QuotedStr(objectName))
                               .toString();
        // An unknown name leaves the field empty, and the check that follows then stops the post.
        if (!id.isEmpty()) fieldOf(ds, "ObjectID")->setAsString(id);
    }
    requireField(ds, "ObjectID", QStringLiteral("ObjectID"));
    requireField(ds, "FileName", u"表单名称"_s);
    requireField(ds, "FileBlob", u"文件"_s);
    // These defaults fill gaps only, so editing an existing row keeps its version and flags.
    setIfEmpty(ds, "cellType", 0);
    setIfEmpty(ds, "iVer", 1);
    setIfEmpty(ds, "isAudi", true);
    setIfEmpty(ds, "isDelete", false);
    // machid identifies the row for Save, which finds it again after the reload, and for the copy
    // in Insert.
    setIfEmpty(ds, "MachID", QUuid::createUuid().toString(QUuid::WithBraces).toUpper());
    // The ancestor's stamp: the time and the operator.
    if (dataset::Field* t = fieldOf(ds, "UpdateTime")) t->setAsDateTime(core::Now());
    // Collects the users who changed a row: "A" edited by B becomes "A/B". An audited row keeps
    // its names, and a user already contained in the text is not added again. An empty isAudi was
    // set to true above, so such a row counts as audited here.
    if (dataset::Field* op = fieldOf(ds, "OperaterID")) {
        const QString user = userName();
        const QString now = op->asString();
        dataset::Field* audited = fieldOf(ds, "IsAudi");
        if (now.isEmpty()) op->setAsString(user);
        else if (!(audited && audited->asBoolean()) && !now.contains(user)) op->setAsString(now + QLatin1Char('/') + user);
    }
}

void UpdateCellModel::loadFile(const QString& path, const QString& name) {
    // The file is read before the dataset is touched, so an unreadable file leaves the current row
    // as it was.
    const QByteArray bytes = readFile(path);
    // A row already being edited or inserted is continued. Otherwise the current row is changed,
    // or a first one is added when there is none. Nothing is posted here; that is left to Save.
    if (CdsMaster.state() == dataset::DataSetState::Browse) {
        if (CdsMaster.isEmpty()) CdsMaster.append();
        else CdsMaster.edit();
    }
    CdsMaster.fieldByName(QStringLiteral("FileBlob")).setAsBytes(bytes);
    editFile = path;
    CdsMaster.fieldByName(QStringLiteral("FileName")).setAsString(withoutPrefix(name));
}

void UpdateCellModel::AddFile() {
    const QString path = pickFile ? pickFile() : QString();
    if (path.isEmpty()) return;
    loadFile(path, QFileInfo(path).fileName());
}

// Writes the blob to a working file, lets the designer change it and loads it back into the
// current row.
void UpdateCellModel::EditInDesigner() {
    const QString name = CdsMaster.fieldByName(QStringLiteral("fileName")).asString();
    // The name becomes part of a path below, so separators and ".." are refused to keep the
    // working file inside FormList.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name == QLatin1String(".."))
        throw Error(u"表单名称不正确："_s + name);
    const QString folder = AppPath() + QStringLiteral("FormList");
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/111") + name;
    {
        // The inner block closes the file, which flushes it to disk, before the designer opens it.
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw Error(u"无法写入文件"_s + path);
        f.write(CdsMaster.fieldByName(QStringLiteral("FileBlob")).asBytes());
    }
    try {
        if (startDesigner) startDesigner(DesignerProgram(), {path, QStringLiteral("1")});
    } catch (const std::exception&) {
        // Without the designer the question still comes; OK then loads the file unchanged.
    }
    // The message box is what makes this method wait for the user. Any answer but OK leaves the
    // row unchanged. loadFile strips the added "111", so the row keeps its form name.
    if (DllMyMsgBox(nullptr, u"表单修改后即可点击确定，系统自动更新数据。"_s, 0) == IDOK) loadFile(path, QFileInfo(path).fileName());
}

// With no row to copy, or when the user declines, a blank row is appended and waits for Save.
void UpdateCellModel::Insert() {
    if (CdsMaster.isEmpty() || ShowBox(nullptr, u"提示"_s, u"是否复制当前记录？"_s, BoxIcon::Warning, BoxButtons::YesNo) != IDYES) {
        CdsMaster.append();
        return;
    }
    // The copy is made from the row as stored on the server, so edits not yet saved are not part
    // of it. The two column lists must keep the same order; only the key and the time are
    // replaced, by newid() and getdate(). BeforePost does not run for this row.
    RemoteExecSql(QStringLiteral("insert into Sys999([ComID],[ProjID],[MachID],[ObjectID],[ObjectName],[FileName],[FileBlob],"
                                 "[cellType],[sysflag],[iBillType],[iVer],[isAudi],[isDelete]      ,[MD5]       ,[OperaterID]       "
                                 ",[UpdateTime]       ,[isFroze],[runParams]) SELECT [ComID],[ProjID],newid(),[ObjectID],"
                                 "[ObjectName],[FileName],[FileBlob],[cellType],[sysflag],[iBillType],[iVer],[isAudi],[isDelete]"
                                 "      ,[MD5]       ,[OperaterID]       ,getdate()       ,[isFroze],[runParams]   FROM  [Sys999] "
                                 "where machid=") +
                  QuotedStr(CdsMaster.fieldByName(QStringLiteral("machid")).asString()));
    Query();
}

// Returns false when the dataset is closed or the server reports an error. With no changes it
// sends nothing, but still reloads and reports success.
bool UpdateCellModel::Save() {
    if (!CdsMaster.active()) return false;
    if (CdsMaster.state() != dataset::DataSetState::Browse) CdsMaster.post();
    // Taken before Query, because the reload loses the position; the key brings the cursor back to
    // the same row.
    const QString key = CdsMaster.isEmpty() ? QString() : CdsMaster.fieldByName(QStringLiteral("machid")).asString();
    // applyUpdates returns the number of errors, so anything above zero is a failure. Returning
    // before the reload keeps the local changes for another try.
    if (CdsMaster.changeCount() > 0 && CdsMaster.applyUpdates(0) > 0) {
        WarnMsg(u"-----保存失败-------！"_s);
        return false;
    }
    Query();
    if (!key.isEmpty()) CdsMaster.locate(QStringLiteral("machid"), key);
    WarnMsg(u"保存成功！"_s);
    return true;
}

// ---- TFrmUpdateCell ----

TFrmUpdateCell::TFrmUpdateCell(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrmUpdateCell"));
    setWindowTitle(u"升级控制"_s);
    grid_ = new QTableView(this);
    grid_->setObjectName(QStringLiteral("DBGEHMaster"));
    comName_ = new QLineEdit(this);
    comName_->setObjectName(QStringLiteral("EdtComName"));
    comName_->setReadOnly(true);
    filter_ = new QLineEdit(this);
    filter_->setObjectName(QStringLiteral("EdtBHName"));
    comId_ = new QLineEdit(this);
    comId_->setObjectName(QStringLiteral("EdtComID"));
    // Hidden, because it only carries the company id that PickCompanyToEdits fills in beside the
    // visible name.
    comId_->hide();
    file_ = new QLineEdit(this);
    file_->setObjectName(QStringLiteral("edtFile"));
    file_->setReadOnly(true);

    // The action is copied into the slot and so outlives this constructor. Auto-default is off
    // because Qt would otherwise let Enter in the filter field press a button of the dialog.
    auto button = [this](const QString& caption, const char* name, std::function<void()> f) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, f] { run(f); });
        return b;
    };
    // Stores the choice only when one was made. The rows do not change until the next query.
    auto* company = button(u"单位"_s, "BtnCom", [this] {
        if (PickCompanyToEdits(comId_, comName_)) {
            model_.comName = comName_->text();
            model_.comId = comId_->text();
        }
    });
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(u"公司"_s, this));
    top->addWidget(comName_);
    top->addWidget(company);
    top->addWidget(new QLabel(u"名称"_s, this));
    top->addWidget(filter_);
    top->addWidget(button(u"查询"_s, "btnQryEx", [this] { model_.Query(); }));
    top->addStretch();
    auto* tools = new QHBoxLayout;
    tools->addWidget(button(u"增加(&A)"_s, "BtnInsert", [this] { model_.Insert(); }));
    tools->addWidget(button(u"添加文件"_s, "btnFile1", [this] { model_.AddFile(); }));
    tools->addWidget(button(u"编辑文件"_s, "btnEdtFile", [this] { model_.EditInDesigner(); }));
    tools->addWidget(button(u"保存(&S)"_s, "BtnApply", [this] { model_.Save(); }));
    tools->addWidget(new QLabel(u"文件"_s, this));
    tools->addWidget(file_, 1);
    auto* hint = new QLabel(u"类型 0全局1公司2项目，1、2应确保公司或项目编号正确"_s, this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(tools);
    layout->addWidget(hint);
    layout->addWidget(grid_, 1);

    // Opens the dataset first, since the fields that receive the captions below do not exist
    // before that. A column missing from the result is passed over.
    model_.FormCreate();
    auto* m = new dataset::DataSetModel(&model_.CdsMaster, this);
    const std::pair<const char*, const char*> titles[] = {{"comid", "公司"},          {"ProjID", "项目"},       {"cellType", "类型"},
                                                          {"ObjectName", "模块名称"}, {"FileName", "表单名称"}, {"FileBlob", "文件"},
                                                          {"isFroze", "固定格式"},    {"isAudi", "审核"},       {"isDelete", "删除"},
                                                          {"iVer", "版本"},           {"UpdateTime", "日期"}};
    for (const auto& [name, title] : titles)
        if (dataset::Field* f = model_.CdsMaster.findField(QString::fromLatin1(name))) f->setDisplayLabel(QString::fromUtf8(title));
    m->refresh();
    grid_->setModel(m);
    grid_->horizontalHeader()->setStretchLastSection(true);
    resize(900, 560);
}

TFrmUpdateCell::~TFrmUpdateCell() {
    // The grid's model observes the dataset, which goes before the widgets.
    QAbstractItemModel* m = grid_->model();
    grid_->setModel(nullptr);
    // The dialog is also the model's QObject parent; deleting the model here removes it from the
    // parent, so it is not deleted twice.
    delete m;
}

// The filter is handed over first because a query started by the action reads it.
void TFrmUpdateCell::run(const std::function<void()>& f) {
    model_.nameFilter = filter_->text();
    Guarded(f)();
    file_->setText(model_.editFile);
    comName_->setText(model_.comName);
}

}  // namespace veltrane::core
