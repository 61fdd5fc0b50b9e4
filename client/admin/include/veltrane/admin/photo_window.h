#pragma once
// A list window whose input panel shows a picture field of its panel dataset (staff photos,
// pictures of certificates, briefings and violations), and whose pick reads the grid's dataset
// (the list) rather than the panel's.

#include "veltrane/framework/ancestors/ancestor_window.h"

class QLabel;

namespace veltrane::admin {

struct PictureBox {
    dataset::ClientDataSet* dataSet = nullptr;   // the panel record
    QString field;                               // its picture field
    dataset::ClientDataSet* pickFrom = nullptr;  // the list whose current row a pick returns
    int width = 160, height = 200;
};

class PhotoListWindow : public framework::AncestorWindow {
    Q_OBJECT
public:
    PhotoListWindow(std::unique_ptr<framework::TFrmAncestor> form, QWidget* parent, PictureBox box);
    ~PhotoListWindow() override;
    QVariant pickedValue(const QString& field) const override;
    QLabel* Picture() const { return picture_; }

protected:
    void BuildBody(QVBoxLayout* body) override;

private:
    void showPicture();
    PictureBox box_;
    QLabel* picture_ = nullptr;
    int observer_ = 0;
};

}  // namespace veltrane::admin
