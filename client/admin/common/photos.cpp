/*
 * Turns picture files into the bitmap bytes a record stores, and stored bytes back into an image
 * or a temporary file. LoadPictureFile reports a refusal through the error text of its result
 * instead of throwing, so callers test that before using the bitmap. The other functions answer
 * failure with an empty value.
 */
#include "veltrane/admin/photos.h"

#include "veltrane/core/helpers/globalfun.h"

#include <QBuffer>
#include <QFileDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace veltrane::admin {

namespace {

QByteArray toBitmap(const QImage& image) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "BMP")) return {};
    return out;
}

}  // namespace

PictureLoad LoadPictureFile(const QString& fileName, PictureUse use) {
    PictureLoad r;
    const QFileInfo info(fileName);
    if (!info.isFile()) {
        r.error = kNotAPicture;
        return r;
    }
    // The size is checked before any decoding; a file of exactly the limit is accepted.
    if (info.size() > kMaxPictureFileBytes) {
        r.error = kPictureTooLarge;
        return r;
    }
    // by content, not by name
    QImageReader probe(fileName);
    probe.setDecideFormatFromContent(true);
    // A PNG named photo.jpg yields png here, so a staff photo takes the LoadPictureScaled branch
    // despite its name.
    const QByteArray format = probe.format().toLower();
    if (format.isEmpty()) {
        r.error = kNotAPicture;
        return r;
    }
    QImage image;
    try {
        if (use == PictureUse::StaffPhoto)
            image = format == "jpeg" || format == "jpg" ? core::LoadScaledJpeg(fileName) : core::LoadPictureScaled(fileName);
        else image = probe.read();
    } catch (...) {
        // An exception from a loader ends as a null image and gets the same refusal as an
        // unreadable file.
        image = QImage();
    }
    if (image.isNull()) {
        r.error = kNotAPicture;
        return r;
    }
    r.bitmap = toBitmap(image);
    if (r.bitmap.isEmpty()) r.error = kNotAPicture;
    // These are the dimensions of the decoded image, so for a staff photo those the scaling loader
    // returned.
    r.size = image.size();
    return r;
}

QString ChoosePictureFile(QWidget* owner) {
    return QFileDialog::getOpenFileName(owner, QStringLiteral("加入照片"), QString(),
                                        QStringLiteral("BMP图片文件 (*.BMP *.bmp);;JPG图片 (*.jpg *.jpeg);;png图片 (*.png);;所有文件 (*)"));
}

QImage PictureOfField(const QByteArray& stored) {
    QImage image;
    if (!stored.isEmpty()) image.loadFromData(stored);
    return image;
}

QString WritePictureForView(const QByteArray& stored, const QString& fileName) {
    if (stored.isEmpty()) return {};
    const QString folder = QDir::temp().filePath(QStringLiteral("veltrane-pictures"));
    if (!QDir().mkpath(folder)) return {};
    // Only the last part of the name is used, so a/b.bmp becomes b.bmp inside the folder; a later
    // call with the same name overwrites it.
    const QString path = QDir(folder).filePath(QFileInfo(fileName).fileName());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(stored) != stored.size()) return {};
    return path;
}

}  // namespace veltrane::admin
