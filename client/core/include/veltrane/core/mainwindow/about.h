#pragma once
// The About box "关于": the program's picture and its version.

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;

namespace veltrane::core {

// The caption of the About box: "内部版本：(V" + the installed version + ") " + the program's own
// version as four numbers ("1.0.0" gives "1.0.0.0").
QString AboutCaption(const QString& softVer, const QString& programVersion);

// Where the installed version comes from (the local update log of the software update); the
// build number when not set.
void SetAboutVersionSource(std::function<QString()> source);

// The program's version as the build gives it ("1.0.0.1": major, minor, patch, build number), its
// build number (the version the software update compares) and its build date ("yyyy-MM-dd").
QString ProgramVersion();
int ProgramBuildNumber();
QString ProgramBuildDate();
// The line under the About box's picture: "版本 " + version + "    编译日期 " + date.
QString AboutVersionLine(const QString& programVersion, const QString& buildDate);

class TFrmAboutX : public QDialog {
    Q_OBJECT
public:
    explicit TFrmAboutX(QWidget* parent = nullptr);
    QLabel* picture() const { return picture_; }
    QLabel* versionLine() const { return version_; }

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QLabel* picture_;
    QLabel* version_ = nullptr;
};

// Registers the windows of this layer with the window registry ("TFrmAboutX").
void RegisterCoreWindows();

}  // namespace veltrane::core
