#pragma once

#include <QByteArray>
#include <QString>

struct libdeflate_decompressor;

// A document's stored text, inflated from its raw deflate stream and decoded from UTF-8 into
// buffers that are kept from one document to the next: a search reads documents one after
// another, and allocating and freeing a whole document for each makes the allocator give memory
// back to the system and take it again.
class ContentTextBuffers {
public:
    // The buffers of the calling thread.
    static ContentTextBuffers& forThisThread();

    ContentTextBuffers() = default;
    ContentTextBuffers(const ContentTextBuffers&) = delete;
    ContentTextBuffers& operator=(const ContentTextBuffers&) = delete;
    ~ContentTextBuffers();

    // Inflates a raw deflate stream into the UTF-8 buffer: false for a damaged or truncated stream.
    bool inflate(const char* data, qsizetype size);
    // The inflated text as QString::fromUtf8 decodes it (invalid sequences become U+FFFD); valid
    // until the next inflate.
    const QString& decode();
    // Gives a very long document's buffers back.
    void release();

private:
    libdeflate_decompressor* m_decompressor = nullptr;
    QByteArray m_utf8;
    QString m_text;
};
