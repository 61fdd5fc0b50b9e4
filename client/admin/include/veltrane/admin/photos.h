#pragma once
// Pictures of the staff and document windows: a chosen file becomes the bitmap stored in a
// picture field. Files above 1,048,576 bytes are refused; the file is decoded by its content,
// whatever its extension says, so a PNG or BMP named ".jpg" converts and a file that is no
// picture is refused with a message. Staff photos are scaled to at most 160 pixels wide (height
// in proportion, cut); document pictures keep their size.

#include <QByteArray>
#include <QImage>
#include <QString>

class QWidget;

namespace veltrane::admin {

inline constexpr qint64 kMaxPictureFileBytes = 1048576;
inline const QString kPictureTooLarge = QStringLiteral("文件不要超过1M,请先进行裁剪或压缩！");
inline const QString kNotAPicture = QStringLiteral("所选文件不是可以识别的图片，请选择BMP、JPG或PNG图片！");
// "加入照片": the file chosen in the open dialog (BMP, JPG, png or any file); empty when cancelled.
QString ChoosePictureFile(QWidget* owner);

enum class PictureUse { StaffPhoto, Document };

struct PictureLoad {
    QByteArray bitmap;  // the BMP bytes to store; empty when refused
    QString error;      // the message for the user when refused
    QSize size;
};

PictureLoad LoadPictureFile(const QString& fileName, PictureUse use);
// The stored picture as an image (BMP, or whatever Qt reads from the bytes).
QImage PictureOfField(const QByteArray& stored);

// "查看全图": writes the stored picture into the temporary folder under `fileName` and returns
// the path (empty when nothing is stored or the file cannot be written).
QString WritePictureForView(const QByteArray& stored, const QString& fileName);

}  // namespace veltrane::admin
