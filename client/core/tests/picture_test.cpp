/*
 * Loads and converts pictures, checking the size that comes out and, for the scaled ones, the
 * colour too.
 */
#include "veltrane/core/helpers/globalfun.h"

#include "veltrane/core/helpers/errors.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace veltrane::core;

// Width is capped at 160 and the height follows in proportion, with the fraction cut off: 333 *
// 160 / 500 = 106.56 gives 106, and 100 * 160 / 161 = 99.4 gives 99. Height has no limit, so 100 x
// 400 stays as it is, and narrower pictures are not enlarged.
TEST(Pictures, ScaledToAtMost160PixelsWide) {
    QTemporaryDir dir;
    struct {
        int w, h;
        const char* format;
        int wantW, wantH;
    } cases[] = {{320, 240, "JPEG", 160, 120},
                 {100, 400, "JPEG", 100, 400},
                 {160, 90, "JPEG", 160, 90},
                 {500, 333, "PNG", 160, 106},
                 {161, 100, "BMP", 160, 99}};
    for (const auto& c : cases) {
        QImage img(c.w, c.h, QImage::Format_RGB32);
        img.fill(Qt::red);
        QString path = dir.filePath(QStringLiteral("p%1x%2.%3").arg(c.w).arg(c.h).arg(QString(c.format).toLower()));
        ASSERT_TRUE(img.save(path, c.format));
        QImage out = std::string(c.format) == "JPEG" ? LoadScaledJpeg(path) : LoadPictureScaled(path);
        EXPECT_EQ(out.size(), QSize(c.wantW, c.wantH)) << c.w << "x" << c.h;
        EXPECT_GT(qRed(out.pixel(out.width() / 2, out.height() / 2)), 200);  // every picture goes through JPEG: near red only
    }
    EXPECT_THROW(LoadScaledJpeg(dir.filePath("missing.jpg")), Error);
    EXPECT_THROW(LoadPictureScaled(dir.filePath("missing.png")), Error);
}

TEST(Pictures, PictureToJpegStretches) {
    QImage img(40, 20, QImage::Format_RGB32);
    img.fill(Qt::blue);
    // Each side is taken on its own, without keeping the proportions. Zero or a negative number
    // keeps the source's side, so -1 and 30 turn 40 x 20 into 40 x 30.
    struct {
        int w, h;
        QSize want;
    } cases[] = {{0, 0, {40, 20}}, {80, 0, {80, 20}}, {0, 10, {40, 10}}, {-1, 30, {40, 30}}};
    for (const auto& c : cases) {
        QImage back;
        ASSERT_TRUE(back.loadFromData(PictureToJpeg(img, c.w, c.h), "JPEG"));
        EXPECT_EQ(back.size(), c.want);
    }
}
