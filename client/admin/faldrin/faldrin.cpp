/*
 * Supports attendance punching for a company's or project's staff. ParseArguments reads who is
 * meant from the command line, StaffSql builds the matching staff query, and FaldrinWindow lists
 * the staff with a punch button. The dialog stores nothing itself: it moves the staff dataset to
 * the chosen person and calls the function it was given. FillPunch likewise reads the current
 * staff row when it fills a punch record.
 */
#include "faldrin.h"

#include "veltrane/core/helpers/sqltext.h"

#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace veltrane::admin::faldrin {

using core::QuotedStr;

// Options may stand anywhere among the positional arguments: "01C --clerk 7 P01 user" gives
// company "01C", project "P01" and user "user".
std::optional<Arguments> ParseArguments(const QStringList& args) {
    Arguments a;
    QStringList plain;
    for (int i = 0; i < args.size(); ++i) {
        // Stepping over the value here keeps it from being counted as a positional argument.
        if (args[i] == QLatin1String("--clerk") && i + 1 < args.size()) a.clerk = args[++i];
        else if (args[i] == QLatin1String("--password-stdin")) a.passwordStdin = true;
        else plain << args[i];
    }
    // An empty project must still be passed as an empty argument to hold its place; with only two
    // values the result is nullopt. Values after the third are ignored.
    if (plain.size() < 3) return std::nullopt;
    a.comId = plain[0];
    a.projId = plain[1];  // may be empty: the company's staff
    a.userName = plain[2];
    return a;
}

// A null isdelete counts as not deleted. The project is matched as a prefix, so "P01" also finds
// staff of "P01G02"; an empty project adds no condition and lists the whole company.
QString StaffSql(const QString& comId, const QString& projId) {
    QString sql = QStringLiteral(
                      "select MachID, ClerkID, ClerkName, SFID, zylbid, zylbname, DeptID, ProjGroupID, 照片 from base006 where ComID=") +
                  QuotedStr(comId) + QStringLiteral(" and isnull(isdelete,0)=0");
    if (!projId.isEmpty()) sql += QStringLiteral(" and ProjID like ") + QuotedStr(projId + QLatin1Char('%'));
    return sql + QStringLiteral(" order by ClerkID");
}

// Expects the staff dataset on the right person and the punch record ready for writing; posting is
// left to the caller. The group is the person's DeptID, or ProjGroupID when that is empty. All
// time fields come from the one serverNow, so day, month and year can't disagree around midnight.
void FillPunch(dataset::ClientDataSet& punch, const dataset::ClientDataSet& staff, const Arguments& a, const QDateTime& serverNow,
               const QString& machId) {
    auto set = [&](const char* field, const QString& value) { punch.fieldByName(QString::fromLatin1(field)).setAsString(value); };
    auto from = [&](const char* field) { return staff.fieldByName(QString::fromUtf8(field)).asString(); };
    set("machid", machId);
    set("ComID", a.comId);
    set("projid", a.projId);
    set("ClerkID", from("ClerkID"));
    set("ClerkName", from("ClerkName"));
    set("sfid", from("SFID"));
    set("zylbid", from("zylbid"));
    set("zylbname", from("zylbname"));
    set("ProjGroupID", from("DeptID").isEmpty() ? from("ProjGroupID") : from("DeptID"));
    punch.fieldByName(QStringLiteral("jsdate")).setAsDateTime(serverNow);
    set("jsdate1", serverNow.date().toString(QStringLiteral("yyyy-MM-dd")));
    punch.fieldByName(QStringLiteral("jsyear")).setAsInteger(serverNow.date().year());
    punch.fieldByName(QStringLiteral("jsmonth")).setAsInteger(serverNow.date().month());
    set("jstype", QStringLiteral("人脸"));
    set("OperaterID", a.userName);
    punch.fieldByName(QStringLiteral("UpdateTime")).setAsDateTime(serverNow);
    punch.fieldByName(QStringLiteral("isdelete")).setAsBoolean(false);
    const QByteArray photo = staff.fieldByName(QStringLiteral("照片")).asBytes();
    // Without a photo the Image field isn't touched at all.
    if (!photo.isEmpty()) punch.fieldByName(QStringLiteral("Image")).setAsBytes(photo);  // the register keeps BMP
}

FaldrinWindow::FaldrinWindow(dataset::ClientDataSet& staff, std::function<QString(const dataset::ClientDataSet&)> punch, QWidget* parent)
    : QDialog(parent), staff_(staff), punch_(std::move(punch)) {
    setWindowTitle(QStringLiteral("人脸考勤"));
    auto* layout = new QVBoxLayout(this);
    grid_ = new QTableWidget(staff_.recordCount(), 3);
    grid_->setHorizontalHeaderLabels({QStringLiteral("员工编号"), QStringLiteral("员工姓名"), QStringLiteral("工种")});
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    int r = 0;
    // The loop leaves the dataset behind its last row, so PunchClick has to locate the person
    // again.
    for (staff_.first(); !staff_.eof(); staff_.next(), ++r) {
        grid_->setItem(r, 0, new QTableWidgetItem(staff_.fieldByName(QStringLiteral("ClerkID")).asString()));
        grid_->setItem(r, 1, new QTableWidgetItem(staff_.fieldByName(QStringLiteral("ClerkName")).asString()));
        grid_->setItem(r, 2, new QTableWidgetItem(staff_.fieldByName(QStringLiteral("zylbname")).asString()));
    }
    grid_->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(grid_);
    status_ = new QLabel;
    layout->addWidget(status_);
    button_ = new QPushButton(QStringLiteral("打卡"));
    layout->addWidget(button_);
    connect(button_, &QPushButton::clicked, this, [this] { PunchClick(); });
    resize(420, 480);
}

void FaldrinWindow::PunchClick() {
    const int row = grid_->currentRow();
    // Column 0 must stay the ClerkID, as its text is the search key. With no row chosen, or a
    // person no longer found, the click does nothing.
    if (row < 0 || !grid_->item(row, 0) || !staff_.locate(QStringLiteral("ClerkID"), grid_->item(row, 0)->text())) return;
    try {
        // An empty result means success, any other text is the error to show. The name is read
        // after the call, so the function must leave the dataset on the same person.
        const QString error = punch_(staff_);
        status_->setText(error.isEmpty() ? staff_.fieldByName(QStringLiteral("ClerkName")).asString() + QStringLiteral(" 打卡成功")
                                         : error);
    } catch (const std::exception& e) {
        // Caught here because exceptions must not leave a Qt slot; the label keeps the text after
        // the box is closed.
        status_->setText(QString::fromUtf8(e.what()));
        QMessageBox::warning(this, QStringLiteral("提示"), QString::fromUtf8(e.what()));
    }
}

}  // namespace veltrane::admin::faldrin
