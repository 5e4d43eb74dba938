#include "FileSearch/Content/ContentTextBuffers.h"

#include <QStringDecoder>

#include <algorithm>

ContentTextBuffers& ContentTextBuffers::forThisThread()
{
    thread_local ContentTextBuffers buffers;
    return buffers;
}

ContentTextBuffers::~ContentTextBuffers()
{
    if (m_inflating) inflateEnd(&m_stream);
}

bool ContentTextBuffers::inflate(const char* data, qsizetype size)
{
    if (!m_inflating) {
        if (inflateInit2(&m_stream, -15) != Z_OK) return false;
        m_inflating = true;
    } else if (inflateReset(&m_stream) != Z_OK) {
        return false;
    }
    m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    m_stream.avail_in = uInt(size);
    m_utf8.resize(std::max<qsizetype>(m_utf8.capacity(), 65536));
    qsizetype written = 0;
    int result = Z_OK;
    for (;;) {
        if (written == m_utf8.size()) m_utf8.resize(m_utf8.size() * 2);
        m_stream.next_out = reinterpret_cast<Bytef*>(m_utf8.data() + written);
        m_stream.avail_out = uInt(m_utf8.size() - written);
        result = ::inflate(&m_stream, Z_NO_FLUSH);
        written = m_utf8.size() - qsizetype(m_stream.avail_out);
        if (result != Z_OK) break;
        // Input used up without the end of the stream: a truncated stream.
        if (m_stream.avail_in == 0 && m_stream.avail_out != 0) {
            result = Z_DATA_ERROR;
            break;
        }
    }
    m_utf8.resize(written);
    return result == Z_STREAM_END;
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
