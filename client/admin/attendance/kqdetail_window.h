#pragma once
// The punch list's window: the punch photo (Image) of the detail panel, as the other photo lists
// show theirs, and beside it the person's staff photo (照片).

#include "veltrane/admin/photo_window.h"

class QLabel;

class QWidget;

namespace veltrane::admin {

class KQDetailWindow : public PhotoListWindow {
public:
    KQDetailWindow(std::unique_ptr<framework::TFrmAncestor> form, QWidget* parent, dataset::ClientDataSet& detail);
    ~KQDetailWindow() override;
    QLabel* StaffPhoto() const { return staff_; }

private:
    void showStaffPhoto();
    dataset::ClientDataSet& detail_;
    QLabel* staff_ = nullptr;
    int observer_ = 0;
};

// The daily punches' window (TFrmClerkKQinfo): the list with the punch photo.
QWidget* NewClerkKQinfoWindow(const framework::AncestorEnvironment& env, QWidget* parent);
// The punch list's window (TFrmComClerkKQ).
QWidget* NewComClerkKQWindow(const framework::AncestorEnvironment& env, QWidget* parent);

}  // namespace veltrane::admin
