/*
 * Copies the ticked tables of a project between the local server and a second one, in either
 * direction, over a separate login session. The dialog reads its controls into the model, runs one
 * action and shows the model again; during a transfer the model reports progress through the
 * changed hook, which also lets the window handle events. A transfer connects, has the receiving
 * server check the project password, makes sure the project exists there, then merges one table
 * after another by key. The flat row list mirrors the tree in depth-first order, and both ticking
 * and redrawing rely on that order.
 */
#include "veltrane/core/update/projecttransfer.h"
#include "veltrane/core/helpers/clock.h"

#include "veltrane/core/helpers/cipher.h"
#include "veltrane/core/session/dm.h"
#include "veltrane/core/session/dm_client.h"
#include "veltrane/core/update/dm_update.h"
#include "veltrane/core/session/dmlogin.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/family.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/core/session/session.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/dataset/field.h"
#include "veltrane/os/gbk.h"
#include "veltrane/os/ini.h"
#include "veltrane/remoting/binmessage.h"
#include "veltrane/remoting/dataconnection.h"
#include "veltrane/remoting/httpchannel.h"
#include "veltrane/services/datasnapserver.h"
#include "veltrane/services/services.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QThread>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace veltrane::core {

namespace {

// The project window's key of the project passwords (10 bytes).
constexpr char kDefaultProjectKey[] = "\301\037\342\233Z\327q\210\361,";

// A table, key or detail name from the tree goes into SQL only as a plain name.
const QString& checkedName(const QString& name) {
    // Names cannot be quoted as values are, so they are limited to letters of any script, digits
    // and underscores: "base002" passes, while "a b" and an empty name throw.
    static const QRegularExpression plain(QStringLiteral("^[\\w]+$"), QRegularExpression::UseUnicodePropertiesOption);
    if (!plain.match(name).hasMatch()) throw Error(u"表名或字段名不正确："_s + name);
    return name;
}

// Describes this client to a server in the same way for Login and Logout. The computer and user
// names are sent as GBK bytes, and ClientVer stays unset when there is no update module to ask.
services::TLoginInfo loginInfo() {
    services::TLoginInfo info;
    info.BiosInfo = "99";
    info.LockInfo = "99";
    info.Ip = "127.0.0.1";
    info.ComputerName = os::toGbk(GetLocalComputerName());
    info.FileName = os::toGbk(GetLocalUserName());
    if (HasDM_Update()) info.ClientVer = QByteArray::number(DM_Update().LocalVersion);
    return info;
}

}  // namespace

// A key written as hex digits under Trans/ProjKey in Client.ini takes precedence over the built-in
// one. The file is read again on each call, so a changed key takes effect without a restart.
std::string ProjectPasswordKey() {
    const QString hex =
        os::IniFile(AppPath() + QStringLiteral("Client.ini")).readString(QStringLiteral("Trans"), QStringLiteral("ProjKey")).trimmed();
    if (!hex.isEmpty()) return HexDigitsToText(hex.toStdString());
    // The array holds 11 bytes with its closing zero; subtracting 1 passes exactly the 10 key
    // bytes.
    return std::string(kDefaultProjectKey, sizeof kDefaultProjectKey - 1);
}

// The password is turned into GBK before enciphering, so the result depends on the GBK bytes and
// not on Qt's UTF-16 text. An empty password stays empty and is not enciphered.
QString EncipherProjectPassword(const QString& password) {
    if (password.isEmpty()) return {};
    const QByteArray plain = os::toGbk(password);
    return QString::fromStdString(EncipherBytes(std::string_view(plain.constData(), std::size_t(plain.size())), ProjectPasswordKey()));
}

// One end of a transfer: its dataset and its look-up.
struct ProjectTransferModel::Side {
    dataset::ClientDataSet ds;
    std::function<remoting::Variant(const QString&)> lookup;
    QString reconcileError;
    Side() {
        ds.setProviderName(QStringLiteral("DSP_QryLookup"));
        // The handler keeps a pointer to this Side, so a Side must stay where it was built;
        // TransferProject holds both as locals and passes them by reference.
        ds.onReconcileError = [this](dataset::ClientDataSet&, const dataset::ReconcileError& e) {
            // Keeps the first message only, since later ones may merely follow from it.
            // TransferTable clears the text before each save and throws it if the save fails.
            if (reconcileError.isEmpty()) reconcileError = e.message;
            return dataset::ReconcileAction::Abort;
        };
    }
};

