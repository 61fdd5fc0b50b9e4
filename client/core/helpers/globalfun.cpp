/*
 * Checks typed year and month texts and turns pictures into JPEG data or small previews. Bad input
 * and failed picture work are reported by throwing Error. The loaders share one reader and one
 * scaler, which limits the width to 160 pixels.
 */
#include "veltrane/core/helpers/globalfun.h"

#include "veltrane/core/helpers/errors.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

namespace veltrane::core {
namespace {

// Blank text counts as 0 and succeeds, so the callers' range checks decide whether an empty field
// passes.
bool fieldInteger(const QString& text, int& value) {
    QString t = text.trimmed();
    if (t.isEmpty()) {
        value = 0;
        return true;
    }
    bool ok = false;
    value = t.toInt(&ok);
    return ok;
}

QImage scaleTo160(const QImage& image) {
    int w = image.width(), h = image.height();
    if (w > 160) {
        // The height shrinks by the same factor: 800x600 gives 600 / 5 = 120. Pictures up to 160
        // wide keep their size.
        h = static_cast<int>(h / (w / 160.0));
        w = 160;
    }
    QImage out(w, h, QImage::Format_RGB32);
    // RGB32 has no alpha channel, so transparent parts come out white.
    out.fill(Qt::white);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(0, 0, w, h), image);
    return out;
}

QImage readImage(const QString& fileName, const char* format) {
    QImageReader reader(fileName, format);
    QImage image = reader.read();
    if (image.isNull()) throw Error(QStringLiteral("Cannot load picture \"%1\": %2").arg(fileName, reader.errorString()));
    return image;
}

}  // namespace

void CheckYearField(const QString& text) {
    int year = 0;
    // The length is taken before trimming, so surrounding spaces count. An empty field becomes 0
    // and fails the 1900 limit.
    if (text.size() > 4 || !fieldInteger(text, year) || year < 1900 || year > 9999)
        throw Error(QString::fromUtf8("年份输入不正确，请重新输入！\r\n按ESC取消。"));
}

void CheckMonthField(const QString& text) {
    int month = 0;
    // 0 is accepted, which lets an empty month through.
    if (!fieldInteger(text, month) || month < 0 || month > 12) throw Error(QString::fromUtf8("月份不正确，请重新输入！\r\n按ESC取消。"));
}

QByteArray PictureToJpeg(const QImage& picture, int width, int height) {
    QImage source = picture;
    if (width > 0 || height > 0) {
        // A side given as 0 keeps the picture's own length, so 800x600 with width 400 becomes
        // 400x600.
        int w = width > 0 ? width : picture.width();
        int h = height > 0 ? height : picture.height();
        QImage stretched(w, h, QImage::Format_RGB32);
        stretched.fill(Qt::white);
        QPainter p(&stretched);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRect(0, 0, w, h), picture);
        p.end();
        source = stretched;
    }
    QByteArray jpeg;
    QBuffer buf(&jpeg);
    buf.open(QIODevice::WriteOnly);
    if (!source.save(&buf, "JPEG", 100)) throw Error(QStringLiteral("Cannot make a JPEG image"));
    return jpeg;
}

QImage LoadScaledJpeg(const QString& fileName) { return scaleTo160(readImage(fileName, "JPEG")); }

QImage LoadPictureScaled(const QString& fileName) {
    QImage picture = readImage(fileName, nullptr);
    // The zeros keep the size; the pass through JPEG happens before scaling.
    QByteArray jpeg = PictureToJpeg(picture, 0, 0);
    QImage image;
    if (!image.loadFromData(jpeg, "JPEG")) throw Error(QStringLiteral("Cannot read the JPEG image"));
    return scaleTo160(image);
}

}  // namespace veltrane::core
