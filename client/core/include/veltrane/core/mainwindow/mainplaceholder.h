#pragma once
// The main window the program opens after login while no "TFrmClientMain" is registered: the
// session's caption and status panels, a summary of the session, and the way out through the close
// window. The real main window replaces it by registering its class.

#include <QMainWindow>

class QLabel;

namespace veltrane::core {

class TFrmMainPlaceholder : public QMainWindow {
    Q_OBJECT
public:
    explicit TFrmMainPlaceholder(QWidget* parent = nullptr);

    // The status panels 0..4 (company, project, user, server, service line).
    QLabel* panel(int i) const { return panels_[i]; }
    QLabel* summary() const { return summary_; }
    // Reads the session's display texts again.
    void refresh();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    QLabel* panels_[5] = {};
    QLabel* summary_ = nullptr;
};

}  // namespace veltrane::core
