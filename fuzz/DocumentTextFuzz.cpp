// Document text: any bytes read as an archive, as text, as a web page, as JSON and as an Office XML
// part finish without a crash, and every text stays within the cap.
#include "Extraction/ContentExtractor.h"
#include "Extraction/ZipReader.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));

    if (const std::optional<ZipReader> archive = ZipReader::open(bytes)) {
        for (const ZipReader::Entry& entry : archive->entries()) {
            const std::optional<QByteArray> member = archive->read(entry);
            if (member && member->size() != entry.size) std::abort();
        }
    }

    for (const bool truncated : {false, true}) {
        if (const std::optional<QString> text = ContentExtractor::decodeText(bytes, truncated)) {
            ContentExtractor::htmlText(*text);
            ContentExtractor::unescapeJSON(*text);
        }
    }

    ContentExtractor::XMLTextCollector collector;
    collector.text = {QStringLiteral("w:t"), QStringLiteral("t")};
    collector.breaks = {QStringLiteral("w:p"), QStringLiteral("si")};
    collector.tabs = {QStringLiteral("w:tab")};
    collector.skip = {QStringLiteral("rPh")};
    const QString collected = collector.collect(bytes);
    // The collector stops at the first piece of character data that passes the cap.
    if (collected.toUtf8().size() > ContentExtractor::maxTextBytes + qsizetype(size)) std::abort();
    return 0;
}