// Fills the hooks with their working defaults. They are plain function members, so a caller can
// replace the waiting, the channel or the login source before starting a transfer.
ProjectTransferModel::ProjectTransferModel() {
    sleep = [](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); };
    makeRemoteChannel = [](const QString& url) -> std::shared_ptr<remoting::TROTransportChannel> {
        auto ch = std::make_shared<remoting::TROHttpChannel>();
        ch->setTargetUrl(url);
        // The second server is addressed with the encryption mode and keys of the local
        // connection, so it has to accept the same ones.
        if (HasDM()) {
            ch->setEncryption(DM().ROWIHTTPC->encryption());
            ch->setKeys(DM().ROWIHTTPC->keys());
        }
        ch->setTimeout(60000);
        return ch;
    };
    loginUser = [] { return RunSession().Value().UserID; };
    loginPassword = [] { return HasDMLogin() && DMLogin().LoginModel() ? DMLogin().LoginModel()->password : QString(); };
}

ProjectTransferModel::~ProjectTransferModel() { Disconnect(); }

void ProjectTransferModel::notify() {
    if (changed) changed();
}

// Builds the date text used in the SQL filters. The month is not padded, and of the days only the
// first is: 1 March 2024 gives 2024-3-01, and 15 March gives 2024-3-15.
QString ProjectTransferModel::DateText(const QDate& d) {
    return QString::number(d.year()) + QLatin1Char('-') + QString::number(d.month()) + QLatin1Char('-') +
           (d.day() == 1 ? QStringLiteral("01") : QString::number(d.day()));
}

// Cuts the ID after its first capital G, which gives the group that the password check is asked
// about: "12G034" has its G at index 2, so the result is "12G". An ID without a G gives an empty
// group.
QString ProjectTransferModel::ProjectGroup(const QString& projId) {
    const qsizetype g = projId.indexOf(QLatin1Char('G'));
    return g < 0 ? QString() : projId.left(g + 1);
}

// Resets the form's values from the session each time the window is shown. The period defaults to
// the whole current month, for example 1 to 29 February in 2024.
void ProjectTransferModel::FormShow() {
    const TGVar& g = RunSession().Value();
    comId = g.ComID;
    comName = g.ComName;
    projId = g.ProjID;
    projName = g.ProjName;
    const QDate today = core::Today();
    beginDate = QDate(today.year(), today.month(), 1);
    endDate = QDate(today.year(), today.month(), today.daysInMonth());
    if (HasDM()) {
        address = DM().ClientIni().transServer();
        port = DM().ClientIni().transPort();
        addressList = DM().ClientIni().comboHistory(QStringLiteral("FrmLogin"), QStringLiteral("EditAddress"), false);
    }
    notify();
}

// Takes an index into the flat row list; one outside the list is ignored. An image of 0 means
// unticked, 1 ticked and 2 partly ticked, and a click on a partly ticked row ticks it. The new
// state is pushed down to the row's children and then up to its parent.
void ProjectTransferModel::ToggleRow(int index) {
    if (index < 0 || index >= rows.size()) return;
    TransferTreeRow& row = rows[index];
    const int state = row.image == 1 ? 0 : 1;
    const QString text = state == 1 ? QStringLiteral("1") : QStringLiteral("0");
    row.image = state;
    row.check = text;
    for (int c : row.children) {
        rows[c].image = state;
        rows[c].check = text;
    }
    if (row.parent >= 0) {
        TransferTreeRow& parent = rows[row.parent];
        // The parent's check text takes the value just set, and only its image shows a mixture.
        // With three ticked children, unticking one gives the parent check "0"; the siblings still
        // hold "1", so its image becomes 2. TransferProject therefore tests the image of a top
        // row, not its check text.
        parent.check = text;
        bool mixed = false;
        for (int c : parent.children) {
            // A row whose check text is still empty counts as unticked.
            const QString sibling = rows[c].check.isEmpty() ? QStringLiteral("0") : rows[c].check;
            if (sibling != text) mixed = true;
        }
        parent.image = mixed ? 2 : state;
    }
    notify();
}

