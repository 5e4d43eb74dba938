#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>

// What the network session and its transfer process say to each other over their pipes: frames of
// one type byte, a 32-bit big-endian length and that many bytes.
//
// The request (session → process): 'U' the address (encoded), 'M' the method, 'H' a header, 'B'
// the body, 'C' a CA certificate in PEM to trust besides the system's, then 'G'.
// The answer (process → session), one hop: 'S' the status (4 bytes) once the response's head has
// arrived, then 'H' each header, 'D' body bytes as they arrive, and 'E' the end: Qt's network
// error (4 bytes) and its text. A transfer that fails before any response sends 'E' alone.
// A header frame holds a 16-bit big-endian name length, the name, then the value.
namespace TransferFrames {

inline constexpr char url = 'U';
inline constexpr char method = 'M';
inline constexpr char header = 'H';
inline constexpr char body = 'B';
inline constexpr char caCertificate = 'C';
inline constexpr char go = 'G';
inline constexpr char status = 'S';
inline constexpr char data = 'D';
inline constexpr char end = 'E';

inline constexpr int frameHead = 5;

struct Frame {
    char type = 0;
    QByteArray payload;
};

QByteArray encode(char type, const QByteArray& payload);
QByteArray encodeHeader(const QByteArray& name, const QByteArray& value);
QByteArray encodeNumber(std::int32_t number);

// A header frame's name and value; none when malformed.
std::optional<std::pair<QByteArray, QByteArray>> decodeHeader(const QByteArray& payload);

// Splits a byte stream into frames. A frame whose payload is longer than the limit, or a type
// not in `types`, makes the stream malformed for good.
class Reader {
public:
    Reader(QByteArray types, qsizetype payloadLimit) : m_types(std::move(types)), m_limit(payloadLimit) { }

    void append(const char* bytes, qsizetype size) { m_buffer.append(bytes, size); }
    // The next whole frame; none when more bytes are needed or the stream is malformed.
    std::optional<Frame> next();
    bool malformed() const { return m_malformed; }
    // Bytes received but not yet taken as a frame.
    qsizetype pending() const { return m_buffer.size() - m_offset; }

private:
    QByteArray m_types;
    qsizetype m_limit;
    QByteArray m_buffer;
    qsizetype m_offset = 0;
    bool m_malformed = false;
};

// One hop's answer, assembled from the process's frames in their order.
class Answer {
public:
    // What a frame changed.
    enum class Step { more, head, header, data, end, malformed };

    // Takes one frame: 'S' first (or 'E' alone), then headers, body bytes and the end.
    Step take(const Frame& frame);

    int status() const { return m_status; }
    const QList<std::pair<QByteArray, QByteArray>>& headers() const { return m_headers; }
    // The bytes of the last data frame.
    const QByteArray& lastData() const { return m_lastData; }
    int networkError() const { return m_networkError; }
    const QString& errorText() const { return m_errorText; }
    // The announced body length, from the last Content-Length header seen (Qt's reading: a
    // decimal number).
    std::optional<std::int64_t> announcedLength() const;

    // Bounds on what an answer may hold.
    static constexpr qsizetype framePayloadLimit = 1 << 20;
    static constexpr int headerCountLimit = 512;
    static constexpr qsizetype errorTextLimit = 4096;

private:
    enum class State { start, headers, ended };
    State m_state = State::start;
    int m_status = 0;
    QList<std::pair<QByteArray, QByteArray>> m_headers;
    QByteArray m_lastData;
    int m_networkError = 0;
    QString m_errorText;
};

// The frame types of each direction.
inline const QByteArray requestTypes = QByteArrayLiteral("UMHBCG");
inline const QByteArray answerTypes = QByteArrayLiteral("SHDE");

}  // namespace TransferFrames
