#pragma once
// TFrmInfo ("替换文件出错"): the dialog the software update shows when a file it must replace is in
// use. "继续.." starts the updater program and ends the client; "中止安装" ends the client.

#include "veltrane/core/update/dm_update.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace veltrane::core {

class TFrmInfo : public QDialog {
    Q_OBJECT
public:
    TFrmInfo(UpdateHost& host, const QString& programFolder, QWidget* parent = nullptr);

    void setText(const QString& text);
    TFrmInfoModel& model() { return model_; }
    QLabel* label() const { return lbl1_; }
    QPushButton* continueButton() const { return button1_; }
    QPushButton* abortButton() const { return button2_; }

private:
    TFrmInfoModel model_;
    QLabel* lbl1_;
    QPushButton* button1_;
    QPushButton* button2_;
};

}  // namespace veltrane::core