// Counts one step for each top row and one for each child, ticked or not: a top row with three
// children and another with none make 5.
int ProjectTransferModel::CountSteps() const {
    int n = 0;
    for (const TransferTreeRow& r : rows) {
        if (r.parent >= 0) continue;
        ++n;
        n += int(r.children.size());
    }
    return n;
}

// Writes one line per row, with a leading tab for child rows, then the six columns separated by
// tabs in the tree's column order.
QString ProjectTransferModel::DumpTree() const {
    QString out;
    for (const TransferTreeRow& r : rows)
        out += (r.parent >= 0 ? QStringLiteral("\t") : QString()) +
               QStringList{r.check, r.name, r.table, r.detail, r.key, r.type}.join(QLatin1Char('\t')) + QStringLiteral("\r\n");
    return out;
}

// The address is upper-cased before the prefix test, so a scheme typed in any case is recognised
// and not added twice. It also makes two spellings of one address compare equal in ConnectRemote.
QString ProjectTransferModel::RemoteUrl() const {
    const QString a = address.trimmed().toUpper();
    return (a.startsWith(QLatin1String("HTTP://")) ? QString() : QStringLiteral("Http://")) + a + QLatin1Char(':') + port.trimmed() +
           QStringLiteral("/Bin");
}

// Opens the session on the second server, or keeps the present one when both URL and user are
// unchanged. The remote members are set only after a login that gave a valid session, so a failed
// attempt leaves the model disconnected.
void ProjectTransferModel::ConnectRemote() {
    const QString url = RemoteUrl();
    // The comparison ignores case because RemoteUrl returns the address in capitals. Source and
    // target must be different servers, or the project would be copied onto itself.
    if (HasDM() && url.compare(DM().ROWIHTTPC->targetUrl(), Qt::CaseInsensitive) == 0) throw Error(u"不能本服务器对本服务器传递！"_s);
    const QString user = loginUser ? loginUser() : QString();
    if (connected() && url == remoteUrl_ && user == remoteUser_) return;
    Disconnect();
    auto channel = makeRemoteChannel(url);
    auto message = std::make_shared<remoting::BinMessage>();
    // The remote server is reached with a session of its own, as the login user.
    auto login = remoting::TRORemoteService(message, channel, "LoginService").as<services::ILoginService>();
    services::TLoginInfo info = loginInfo();
    auto ret = std::make_unique<services::TLoginReturn>();
    bool moveOne = false;
    if (!login->Login(os::toGbk(user), os::toGbk(loginPassword ? loginPassword() : QString()), 2, &info, ret, moveOne))
        throw Error(u"接收数据的服务器拒绝了用户"_s + user + u"的登录！"_s);
    const QUuid session = QUuid::fromString(QString::fromLatin1(ret->aSessionID));
    if (session.isNull()) throw Error(u"接收数据的服务器没有给出会话！"_s);
    // From here on the shared message carries the session just obtained. The connection and the
    // services created later use the same message object, so their calls belong to that session.
    message->setClientId(session);
    remoteChannel_ = channel;
    remoteMessage_ = message;
    remoteConnection_ = std::make_unique<remoting::TRODataSnapConnection>(message, channel, "RSVRService");
    remoteServer_ = std::make_unique<services::DataSnapRemoteServer>(*remoteConnection_);
    remoteUrl_ = url;
    remoteUser_ = user;
}

// Logs out if there is a session, then drops the connection objects. It also runs from the
// destructor and before a new login, so a server that can no longer be reached must not stop it.
void ProjectTransferModel::Disconnect() {
    if (remoteMessage_ && remoteChannel_) {
        try {
            services::TLoginInfo info = loginInfo();
            remoting::TRORemoteService(remoteMessage_, remoteChannel_, "LoginService")
                .as<services::ILoginService>()
                ->Logout(os::toGbk(remoteUser_), &info);
        } catch (...) {
            // The session ends on the server by itself.
        }
    }
    // Taken down in reverse order of creation, because the server object was built on a reference
    // to the connection.
    remoteServer_.reset();
    remoteConnection_.reset();
    remoteMessage_.reset();
    remoteChannel_.reset();
    remoteUrl_.clear();
}

