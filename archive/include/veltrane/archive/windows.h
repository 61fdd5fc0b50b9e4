#pragma once
// The progress window Tmain and the overwrite prompt TDlg of the archive library (Qt Widgets).
// Both only show and forward: the engine and the compact-view job do the work.

#include "veltrane/archive/library.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QLabel;
class QProgressBar;
class QTimer;

namespace veltrane::archive {

// The overwrite prompt ("提示"): 是&Y, 否&N, 取消(&C) and "不再提示".
class TDlg : public QDialog {
    Q_OBJECT
public:
    explicit TDlg(QWidget* parent = nullptr);
    void setText(const QString& text);
    OverwriteAnswer answer() const { return answer_; }
    bool dontAskAgain() const;
    QLabel* Label2;
    QCheckBox* CheckBox1;

protected:
    void showEvent(QShowEvent* event) override;  // FormActivate: the box is cleared

private:
    OverwriteAnswer answer_ = OverwriteAnswer::Cancel;
};

// The progress window ("压缩文件"). It is the engine's ArchiveUi: it shows the current file and
// the two gauges and asks through TDlg and message boxes. A delegate, when set, answers the
// questions and takes the messages instead (tests, callers without a display).
class Tmain : public QDialog, public ArchiveUi {
    Q_OBJECT
public:
    explicit Tmain(QWidget* parent = nullptr);
    ~Tmain() override;

    ArchiveEngine& engine() { return engine_; }
    void setDelegate(ArchiveUi* delegate) { delegate_ = delegate; }

    // Prepares the compact view (caption line, one gauge, animation) and the operation that the
    // timer starts about a second after the window is shown.
    void SetCompactView(const QString& caption, const CompactJob& job);
    bool isCompact() const { return job_.has_value(); }
    // Timer1Timer: runs the prepared operation once and closes the window; nothing without one.
    void Timer1Timer();
    int operationResult() const { return result_; }

    // ArchiveUi
    void fileBegin(const QString& name) override;
    void progress(double filePercent, double totalPercent) override;
    OverwriteAnswer confirmOverwrite(const QString& text, bool& dontAskAgain) override;
    bool confirm(const QString& text) override;
    void message(const QString& text) override;
    void processEvents() override;

    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QProgressBar* Gauge1;
    QProgressBar* Gauge2;
    QProgressBar* Animate1;
    QTimer* Timer1;

protected:
    void showEvent(QShowEvent* event) override;  // FormShow: the timer starts

private:
    ArchiveEngine engine_;
    ArchiveUi* delegate_ = nullptr;
    std::optional<CompactJob> job_;
    int result_ = 0;
};

// The window host of the exports: Tmain when a QApplication exists, HeadlessHost otherwise.
class QtWindowHost : public WindowHost {
public:
    int run(WindowKind kind, const QString& caption, const std::function<int(ArchiveEngine&)>& op) override;
    // Answers the windows' questions instead of the dialogs (tests).
    static ArchiveUi* delegate;
};

}  // namespace veltrane::archive
