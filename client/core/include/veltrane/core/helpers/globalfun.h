#pragma once
// Field checks of the document windows and the pictures of staff records.

#include <QByteArray>
#include <QImage>
#include <QString>

namespace veltrane::core {

// Raise Error("年份输入不正确，请重新输入！\r\n按ESC取消。") when the year text is longer than 4
// characters, is no integer, or lies outside 1900..9999 (an empty text counts as 0).
void CheckYearField(const QString& text);
// Raise Error("月份不正确，请重新输入！\r\n按ESC取消。") when the month text is no integer or lies
// outside 0..12 (an empty text counts as 0).
void CheckMonthField(const QString& text);

// A JPEG image (quality 100) of the picture, stretched to width x height when either is above 0
// (a value of 0 or below keeps the picture's own width or height).
QByteArray PictureToJpeg(const QImage& picture, int width, int height);
// Loads a JPEG file and scales it to at most 160 pixels wide (height in proportion, cut to an
// integer); a narrower picture keeps its size. Raises Error when the file cannot be read.
QImage LoadScaledJpeg(const QString& fileName);
// Loads any picture file Qt reads, turns it into a JPEG image at its own size (quality 100) and
// scales that as LoadScaledJpeg does. Raises Error when the file cannot be read.
QImage LoadPictureScaled(const QString& fileName);

}  // namespace veltrane::core
