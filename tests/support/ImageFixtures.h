#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageIOHandler>
#include <QImageWriter>
#include <QPainter>

// Small image files made in memory for the image tests.
namespace image_fixtures {

// `image` in `format`, with `turn` stored as its orientation where the format can hold one.
inline QByteArray encode(const QImage& image, const char* format,
                         QImageIOHandler::Transformations turn = QImageIOHandler::TransformationNone)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setTransformation(turn);
    return writer.write(image) ? bytes : QByteArray();
}

// Left half red, right half blue: which way the image stands shows in its pixels.
inline QImage halves(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QPainter painter(&image);
    painter.fillRect(width / 2, 0, width - width / 2, height, QColor(0, 0, 255));
    return image;
}

// A JPEG of `image` with an EXIF segment stating `orientation` (1–8) right after the start marker.
inline QByteArray jpegWithOrientation(const QImage& image, int orientation)
{
    const QByteArray jpeg = encode(image, "jpeg");
    QByteArray exif = QByteArray::fromHex("ffe10022") + QByteArray("Exif\0\0", 6);
    exif += QByteArray::fromHex("4d4d002a00000008"
                                "0001"
                                "011200030000000100")
            + char(orientation);
    exif += QByteArray::fromHex("0000"
                                "00000000");
    return jpeg.left(2) + exif + jpeg.mid(2);
}

// A 1 × 1 GIF with `frames` frames.
inline QByteArray gif(int frames)
{
    QByteArray data = QByteArray::fromHex("47494638396101000100800000000000ffffff");
    for (int i = 0; i < frames; ++i) data += QByteArray::fromHex("21f904000a0000002c0000000001000100000202440100");
    return data + ';';
}

// A one-bit PNG of 30000 × 30000 pixels: about 110 kB that would decode to gigabytes. Made once
// per test process (encoding it takes a while).
inline QByteArray pixelBomb()
{
    static const QByteArray bomb = [] {
        QImage image(30000, 30000, QImage::Format_Mono);
        image.fill(0);
        return encode(image, "png");
    }();
    return bomb;
}

// A PNG that is only a header declaring `width` × `height` pixels (RGBA), with valid checksums and
// no pixel data: a reader that trusts the header allocates the whole bitmap before it finds out.
inline QByteArray pngHeaderClaiming(quint32 width, quint32 height)
{
    const auto crc32 = [](const QByteArray& bytes) {
        quint32 crc = 0xffffffffu;
        for (const char byte : bytes) {
            crc ^= quint8(byte);
            for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    };
    const auto be32 = [](quint32 value) {
        QByteArray out(4, '\0');
        for (int i = 0; i < 4; ++i) out[i] = char((value >> (24 - 8 * i)) & 0xff);
        return out;
    };
    const QByteArray ihdr = QByteArray("IHDR") + be32(width) + be32(height) + QByteArray::fromHex("0806000000");
    const QByteArray iend("IEND");
    return QByteArray::fromHex("89504e470d0a1a0a") + be32(13) + ihdr + be32(crc32(ihdr)) + be32(0) + iend + be32(crc32(iend));
}

}  // namespace image_fixtures
