/*
 * Adds a picture box to a module window and keeps it on the photo of the dataset's current record.
 * The constructor builds the controls, registers an observer and draws once; after that each
 * dataset event redraws through showPicture.
 */
#include "veltrane/admin/photo_window.h"

#include "veltrane/admin/photos.h"
#include "veltrane/dataset/clientdataset.h"

#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace veltrane::admin {

PhotoListWindow::PhotoListWindow(std::unique_ptr<framework::TFrmAncestor> form, QWidget* parent, PictureBox box)
    : AncestorWindow(std::move(form), parent, false), box_(std::move(box)) {
    // Called in this constructor's body because only here is box_ set and do virtual calls reach
    // this class's BuildBody.
    Build();
    if (box_.dataSet) observer_ = box_.dataSet->addObserver([this](const dataset::DataEvent&) { showPicture(); });
    showPicture();
}

PhotoListWindow::~PhotoListWindow() {
    // The observer's lambda captures this, so it must not outlive the window.
    if (box_.dataSet && observer_) box_.dataSet->removeObserver(observer_);
}

void PhotoListWindow::BuildBody(QVBoxLayout* body) {
    AncestorWindow::BuildBody(body);
    QWidget* panel = Widget(QStringLiteral("pnlInput"));
    picture_ = new QLabel(panel ? panel : this);
    picture_->setObjectName(QStringLiteral("imgPhoto"));
    picture_->setFixedSize(box_.width, box_.height);
    picture_->setFrameShape(QFrame::Box);
    picture_->setAlignment(Qt::AlignCenter);
    // The picture takes a new column at the right, spanning the grid's rows: with 3 rows and 4
    // columns it sits at row 0, column 4, 3 rows high.
    if (auto* grid = panel ? qobject_cast<QGridLayout*>(panel->layout()) : nullptr)
        grid->addWidget(picture_, 0, grid->columnCount(), qMax(1, grid->rowCount()), 1);
    else body->addWidget(picture_);
}

void PhotoListWindow::showPicture() {
    if (!picture_) return;
    QImage image;
    if (box_.dataSet && box_.dataSet->active() && !box_.dataSet->isEmpty())
        if (dataset::Field* f = box_.dataSet->findField(box_.field)) image = PictureOfField(f->asBytes());
    if (image.isNull()) {
        picture_->setPixmap(QPixmap());
        picture_->setText(QStringLiteral("照片"));
        return;
    }
    picture_->setPixmap(QPixmap::fromImage(image.scaled(picture_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

// With pickFrom set the base class is not asked; a closed or empty dataset or an unknown field
// gives an invalid QVariant.
QVariant PhotoListWindow::pickedValue(const QString& field) const {
    dataset::ClientDataSet* ds = box_.pickFrom;
    if (!ds) return AncestorWindow::pickedValue(field);
    if (!ds->active() || ds->isEmpty()) return {};
    dataset::Field* f = ds->findField(field);
    return f ? f->value() : QVariant();
}

}  // namespace veltrane::admin