void ProjectTransferModel::UploadData() {
    TransferProject(true);
    // Reached only when the transfer did not throw, so the settings keep an address and port that
    // worked. DownloadData follows the same rule.
    if (HasDM()) DM().ClientIni().setTrans(address, port);
}

void ProjectTransferModel::DownloadData() {
    TransferProject(false);
    if (HasDM()) DM().ClientIni().setTrans(address, port);
}

// Runs a whole transfer on the calling thread. Upload and download differ only in which Side is
// source and which is target; everything after that choice is the same for both. An error leaves
// by exception, and tables saved before it stay saved.
void ProjectTransferModel::TransferProject(bool upload) {
    ConnectRemote();
    Side local, remote;
    local.ds.setRemoteServer(&DM_Client().RODataSnapServer());
    local.lookup = [](const QString& sql) { return RemoteSqlLookup(sql); };
    remote.ds.setRemoteServer(remoteServer_.get());
    remote.lookup = [this](const QString& sql) {
        // Look-ups on the second server go through its own message and channel, so they run in the
        // remote session and not in the local one.
        return services::CoRSVRService::Create(remoteMessage_, remoteChannel_)->SqlLookup(os::toGbk(sql), 0);
    };
    Side& source = upload ? local : remote;
    Side& target = upload ? remote : local;

    gauge = 0;
    gaugeVisible = true;
    count = 0;
    notify();
    // The pattern takes in the project and every ID that begins with it: "12G034" also selects
    // "12G03401". The text starts with the where clause, so further conditions can be appended
    // with "and".
    const QString base = u" where comid="_s + QuotedStr(comId) + u" and projid like "_s + QuotedStr(projId + QLatin1Char('%'));

    // The receiving server checks the project password.
    const remoting::Variant ok = target.lookup(u"exec ChkTransPasswd "_s + QuotedStr(comId) + QLatin1Char(',') +
                                               QuotedStr(ProjectGroup(projId)) + QLatin1Char(',') +
                                               QuotedStr(EncipherProjectPassword(password)));
    // Anything but "1" ends the transfer before any table is opened. The question goes to the
    // target, because that is the side whose data will change.
    if (ok.toString().trimmed() != QLatin1String("1")) throw Error(u"密码错误！为了保证数据安全，不允许传输数据！"_s);

    OpenDataSetRetry(source.ds, u"select * from base002"_s + base);
    OpenDataSetRetry(target.ds, u"select * from base002"_s + base);
    // A transfer does not create the project itself; it must already have a row in the target's
    // base002.
    if (target.ds.isEmpty()) throw Error(u"接收数据的服务器没有匹配的项目！请先在接收服务器上建立同样的项目！"_s);
    source.ds.close();
    target.ds.close();

    gaugeMax = CountSteps();
    for (const TransferTreeRow& row : rows) {
        if (row.parent >= 0) continue;
        // A partly ticked top row has image 2 and so passes as well, which lets its ticked
        // children be reached. A row with an empty type has no table of its own to transfer.
        if (row.image > 0) {
            if (!row.type.isEmpty()) TransferRow(row, base, source, target);
            for (int c : row.children) {
                const TransferTreeRow& child = rows[c];
                if (child.check == QLatin1String("1") && !child.type.isEmpty()) TransferRow(child, base, source, target);
                ++gauge;
                notify();
            }
        }
        ++gauge;
        notify();
    }
    WarnMsgTo(nullptr, u"项目"_s + QLatin1Char('"') + projName + QLatin1Char('"') + u"的数据全部传输完成!"_s);
    caption = u"上传数据"_s;
    gaugeVisible = false;
    notify();
}

