#pragma once
// Faldrin, the face-punch stand-in: a small program started by the client's "人脸考勤" with the
// company id, the project id (possibly empty) and the user's name. It logs in by itself (its own
// login box, or the password on standard input), lists the staff of the project and posts one
// punch record (hr009) per "打卡" through the provider save path: the person's fields, the
// server's clock, the kind "人脸" and the person's staff photo as the punch picture.

#include "veltrane/dataset/clientdataset.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <QDialog>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QTableWidget;

namespace veltrane::admin::faldrin {

struct Arguments {
    QString comId, projId, userName;
    QString clerk;               // --clerk <id>: punch that person and end, without a window
    bool passwordStdin = false;  // --password-stdin: "[account\n]password" on standard input
};
// The command line after the program name; nullopt when the three ids are missing.
std::optional<Arguments> ParseArguments(const QStringList& args);

// The staff of the company and project that can punch (not deleted).
QString StaffSql(const QString& comId, const QString& projId);

// Fills a new punch record (the dataset in insert state) from a staff row.
void FillPunch(dataset::ClientDataSet& punch, const dataset::ClientDataSet& staff, const Arguments& a, const QDateTime& serverNow,
               const QString& machId);

// The program's window: the staff list and "打卡", which gives the chosen person's staff row to
// `punch` (its answer: "" when posted, else the message) and shows the result.
class FaldrinWindow : public QDialog {
public:
    FaldrinWindow(dataset::ClientDataSet& staff, std::function<QString(const dataset::ClientDataSet& staff)> punch,
                  QWidget* parent = nullptr);
    QTableWidget* Grid() const { return grid_; }
    QPushButton* PunchButton() const { return button_; }
    QLabel* Status() const { return status_; }
    void PunchClick();

private:
    dataset::ClientDataSet& staff_;
    std::function<QString(const dataset::ClientDataSet&)> punch_;
    QTableWidget* grid_ = nullptr;
    QPushButton* button_ = nullptr;
    QLabel* status_ = nullptr;
};

}  // namespace veltrane::admin::faldrin
