#pragma once
// The reminder on screen: a small panel in the main window's top right corner (see selproj.h).

#include "selproj.h"

#include <QPointer>
#include <QWidget>

class QCheckBox;
class QPlainTextEdit;
class QSpinBox;
class QTableView;
class QTimer;

namespace veltrane::dataset {
class DataSetModel;
}

namespace veltrane::admin {

class SelProjWindow : public QWidget {
    Q_OBJECT
public:
    explicit SelProjWindow(QWidget* parent = nullptr);
    ~SelProjWindow() override;

    TFrmSelProj& Rules() { return rules_; }
    QTimer* Timer() const { return timer_; }
    QTableView* Grid() const { return grid_; }

public slots:
    // The poll (also called once by the navigation window right after creating the reminder).
    void Timer1Timer();

protected:
    void closeEvent(QCloseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    void applyState();
    void showCurrent();
    TFrmSelProj rules_;
    QTimer* timer_ = nullptr;
    QTableView* grid_ = nullptr;
    dataset::DataSetModel* model_ = nullptr;
    QCheckBox* current_ = nullptr;
    QCheckBox* stop_ = nullptr;
    QSpinBox* count_ = nullptr;
    QSpinBox* minutes_ = nullptr;
    QPlainTextEdit* title_ = nullptr;
    QPlainTextEdit* info_ = nullptr;
    QPoint dragFrom_;
};

// The client's hooks of the reminder: the session record's pending fields, the actions of
// TDMC_Operation (only enabled ones run), the main window's menu entries, message boxes; entering
// a project moves `session` there.
ReminderHooks ClientReminderHooks(QWidget* window, core::SessionStore& session);

}  // namespace veltrane::admin