// Transfers the row's table and, if one is named, its detail table. The names come from the tree
// and are checked before they enter the SQL.
void ProjectTransferModel::TransferRow(const TransferTreeRow& row, const QString& base, Side& source, Side& target) {
    const QString table = checkedName(row.table);
    // Both ends of the period are included. For March 2024 the text reads: and JSdate>='2024-3-01'
    // and jsdate<='2024-3-31'.
    const QString dates = u" and JSdate>="_s + QuotedStr(DateText(beginDate)) + u" and jsdate<="_s + QuotedStr(DateText(endDate));
    QString filter = base;
    // Only type "Y" limits the main table to the period; other types are transferred for the whole
    // project.
    if (row.type == QLatin1String("Y")) filter += dates;
    TransferTable(checkedName(row.key), table, filter, source, target);
    // Detail rows are chosen through the MachID of the main rows that match both project and
    // period, and are matched by PKID instead of the row's own key.
    if (!row.detail.isEmpty())
        TransferTable(QStringLiteral("PKID"), checkedName(row.detail),
                      u" where machid in (select MachID from "_s + table + base + dates + QLatin1Char(')'), source, target);
}

// Merges the source's rows into the target: a row found by key is overwritten, a missing one is
// appended, and rows that exist only in the target are left as they are. The same query runs on
// both sides, so key matching sees only target rows within the same filter.
void ProjectTransferModel::TransferTable(const QString& key, const QString& table, const QString& filter, Side& source, Side& target) {
    const QString sql = u"select * from "_s + table + filter;
    OpenDataSetRetry(source.ds, sql);
    OpenDataSetRetry(target.ds, sql);
    // A different number of fields only warns, listing both sides. The copy goes on, because
    // fields are paired by name and those without a partner are skipped.
    if (source.ds.fieldCount() != target.ds.fieldCount()) {
        QString from, to;
        for (int i = 0; i < source.ds.fieldCount(); ++i) from += source.ds.field(i).fieldName() + QLatin1Char(';');
        for (int i = 0; i < target.ds.fieldCount(); ++i) to += target.ds.field(i).fieldName() + QLatin1Char(';');
        WarnMsg(u"数据结构不匹配,源"_s + from + u"\r\n"_s + u"目标"_s + to);
    }
    dataset::Field* sourceTime = source.ds.findField(QStringLiteral("UpdateTime"));
    dataset::Field* targetTime = target.ds.findField(QStringLiteral("UpdateTime"));
    // The key is looked up together with ProjID, for example "ProjID;PKID", since the filter can
    // bring in several projects. The values below must stand in the same order.
    const QString keys = QStringLiteral("ProjID;") + key;
    for (source.ds.first(); !source.ds.eof(); source.ds.next()) {
        const QVariantList values{source.ds.fieldByName(QStringLiteral("ProjID")).value(), source.ds.fieldByName(key).value()};
        const bool found = target.ds.locate(keys, values);
        // Skips a row only when both sides have UpdateTime, the source's is not null and the two
        // are equal. A null or missing time, or any difference, leads to a copy, so rows without
        // time stamps are sent each time.
        if (found && sourceTime && targetTime && !sourceTime->isNull() && sourceTime->value() == targetTime->value()) continue;
        if (found) target.ds.edit();
        else target.ds.append();
        ++count;
        for (int i = 0; i < source.ds.fieldCount(); ++i) {
            const dataset::Field& f = source.ds.field(i);
            // Automatic numbers are left to the target's own database, and calculated and look-up
            // fields are derived from others, so none of them is copied.
            if (f.dataType() == dataset::DataType::AutoInc || f.isCalculated() || f.isLookup()) continue;
            if (dataset::Field* t = target.ds.findField(f.fieldName()))
                if (t->dataType() != dataset::DataType::AutoInc) t->setValue(f.value());
        }
        // Posting only records the change in the target dataset; the rows go to the server
        // together in applyUpdates below.
        target.ds.post();
    }
    caption = u"正在传输:"_s + table;
    notify();
    if (target.ds.changeCount() > 0) {
        target.reconcileError.clear();
        // With a limit of 0 no failed row is tolerated, and a result above zero is raised as an
        // error. The server's own message is preferred, with the table name as the fallback.
        if (target.ds.applyUpdates(0) > 0)
            throw Error(target.reconcileError.isEmpty() ? u"数据保存失败："_s + table : target.reconcileError);
    }
    source.ds.close();
    target.ds.close();
    // A short pause between tables, taken through the hook so that it can be replaced.
    sleep(50);
}

