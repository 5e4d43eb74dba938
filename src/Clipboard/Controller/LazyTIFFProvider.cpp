#include "Clipboard/Controller/LazyTIFFProvider.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

LazyTIFFProvider::LazyTIFFProvider(QByteArray png) : m_png(std::move(png)) { }

std::optional<QByteArray> LazyTIFFProvider::provideData(const QString& type)
{
    if (type != PasteboardType::tiff) return std::nullopt;
    std::lock_guard guard(m_mutex);
    if (!m_png) return std::nullopt;
    QImage image;
    if (!image.loadFromData(*m_png, "PNG")) return std::nullopt;
    QByteArray tiff;
    QBuffer buffer(&tiff);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "tiff");
    if (!writer.write(image)) return std::nullopt;
    ++m_conversions;
    return tiff;
}

void LazyTIFFProvider::pasteboardFinished()
{
    std::lock_guard guard(m_mutex);
    m_png.reset();
}

bool LazyTIFFProvider::holdsPNG() const
{
    std::lock_guard guard(m_mutex);
    return m_png.has_value();
}

int LazyTIFFProvider::conversions() const
{
    std::lock_guard guard(m_mutex);
    return m_conversions;
}
