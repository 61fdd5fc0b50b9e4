#pragma once
// TFrmUpData ("上传数据"): copies the current project's data between the server the client is logged
// in to (the local server) and a second server (the remote one). "上传数据" sends the local rows to
// the remote server, "下载数据" fetches the remote rows. The user ticks the tables in a tree (its rows
// come from the family library Zentrova), may limit dated tables to a business-date range, and types
// the project's access password. Rows are matched by project id and key and copied when new or
// changed.
//
// Changed from the Windows client, for safety:
//   - the receiving server checks the password (procedure ChkTransPasswd with the enciphered text);
//     the client no longer reads the stored password of the project to compare it itself;
//   - the remote server is reached with a session like the first: the window logs in there with the
//     login user's id and password, its calls carry that session, and it logs out when it closes;
//   - table, key and detail names from the tree are checked to be plain names before they go into
//     SQL; company and project ids go in through the quoting helper;
//   - the project password key is a setting ("Client.ini" [Trans] ProjKey, hexadecimal) with the
//     project window's key as its default.

#include "veltrane/dataset/clientdataset.h"
#include "veltrane/remoting/variant.h"

#include <QDate>
#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace veltrane::remoting {
class BinMessage;
class TROTransportChannel;
class TRODataSnapConnection;
}  // namespace veltrane::remoting
namespace veltrane::dataset {
class RemoteServer;
}

namespace veltrane::core {

// One row of the tree: columns "选择", "名称", "表名", "下级表", "主键", "类型", and its tick image
// (0 not ticked, 1 ticked, 2 partly ticked).
struct TransferTreeRow {
    QString check = QStringLiteral("0");
    QString name, table, detail, key, type;
    int image = 0;
    int parent = -1;      // index of the parent row, -1 for a top row
    QList<int> children;  // indexes of the child rows
};

// The key of the project passwords (the project window's), from the setting.
std::string ProjectPasswordKey();
// The password as the project window stores it.
QString EncipherProjectPassword(const QString& password);

class ProjectTransferModel {
public:
    ProjectTransferModel();
    ~ProjectTransferModel();

    // ---- the window's state ----
    QList<TransferTreeRow> rows;  // TreeList, parents before their children
    QString comId, comName, projId, projName;
    QDate beginDate, endDate;  // EdtBeginTime, edtEndTime
    QString address, port = QStringLiteral("10001");
    QStringList addressList;  // the login window's address history
    QString password;         // edtpasswd
    int gauge = 0, gaugeMax = 0;
    bool gaugeVisible = false;
    int count = 0;  // lblCount
    QString caption = QString::fromUtf8("上传数据");

    // ---- hooks ----
    // Runs after every visible change (the window refreshes and lets messages run).
    std::function<void()> changed;
    std::function<void(int ms)> sleep;
    // The remote server's transport for a URL (default: an HTTP channel with TDM's cipher and keys,
    // 60,000 ms).
    std::function<std::shared_ptr<remoting::TROTransportChannel>(const QString& url)> makeRemoteChannel;
    // The login user's id and password for the remote session (default: the login's).
    std::function<QString()> loginUser, loginPassword;

    // FormShow: company and project of the session, the dates of this month, address and port.
    void FormShow();
    // A click on a row's check image.
    void ToggleRow(int index);
    // "上传数据" / "下载数据": the transfer, then [Trans] server and Port saved.
    void UploadData();
    void DownloadData();
    // The tree's top rows plus the children of every top row that has children.
    int CountSteps() const;
    // A dump of the tree ("TransFile.txt"): one line per row, columns separated by tabs.
    QString DumpTree() const;

    // The remote URL of the boxes: "Http://" (unless given) + address + ":" + port + "/Bin".
    QString RemoteUrl() const;
    // The project group of a project id: up to and including its first "G" (empty when none).
    static QString ProjectGroup(const QString& projId);
    // The date text of a picker: year-month-day without leading zeros of month and day.
    static QString DateText(const QDate& d);

    // Connects (and logs in) to the remote server; raises when it is the server the client uses.
    void ConnectRemote();
    void Disconnect();
    bool connected() const { return remoteServer_ != nullptr; }

private:
    struct Side;
    void TransferProject(bool upload);
    void TransferRow(const TransferTreeRow& row, const QString& baseFilter, Side& source, Side& target);
    void TransferTable(const QString& key, const QString& table, const QString& filter, Side& source, Side& target);
    void notify();

    std::shared_ptr<remoting::BinMessage> remoteMessage_;
    std::shared_ptr<remoting::TROTransportChannel> remoteChannel_;
    std::unique_ptr<remoting::TRODataSnapConnection> remoteConnection_;
    std::unique_ptr<dataset::RemoteServer> remoteServer_;
    QString remoteUrl_;
    QString remoteUser_;
};

class TFrmUpData : public QDialog {
    Q_OBJECT
public:
    explicit TFrmUpData(QWidget* parent = nullptr);
    ProjectTransferModel& model() { return model_; }
    QTreeWidget* tree() const { return tree_; }
    // Reads the tree's rows into the model (after the family library filled the tree).
    static QList<TransferTreeRow> RowsOfTree(QTreeWidget* tree);

protected:
    void showEvent(QShowEvent* e) override;

private:
    void syncFromControls();
    void syncToControls();
    void run(const std::function<void()>& f);

    ProjectTransferModel model_;
    QLineEdit* company_;
    QLineEdit* project_;
    QDateEdit* begin_;
    QDateEdit* end_;
    QComboBox* address_;
    QLineEdit* port_;
    QLineEdit* password_;
    QTreeWidget* tree_;
    QProgressBar* gauge_;
    QLabel* count_;
};

}  // namespace veltrane::core