// ---- TFrmUpData ----

QList<TransferTreeRow> TFrmUpData::RowsOfTree(QTreeWidget* tree) {
    // Flattens the two levels of the tree, each top row followed directly by its children. A top
    // row with two children and then another top row get the indexes 0, 1, 2 and 3; the first has
    // children {1, 2}, and each of those has parent 0.
    QList<TransferTreeRow> rows;
    auto read = [](QTreeWidgetItem* item, int parent) {
        TransferTreeRow r;
        r.check = item->text(0);
        r.name = item->text(1);
        r.table = item->text(2);
        r.detail = item->text(3);
        r.key = item->text(4);
        r.type = item->text(5);
        r.image = r.check == QLatin1String("1") ? 1 : 0;
        r.parent = parent;
        return r;
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = tree->topLevelItem(i);
        const int index = int(rows.size());
        rows.append(read(top, -1));
        for (int c = 0; c < top->childCount(); ++c) {
            // The child's index is the list's size before it is appended. The parent is reached
            // through its index because appending may move the rows in memory and would invalidate
            // a reference.
            rows[index].children.append(int(rows.size()));
            rows.append(read(top->child(c), index));
        }
    }
    return rows;
}

TFrmUpData::TFrmUpData(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrmUpData"));
    setWindowTitle(model_.caption);
    company_ = new QLineEdit(this);
    company_->setObjectName(QStringLiteral("Edit1"));
    company_->setReadOnly(true);
    project_ = new QLineEdit(this);
    project_->setObjectName(QStringLiteral("Edit2"));
    project_->setReadOnly(true);
    begin_ = new QDateEdit(this);
    begin_->setObjectName(QStringLiteral("EdtBeginTime"));
    begin_->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    begin_->setCalendarPopup(true);
    end_ = new QDateEdit(this);
    end_->setObjectName(QStringLiteral("edtEndTime"));
    end_->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    end_->setCalendarPopup(true);
    address_ = new QComboBox(this);
    address_->setObjectName(QStringLiteral("EditAddress"));
    address_->setEditable(true);
    address_->lineEdit()->setPlaceholderText(u"（输入IP地址）"_s);
    port_ = new QLineEdit(this);
    port_->setObjectName(QStringLiteral("EditPort"));
    password_ = new QLineEdit(this);
    password_->setObjectName(QStringLiteral("edtpasswd"));
    password_->setEchoMode(QLineEdit::Password);
    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QStringLiteral("TreeList"));
    tree_->setHeaderLabels({u"选择"_s, u"名称"_s, u"表名"_s, u"下级表"_s, u"主键"_s, u"类型"_s});
    // Only the name column is shown. The hidden ones still hold the table, key and type texts that
    // RowsOfTree reads.
    for (int c : {0, 2, 3, 4, 5}) tree_->setColumnHidden(c, true);
    gauge_ = new QProgressBar(this);
    gauge_->setObjectName(QStringLiteral("Gauge1"));
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("lblCount"));
    auto* upload = new QPushButton(u"上传数据"_s, this);
    upload->setObjectName(QStringLiteral("btnUpload"));
    auto* download = new QPushButton(u"下载数据"_s, this);
    download->setObjectName(QStringLiteral("BtnDownLoad"));

    auto* form = new QFormLayout;
    form->addRow(u"单位"_s, company_);
    form->addRow(u"项目"_s, project_);
    form->addRow(u"开始日期"_s, begin_);
    form->addRow(u"结束日期"_s, end_);
    form->addRow(u"服务器地址"_s, address_);
    form->addRow(u"端口"_s, port_);
    form->addRow(u"项目密码"_s, password_);
    auto* note = new QLabel(u"（操作前请确认本机连接的是本地服务器）"_s, this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(upload);
    buttons->addWidget(download);
    buttons->addStretch();
    auto* left = new QVBoxLayout;
    left->addLayout(form);
    left->addWidget(note);
    left->addLayout(buttons);
    left->addWidget(gauge_);
    left->addWidget(count_);
    left->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addWidget(tree_, 1);

    // The transfer runs on the window's own thread, so without handling events here the progress
    // bar and the labels would not repaint until it ended.
    model_.changed = [this] {
        syncToControls();
        QCoreApplication::processEvents();
    };
    connect(upload, &QPushButton::clicked, this, [this] { run([this] { model_.UploadData(); }); });
    connect(download, &QPushButton::clicked, this, [this] { run([this] { model_.DownloadData(); }); });
    connect(tree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) {
        // The tick toggles on the row's check image (the first column's decoration).
        const QTreeWidgetItem* top = item->parent() ? item->parent() : item;
        // Works out the clicked item's position in the row list by skipping each earlier top row
        // with its children. With two and three children, the second child of the second top row
        // gives 1 + 2, then 1 + 1, so index 5. This must agree with the order in RowsOfTree.
        int index = 0;
        for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
            QTreeWidgetItem* t = tree_->topLevelItem(i);
            if (t == top) break;
            index += 1 + t->childCount();
        }
        if (item->parent()) index += 1 + top->indexOfChild(item);
        run([this, index] { model_.ToggleRow(index); });
    });

    // The tree's rows come from the family library; the tree is kept in "TransFile.txt".
    FamilyGetTreeList(QApplication::instance(), tree_);
    // Must follow the filling of the tree, since the rows are a copy of its texts.
    model_.rows = RowsOfTree(tree_);
    QFile dump(AppPath() + QStringLiteral("TransFile.txt"));
    if (dump.open(QIODevice::WriteOnly | QIODevice::Truncate)) dump.write(model_.DumpTree().toUtf8());
    resize(720, 480);
}

