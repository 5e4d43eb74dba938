#include "FileSearch/Content/ContentTextBuffers.h"

#include "Base/LazyLibrary.h"
#include "FileSearch/Content/DeflateLibrary.h"

#include <QStringDecoder>

#include <libdeflate.h>

#include <algorithm>
#include <limits>

ContentTextBuffers& ContentTextBuffers::forThisThread()
{
    thread_local ContentTextBuffers buffers;
    return buffers;
}

ContentTextBuffers::~ContentTextBuffers()
{
    if (m_decompressor) libdeflate_free_decompressor(m_decompressor);
}

bool ContentTextBuffers::inflate(const char* data, qsizetype size)
{
    // The whole stream at once, into a buffer large enough for most texts; a text that needs
    // more is inflated again into twice the room.
    if (!m_decompressor && LazyLibrary::available(DeflateLibrary::soname)) m_decompressor = libdeflate_alloc_decompressor();
    if (!m_decompressor || size < 0) return false;
    qsizetype room = std::max({m_utf8.capacity(), qsizetype(65536), 8 * size});
    for (;;) {
        m_utf8.resize(room);
        std::size_t written = 0;
        const libdeflate_result result = libdeflate_deflate_decompress(m_decompressor, data, std::size_t(size), m_utf8.data(),
                                                                       std::size_t(room), &written);
        if (result == LIBDEFLATE_SUCCESS) {
            m_utf8.resize(qsizetype(written));
            return true;
        }
        if (result != LIBDEFLATE_INSUFFICIENT_SPACE || room > std::numeric_limits<qsizetype>::max() / 2) {
            m_utf8.clear();
            return false;
        }
        room *= 2;
    }
}

const QString& ContentTextBuffers::decode()
{
    m_text.resize(m_utf8.size());
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QChar* end = decoder.appendToBuffer(m_text.data(), m_utf8);
    m_text.resize(end - m_text.constData());
    return m_text;
}

void ContentTextBuffers::release()
{
    constexpr qsizetype kept = qsizetype(1) << 20;
    if (m_utf8.capacity() > kept) m_utf8 = QByteArray();
    if (m_text.capacity() > kept) m_text = QString();
}
