#include "Updates/TransferFrames.h"

namespace {

std::uint32_t readBigEndian32(const char* bytes)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | std::uint32_t(b[3]);
}

std::optional<std::int32_t> decodeNumber(const QByteArray& payload, std::int32_t low, std::int32_t high)
{
    if (payload.size() < 4) return std::nullopt;
    const auto value = std::int32_t(readBigEndian32(payload.constData()));
    if (value < low || value > high) return std::nullopt;
    return value;
}

// Header names are HTTP tokens; values hold no line break or NUL.
bool isHeaderName(const QByteArray& name)
{
    if (name.isEmpty()) return false;
    for (const char c : name)
        if (c <= ' ' || c >= 127 || c == ':') return false;
    return true;
}

bool isHeaderValue(const QByteArray& value)
{
    for (const char c : value)
        if (c == '\r' || c == '\n' || c == '\0') return false;
    return true;
}

}  // namespace

QByteArray TransferFrames::encodeNumber(std::int32_t number)
{
    const auto n = std::uint32_t(number);
    const char bytes[4] = {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    return QByteArray(bytes, 4);
}

QByteArray TransferFrames::encode(char type, const QByteArray& payload)
{
    QByteArray frame;
    frame.reserve(frameHead + payload.size());
    frame.append(type);
    frame.append(encodeNumber(std::int32_t(payload.size())));
    frame.append(payload);
    return frame;
}

QByteArray TransferFrames::encodeHeader(const QByteArray& name, const QByteArray& value)
{
    const auto length = std::uint16_t(name.size());
    QByteArray payload;
    payload.append(char(length >> 8));
    payload.append(char(length & 0xff));
    payload.append(name);
    payload.append(value);
    return encode(header, payload);
}

std::optional<std::pair<QByteArray, QByteArray>> TransferFrames::decodeHeader(const QByteArray& payload)
{
    if (payload.size() < 2) return std::nullopt;
    const auto* b = reinterpret_cast<const unsigned char*>(payload.constData());
    const qsizetype nameLength = (qsizetype(b[0]) << 8) | qsizetype(b[1]);
    if (nameLength > payload.size() - 2) return std::nullopt;
    QByteArray name = payload.mid(2, nameLength);
    QByteArray value = payload.mid(2 + nameLength);
    if (!isHeaderName(name) || !isHeaderValue(value)) return std::nullopt;
    return std::pair{std::move(name), std::move(value)};
}

std::optional<TransferFrames::Frame> TransferFrames::Reader::next()
{
    if (m_malformed || pending() < frameHead) return std::nullopt;
    const char* head = m_buffer.constData() + m_offset;
    const char type = head[0];
    const std::uint32_t length = readBigEndian32(head + 1);
    if (!m_types.contains(type) || length > std::uint32_t(m_limit)) {
        m_malformed = true;
        m_buffer.clear();
        m_offset = 0;
        return std::nullopt;
    }
    if (pending() < frameHead + qsizetype(length)) return std::nullopt;
    Frame frame{type, m_buffer.mid(m_offset + frameHead, qsizetype(length))};
    m_offset += frameHead + qsizetype(length);
    // The taken bytes go once they are more than what is left, so that a long stream is copied
    // a bounded number of times.
    if (m_offset > m_buffer.size() / 2) {
        m_buffer.remove(0, m_offset);
        m_offset = 0;
    }
    return frame;
}

TransferFrames::Answer::Step TransferFrames::Answer::take(const Frame& frame)
{
    const auto malformed = [this] {
        m_state = State::ended;
        return Step::malformed;
    };
    switch (m_state) {
    case State::ended: return malformed();
    case State::start:
    case State::headers: break;
    }
    switch (frame.type) {
    case TransferFrames::status: {
        if (m_state != State::start || frame.payload.size() != 4) return malformed();
        const auto value = decodeNumber(frame.payload, 100, 999);
        if (!value) return malformed();
        m_status = *value;
        m_state = State::headers;
        return Step::head;
    }
    case TransferFrames::header: {
        if (m_state != State::headers || m_headers.size() >= headerCountLimit) return malformed();
        auto pair = decodeHeader(frame.payload);
        if (!pair) return malformed();
        m_headers.append(std::move(*pair));
        return Step::header;
    }
    case TransferFrames::data:
        if (m_state != State::headers) return malformed();
        m_lastData = frame.payload;
        return Step::data;
    case TransferFrames::end: {
        const auto error = decodeNumber(frame.payload, 0, 1000);
        const QByteArray text = frame.payload.mid(4);
        if (!error || text.size() > errorTextLimit) return malformed();
        m_networkError = *error;
        m_errorText = QString::fromUtf8(text);
        m_state = State::ended;
        return Step::end;
    }
    default: return malformed();
    }
}

std::optional<std::int64_t> TransferFrames::Answer::announcedLength() const
{
    std::optional<std::int64_t> length;
    for (const auto& [name, value] : m_headers) {
        if (name.compare("Content-Length", Qt::CaseInsensitive) != 0) continue;
        bool ok = false;
        const qlonglong parsed = value.trimmed().toLongLong(&ok);
        length = ok && parsed >= 0 ? std::optional<std::int64_t>(parsed) : std::nullopt;
    }
    return length;
}
