#pragma once
// TFrmSGLog "施工日志": the construction diary, one entry per day and project, in the sheet
// "工程档案A-1.cll" with the list of entries beside it. The entries of the current construction
// project and its unit works, oldest first; the weekday of the date in "M_Week"; a new entry saved
// without a date takes the server's date; the work done ("施工内容") is required.

#include "veltrane/framework/ancestors/cell_forms.h"

#include <QDate>

#include <functional>

class QWidget;

namespace veltrane::admin {

class TFrmSGLog : public framework::TFrmAncestorExCellSingle {
public:
    explicit TFrmSGLog(const framework::AncestorEnvironment& env);

    dataset::ClientDataSet Log001;  // "DSP_Log001"
    // The server's date (the default asks the server).
    std::function<QDate()> ServerDate;

    static QString WeekdayName(const QDate& date);  // "星期日" .. "星期六"
    static const QStringList& ListColumns();        // the list's columns in order: audit, date, author
    QString ListSql() const;

    void FormCreate() override;
    void Log001AfterScroll();
    void Log001BeforePost(dataset::ClientDataSet& ds);
};

// The site diary's window: the list keeps its column order.
QWidget* NewSGLogWindow(const framework::AncestorEnvironment& env, QWidget* parent);

}  // namespace veltrane::admin
