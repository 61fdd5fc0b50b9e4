#pragma once
// TFrmRemCam ("远程检查"): shows, one after another, each file that arrives in the server's camera
// transfer folder of the current project (pictures a site camera sends). While checking runs it asks
// the server every second for the folder's file list (FileTranService.GetDirList), downloads each file
// it has not fetched yet into the work folder and shows it. A name once fetched is not fetched again
// while the window lives. Names from the server become local files only when they are bare file names.

#include "veltrane/core/update/filetransfer.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;

namespace veltrane::services {
class IFileTranService;
}

namespace veltrane::core {

class RemoteCheckModel {
public:
    RemoteCheckModel();
    ~RemoteCheckModel();

    std::shared_ptr<services::IFileTranService> proxy;  // on TDM's message and channel
    QStringList fileList;                               // the folder's current list
    QStringList fetched;                                // names fetched during the window's life
    bool StopRequested = false;
    bool startEnabled = true, stopEnabled = false, panelVisible = true;
    QString shownFile;  // the last file shown
    QString folder;     // the local folder: the program folder + "~temp"

    // ---- hooks ----
    std::function<bool()> channelBusy;  // TDM's channel is busy with another call
    std::function<void(int ms)> sleep;
    std::function<void()> pump;                            // lets window messages run
    std::function<void(const QString& path)> showPicture;  // loads the file into the picture control
    std::function<void()> changed;

    // FormCreate: the proxy, SetTransDir(project, "0", "").
    void FormCreate();
    // "开始检查": the polling loop, until "停止检查".
    void Start();
    // "停止检查".
    void Stop();
    // One pass of the loop: the list, then every new file. Errors end the pass silently.
    void Pass();
    // The downloads through the window's proxy, without the progress window.
    void DownloadCamFile(const QString& path);
    void DownloadCamFileResume(const QString& path);

private:
    void notify();
    std::unique_ptr<ChunkService> chunks_;
};

class TFrmRemCam : public QDialog {
    Q_OBJECT
public:
    explicit TFrmRemCam(QWidget* parent = nullptr);
    RemoteCheckModel& model() { return model_; }
    QPushButton* startButton() const { return start_; }
    QPushButton* stopButton() const { return stop_; }
    QLabel* picture() const { return picture_; }

protected:
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    void sync();

    RemoteCheckModel model_;
    QPushButton* start_;
    QPushButton* stop_;
    QLabel* panel_;
    QLabel* picture_;
    bool running_ = false;
};

}  // namespace veltrane::core
