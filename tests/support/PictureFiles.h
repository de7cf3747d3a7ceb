// SPDX-License-Identifier: MIT
// Picture files for tests, made at test time: PNG chunks and headers, JPEGs written baseline or
// progressive or claiming another size, pictures told apart by their width, and a folder to hold them.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>

namespace sorvelin::test {

inline quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= static_cast<quint8>(byte);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline QByteArray pngChunk(const char* type, const QByteArray& data)
{
    QByteArray body = QByteArray(type, 4) + data;
    QByteArray chunk(4, '\0');
    qToBigEndian(static_cast<quint32>(data.size()), chunk.data());
    chunk += body;
    QByteArray crc(4, '\0');
    qToBigEndian(crc32(body), crc.data());
    return chunk + crc;
}

inline QByteArray ihdr(quint32 width, quint32 height, char bitDepth, char colourType)
{
    QByteArray data(8, '\0');
    qToBigEndian(width, data.data());
    qToBigEndian(height, data.data() + 4);
    const char rest[] = {bitDepth, colourType, 0, 0, 0}; // no compression, filter or interlace choices
    data += QByteArray(rest, sizeof rest);
    return pngChunk("IHDR", data);
}

inline const QByteArray kPngSignature("\x89PNG\r\n\x1a\n", 8);

// A black 1-bit PNG of the given size: a few kilobytes that decode to a whole picture.
inline QByteArray blackBitmapPng(quint32 width, quint32 height)
{
    const QByteArray rows(static_cast<qsizetype>(height) * (1 + (width + 7) / 8), '\0');
    const QByteArray zlib = qCompress(rows, 9).mid(4); // qCompress puts the length in front
    return kPngSignature + ihdr(width, height, 1, 0) + pngChunk("IDAT", zlib) + pngChunk("IEND", {});
}

inline QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A JPEG written progressive (or baseline), as a camera or an image editor's "web" setting writes one.
inline QByteArray jpeg(const QImage& image, bool progressive)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes;
}

// The same JPEG with its frame header claiming another size: cheap to make, and the size is all the
// header check reads.
inline QByteArray claimingSize(QByteArray jpegBytes, quint16 width, quint16 height)
{
    for (qsizetype i = 2; i + 9 < jpegBytes.size(); ++i) {
        const auto marker = static_cast<uchar>(jpegBytes[i + 1]);
        if (static_cast<uchar>(jpegBytes[i]) == 0xFF && (marker == 0xC0 || marker == 0xC2)) {
            jpegBytes[i + 5] = static_cast<char>(height >> 8);
            jpegBytes[i + 6] = static_cast<char>(height & 0xFF);
            jpegBytes[i + 7] = static_cast<char>(width >> 8);
            jpegBytes[i + 8] = static_cast<char>(width & 0xFF);
            return jpegBytes;
        }
    }
    return {};
}

// Pictures tell themselves apart by their width.
inline QImage picture(int width, int height = 20)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (x + 3 * y) % 256));
    }
    return image;
}

class PictureFolder {
public:
    PictureFolder() { EXPECT_TRUE(dir_.isValid()); }
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }

    void write(const QString& name, const QByteArray& bytes) const
    {
        QFile f(file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    void png(const QString& name, int width = 30) const { write(name, encoded(picture(width), "PNG")); }
    void remove(const QString& name) const { ASSERT_TRUE(QFile::remove(file(name))); }

private:
    QTemporaryDir dir_;
};

// A product's photograph as a shop would keep it: a bottle on white, its body in `colour` with a label
// reading `label`; drawn, so no picture comes from elsewhere.
inline QImage productDrawing(QSize size, const QColor& colour, const QString& label)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = size.width();
    const double h = size.height();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(210, 210, 210));
    painter.drawEllipse(QRectF(w * 0.2, h * 0.88, w * 0.6, h * 0.06)); // its shadow
    painter.setBrush(colour.darker(140));
    painter.drawRoundedRect(QRectF(w * 0.4, h * 0.06, w * 0.2, h * 0.08), w * 0.02, w * 0.02); // the cap
    QPainterPath body;
    body.moveTo(w * 0.42, h * 0.14);
    body.lineTo(w * 0.58, h * 0.14);
    body.cubicTo(w * 0.58, h * 0.26, w * 0.74, h * 0.28, w * 0.74, h * 0.40);
    body.lineTo(w * 0.74, h * 0.86);
    body.quadTo(w * 0.74, h * 0.91, w * 0.69, h * 0.91);
    body.lineTo(w * 0.31, h * 0.91);
    body.quadTo(w * 0.26, h * 0.91, w * 0.26, h * 0.86);
    body.lineTo(w * 0.26, h * 0.40);
    body.cubicTo(w * 0.26, h * 0.28, w * 0.42, h * 0.26, w * 0.42, h * 0.14);
    painter.setBrush(colour);
    painter.drawPath(body);
    const QRectF band(w * 0.26, h * 0.50, w * 0.48, h * 0.24);
    painter.setBrush(QColor(255, 250, 235));
    painter.drawRect(band);
    painter.setPen(colour.darker(160));
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(std::max(8, int(h * 0.09)));
    painter.setFont(font);
    painter.drawText(band, Qt::AlignCenter, label);
    painter.end();
    return image;
}

} // namespace sorvelin::test
