/*
 * Builds the attendance windows that show photos beside their data. KQDetailWindow adds a second
 * picture, the staff photo, to the punch photo of its base and redraws it whenever the detail data
 * set reports an event. The two functions at the end create the rules object and hand it to its
 * window.
 */
#include "attendance/kqdetail_window.h"
#include "attendance/kqinfo.h"
#include "attendance/kqstats.h"

#include "veltrane/admin/photos.h"

#include <QGridLayout>
#include <QLabel>
#include <QPixmap>

namespace veltrane::admin {

KQDetailWindow::KQDetailWindow(std::unique_ptr<framework::TFrmAncestor> form, QWidget* parent, dataset::ClientDataSet& detail)
    : PhotoListWindow(std::move(form), parent, PictureBox{&detail, QStringLiteral("Image"), nullptr, 240, 180}), detail_(detail) {
    // beside the punch photo the base placed on the panel
    QWidget* panel = Widget(QStringLiteral("pnlInput"));
    staff_ = new QLabel(panel ? panel : this);
    staff_->setObjectName(QStringLiteral("imgStaffPhoto"));
    staff_->setFixedSize(160, 200);
    staff_->setFrameShape(QFrame::Box);
    staff_->setAlignment(Qt::AlignCenter);
    // Takes the first free column and spans all rows: in a grid of three columns the photo goes
    // into column 3, counted from 0.
    if (auto* grid = panel ? qobject_cast<QGridLayout*>(panel->layout()) : nullptr)
        grid->addWidget(staff_, 0, grid->columnCount(), qMax(1, grid->rowCount()), 1);
    observer_ = detail_.addObserver([this](const dataset::DataEvent&) { showStaffPhoto(); });
    showStaffPhoto();
}

KQDetailWindow::~KQDetailWindow() {
    // The callback holds this window's pointer, so it must be gone before the window is; an event
    // arriving later would call into a destroyed object.
    if (observer_) detail_.removeObserver(observer_);
}

void KQDetailWindow::showStaffPhoto() {
    if (!staff_) return;
    QImage image;
    if (detail_.active() && !detail_.isEmpty())
        if (dataset::Field* f = detail_.findField(QStringLiteral("照片"))) image = PictureOfField(f->asBytes());
    // No record, no such field and an unreadable picture all end here, which also clears the
    // previous person's photo.
    if (image.isNull()) {
        staff_->setPixmap(QPixmap());
        staff_->setText(QStringLiteral("照片"));
        return;
    }
    staff_->setPixmap(QPixmap::fromImage(image.scaled(staff_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

QWidget* NewClerkKQinfoWindow(const framework::AncestorEnvironment& env, QWidget* parent) {
    auto rules = std::make_unique<TFrmClerkKQinfo>(env);
    TFrmClerkKQinfo* r = rules.get();
    return new PhotoListWindow(std::move(rules), parent, PictureBox{&r->CdsMaster, QStringLiteral("Image"), &r->ComClerkInfo, 240, 180});
}

QWidget* NewComClerkKQWindow(const framework::AncestorEnvironment& env, QWidget* parent) {
    auto rules = std::make_unique<TFrmComClerkKQ>(env);
    // Taken before the move, which leaves rules empty; the window needs the data set inside the
    // object.
    TFrmComClerkKQ* r = rules.get();
    return new KQDetailWindow(std::move(rules), parent, r->CdsDetail);
}

}  // namespace veltrane::admin
