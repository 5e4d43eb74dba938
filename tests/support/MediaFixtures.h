#pragma once

// Small media files made by the tests: a WAVE tone and a Motion-JPEG AVI clip.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QtEndian>

#include <cmath>

namespace media_fixtures {

inline void appendLE32(QByteArray& out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}
inline void appendLE16(QByteArray& out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

// One second of a 440 Hz tone: 16-bit mono PCM at 8 kHz in a WAVE file.
inline QByteArray toneWav()
{
    const int rate = 8000;
    QByteArray samples;
    for (int i = 0; i < rate; ++i) appendLE16(samples, quint16(qint16(8000 * std::sin(2 * M_PI * 440 * i / rate))));
    QByteArray out = "RIFF";
    appendLE32(out, quint32(36 + samples.size()));
    out += "WAVEfmt ";
    appendLE32(out, 16);
    appendLE16(out, 1);
    appendLE16(out, 1);
    appendLE32(out, rate);
    appendLE32(out, rate * 2);
    appendLE16(out, 2);
    appendLE16(out, 16);
    out += "data";
    appendLE32(out, quint32(samples.size()));
    return out + samples;
}

inline QByteArray chunk(const char* id, const QByteArray& body)
{
    QByteArray out(id, 4);
    appendLE32(out, quint32(body.size()));
    out += body;
    if (body.size() % 2) out += '\0';
    return out;
}

// Two seconds of video: 20 Motion-JPEG frames of 64 × 48 at 10 frames a second in an AVI file,
// green for the first half, blue for the second.
inline QByteArray greenBlueAvi()
{
    const int width = 64, height = 48, frames = 20, fps = 10;
    QList<QByteArray> jpegs;
    for (int i = 0; i < frames; ++i) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(i < frames / 2 ? Qt::green : Qt::blue);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 90);
        jpegs << bytes;
    }
    QByteArray avih;
    for (quint32 v :
         {quint32(1000000 / fps), 0u, 0u, 0x10u, quint32(frames), 0u, 1u, 0u, quint32(width), quint32(height), 0u, 0u, 0u, 0u})
        appendLE32(avih, v);
    QByteArray strh = "vidsMJPG";
    for (quint32 v : {0u, 0u, 0u, 1u, quint32(fps), 0u, quint32(frames), 0u, 0xffffffffu, 0u}) appendLE32(strh, v);
    for (quint16 v : {quint16(0), quint16(0), quint16(width), quint16(height)}) appendLE16(strh, v);
    QByteArray strf;
    appendLE32(strf, 40);
    appendLE32(strf, width);
    appendLE32(strf, height);
    appendLE16(strf, 1);
    appendLE16(strf, 24);
    strf += "MJPG";
    for (quint32 v : {quint32(width * height * 3), 0u, 0u, 0u, 0u}) appendLE32(strf, v);
    const QByteArray strl = chunk("LIST", "strl" + chunk("strh", strh) + chunk("strf", strf));
    const QByteArray hdrl = chunk("LIST", "hdrl" + chunk("avih", avih) + strl);
    QByteArray movi = "movi", index;
    for (const QByteArray& jpeg : jpegs) {
        appendLE32(index, 0x63643030);  // "00dc"
        appendLE32(index, 0x10);
        appendLE32(index, quint32(movi.size()));
        appendLE32(index, quint32(jpeg.size()));
        movi += chunk("00dc", jpeg);
    }
    QByteArray body = "AVI " + hdrl + chunk("LIST", movi) + chunk("idx1", index);
    QByteArray out = "RIFF";
    appendLE32(out, quint32(body.size()));
    return out + body;
}

}  // namespace media_fixtures
