#pragma once
// The progress window and the nested progress display: BeginProgress / EndProgress count how deep
// long operations are nested; the window shows while the count is above "0". The count, the
// abort tick and the gauge live in a non-visual model; TFrmProgress shows it.

#include <QObject>
#include <QString>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace veltrane::core {

class ProgressModel : public QObject {
    Q_OBJECT
public:
    explicit ProgressModel(QObject* parent = nullptr);

    // The nesting counter as decimal text, "0" at rest (the window's hidden edit edtTimes).
    QString times() const { return times_; }
    int count() const { return times_.toInt(); }
    // Set when the user asked to stop (the hidden tick box chkAbort).
    bool aborted() const { return abort_; }
    int gauge() const { return gauge_; }
    int gaugeMax() const { return gaugeMax_; }
    bool visible() const { return visible_; }
    QString title() const { return title_; }

    // Clear abort; show; counter + n; gauge 50; let messages run.
    void begin(int n = 1);
    // Let messages run; gauge 100; clear abort; let messages run; when the counter is not "0",
    // counter - n (not below 0); when it is now "0", hide; let messages run.
    void end(int n = 1);
    // The cancel button: hide, tick abort, counter "0".
    void cancel();
    // The window was shown: gauge 0 and the title "正在加载数据...".
    void shown();
    void setTitle(const QString& title);
    // Transfer progress of the channel: maximum and position of the gauge.
    void setGauge(int position, int maximum = 100);
    // Work that knows its length: the gauge counts its steps from 0. Until the display comes to
    // rest, the begin and end of nested work (a data read inside a step) leave the gauge and the
    // cancel tick alone, so the count goes on and a 取消 is still seen by the work.
    void setSteps(int steps);
    void step();
    bool counting() const { return counting_; }

    // How messages are let run (QCoreApplication::processEvents unless replaced; tests count).
    void setMessagePump(std::function<void()> pump) { pump_ = std::move(pump); }

signals:
    void changed();
    void visibilityChanged(bool visible);

private:
    void setVisible(bool on);
    void pump();

    QString times_ = QStringLiteral("0");
    bool abort_ = false;
    int gauge_ = 0;
    int gaugeMax_ = 100;
    bool visible_ = false;
    bool counting_ = false;
    QString title_ = QStringLiteral("正在加载数据");
    std::function<void()> pump_;
};

// The program's one progress model.
ProgressModel& Progress();

void BeginProgress();
void BeginProgressBy(int n);
void EndProgress();
void EndProgressBy(int n);
// The progress window's title line.
void SetProgressTitle(const QString& title);
// True when the user pressed the progress window's cancel button since the last BeginProgress.
bool ProgressAborted();

// The progress window "正在处理...": centred, no border icons; shows and hides with the model.
class TFrmProgress : public QWidget {
    Q_OBJECT
public:
    explicit TFrmProgress(ProgressModel& model, QWidget* parent = nullptr);
    void SetProgressTitle(const QString& title) { model_.setTitle(title); }

    QLabel* labelInfo() const { return labelInfo_; }
    QLabel* labelTitle() const { return labelTitle_; }
    QProgressBar* gauge() const { return gauge_; }
    QPushButton* cancelButton() const { return button1_; }
    QLabel* caption() const { return caption_; }  // the caption bar inside the window

protected:
    void showEvent(QShowEvent* e) override;

private:
    void sync();

    ProgressModel& model_;
    QLabel* caption_;
    QLabel* labelInfo_;
    QLabel* labelTitle_;
    QProgressBar* gauge_;
    QPushButton* button1_;
    QLineEdit* edtTimes_;
    QCheckBox* chkAbort_;
};

// Creates the program's progress window over Progress() (once; later calls return it).
TFrmProgress* FrmProgress();

// Takes the progress window off the screen while a message box is up, so no box is shown under
// it; the window comes back after the box when the work still goes on.
class ProgressWindowAside {
public:
    ProgressWindowAside();
    ~ProgressWindowAside();
    ProgressWindowAside(const ProgressWindowAside&) = delete;
    ProgressWindowAside& operator=(const ProgressWindowAside&) = delete;

private:
    bool hidden_ = false;
};

}  // namespace veltrane::core