void TFrmUpData::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    run([this] { model_.FormShow(); });
}

// Runs an action between two synchronisations. The controls are read first because the action may
// call the changed hook, which writes the model back and would otherwise overwrite what the user
// has just typed.
void TFrmUpData::run(const std::function<void()>& f) {
    syncFromControls();
    Guarded(f)();
    syncToControls();
}

void TFrmUpData::syncFromControls() {
    model_.beginDate = begin_->date();
    model_.endDate = end_->date();
    model_.address = address_->currentText();
    model_.port = port_->text();
    model_.password = password_->text();
}

void TFrmUpData::syncToControls() {
    setWindowTitle(model_.caption);
    company_->setText(model_.comName);
    project_->setText(model_.projName);
    // An invalid date is not passed on, so the control keeps its own value until the model has a
    // period.
    if (model_.beginDate.isValid()) begin_->setDate(model_.beginDate);
    if (model_.endDate.isValid()) end_->setDate(model_.endDate);
    // Refills the list only when its length differs, so progress reports do not rebuild it each
    // time. Clearing also empties the edit field, which is why the address is set afterwards.
    if (address_->count() != model_.addressList.size()) {
        address_->clear();
        address_->addItems(model_.addressList);
    }
    address_->setEditText(model_.address);
    port_->setText(model_.port);
    gauge_->setVisible(model_.gaugeVisible);
    // A maximum of 0 would turn the progress bar into a busy indicator, so it is kept at 1 or
    // more.
    gauge_->setMaximum(std::max(1, model_.gaugeMax));
    gauge_->setValue(std::min(model_.gauge, gauge_->maximum()));
    count_->setText(u"共传输"_s + QString::number(model_.count) + u"条数据"_s);
    // The tree shows the tick state as a check mark on the name.
    int index = 0;
    for (int i = 0; i < tree_->topLevelItemCount() && index < model_.rows.size(); ++i) {
        QTreeWidgetItem* top = tree_->topLevelItem(i);
        auto show = [&](QTreeWidgetItem* item) {
            // The running index visits items in the same order as RowsOfTree, and both loops stop
            // if the row list is shorter than the tree.
            const TransferTreeRow& r = model_.rows[index++];
            item->setText(0, r.check);
            item->setCheckState(1, r.image == 1 ? Qt::Checked : r.image == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
        };
        show(top);
        for (int c = 0; c < top->childCount() && index < model_.rows.size(); ++c) show(top->child(c));
    }
}

}  // namespace veltrane::core
