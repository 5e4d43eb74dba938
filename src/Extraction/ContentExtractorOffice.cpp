// The text of Word, PowerPoint and Excel documents: their XML parts, read out of the archive.
#include "Extraction/ContentExtractor.h"

#include "Extraction/ZipReader.h"
#include "Shared/Text.h"

#include <QXmlStreamReader>

#include <algorithm>

namespace {

// Parts of a presentation or workbook are read until this many XML bytes have been read.
constexpr qint64 maxOfficeXMLBytes = 268'435'456;

qsizetype utf8Length(QStringView s)
{
    qsizetype bytes = 0;
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        bytes += u < 0x80 ? 1 : u < 0x800 ? 2 : QChar::isSurrogate(u) ? 2 : 3;
    }
    return bytes;
}

QSet<QString> nameSet(std::initializer_list<const char*> names)
{
    QSet<QString> set;
    for (const char* name : names) set.insert(QString::fromLatin1(name));
    return set;
}

ContentExtractor::XMLTextCollector collector(std::initializer_list<const char*> text, std::initializer_list<const char*> breaks,
                                             std::initializer_list<const char*> tabs, std::initializer_list<const char*> skip)
{
    ContentExtractor::XMLTextCollector c;
    c.text = nameSet(text);
    c.breaks = nameSet(breaks);
    c.tabs = nameSet(tabs);
    c.skip = nameSet(skip);
    return c;
}

QString collectedText(const QByteArray& xml, std::initializer_list<const char*> text, std::initializer_list<const char*> breaks,
                      std::initializer_list<const char*> tabs, std::initializer_list<const char*> skip)
{
    return collector(text, breaks, tabs, skip).collect(xml);
}

}  // namespace

void ContentExtractor::XMLTextCollector::startElement(QStringView name)
{
    const QString key = name.toString();
    if (skip.contains(key)) ++skipping;
    if (text.contains(key)) ++inText;
    if (tabs.contains(key)) {
        output.append(QLatin1Char(' '));
        ++m_outputBytes;
    }
}

void ContentExtractor::XMLTextCollector::endElement(QStringView name)
{
    const QString key = name.toString();
    if (skip.contains(key)) --skipping;
    if (text.contains(key)) --inText;
    if (breaks.contains(key) && !output.isEmpty() && !output.endsWith(QLatin1Char('\n'))) {
        output.append(QLatin1Char('\n'));
        ++m_outputBytes;
    }
}

bool ContentExtractor::XMLTextCollector::characters(QStringView data)
{
    if (inText >= 1 && skipping == 0) {
        output.append(data);
        m_outputBytes += utf8Length(data);
    }
    return m_outputBytes <= maxTextBytes;
}

QString ContentExtractor::XMLTextCollector::collect(const QByteArray& xml)
{
    // Qt's reader never fetches external entities and keeps its limit on entity expansion, so a
    // part that nests entities ends in an error with what was collected before it.
    QXmlStreamReader reader(xml);
    reader.setNamespaceProcessing(false);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: startElement(reader.qualifiedName()); break;
        case QXmlStreamReader::EndElement: endElement(reader.qualifiedName()); break;
        case QXmlStreamReader::Characters:
            if (!characters(reader.text())) return output;
            break;
        default: break;
        }
    }
    return output;
}

std::optional<QString> ContentExtractor::docxText(const ZipReader& archive)
{
    const std::optional<QByteArray> xml = archive.read(QStringLiteral("word/document.xml"));
    if (!xml) return std::nullopt;
    const QString text = collectedText(*xml, {"w:t"}, {"w:p"}, {"w:tab"}, {});
    if (text.isEmpty()) return std::nullopt;
    return text;
}

QStringList ContentExtractor::pages(const ZipReader& archive, const QString& prefix)
{
    QStringList names;
    for (const ZipReader::Entry& entry : archive.entries())
        if (entry.name.startsWith(prefix) && entry.name.endsWith(QLatin1String(".xml"))) names.append(entry.name);
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& a, const QString& b) { return Text::localizedStandardCompare(a, b) < 0; });
    return names;
}

std::optional<QString> ContentExtractor::pptxText(const ZipReader& archive)
{
    const QStringList parts = pages(archive, QStringLiteral("ppt/slides/slide"))
                              + pages(archive, QStringLiteral("ppt/notesSlides/notesSlide"));
    QStringList texts;
    qint64 xmlBytes = 0;
    qsizetype textBytes = 0;
    for (const QString& part : parts) {
        if (xmlBytes >= maxOfficeXMLBytes || textBytes >= maxTextBytes) break;
        const std::optional<QByteArray> xml = archive.read(part);
        if (!xml) continue;
        xmlBytes += xml->size();
        const QString text = collectedText(*xml, {"a:t"}, {"a:p"}, {}, {});
        if (text.isEmpty()) continue;
        texts.append(text);
        textBytes += utf8Length(text);
    }
    if (texts.isEmpty()) return std::nullopt;
    return texts.join(QLatin1Char('\n'));
}

std::optional<QString> ContentExtractor::xlsxText(const ZipReader& archive)
{
    QStringList texts;
    qsizetype sharedBytes = 0;
    if (const std::optional<QByteArray> shared = archive.read(QStringLiteral("xl/sharedStrings.xml"))) {
        const QString text = collectedText(*shared, {"t"}, {"si"}, {}, {"rPh"});
        if (!text.isEmpty()) {
            sharedBytes = utf8Length(text);
            if (sharedBytes > maxTextBytes - 1) return text;
            texts.append(text);
        }
    }
    const qsizetype budget = maxTextBytes - sharedBytes;
    qint64 xmlBytes = 0;
    qsizetype sheetBytes = 0;
    for (const ZipReader::Entry& entry : archive.entries()) {
        if (!entry.name.startsWith(QLatin1String("xl/worksheets/sheet")) || !entry.name.endsWith(QLatin1String(".xml"))) continue;
        if (xmlBytes >= maxOfficeXMLBytes || sheetBytes >= budget) break;
        const std::optional<QByteArray> xml = archive.read(entry.name);
        if (!xml) continue;
        xmlBytes += xml->size();
        if (!xml->contains("inlineStr")) continue;
        const QString text = collectedText(*xml, {"t"}, {"c"}, {}, {"rPh"});
        if (text.isEmpty()) continue;
        texts.append(text);
        sheetBytes += utf8Length(text);
    }
    if (texts.isEmpty()) return std::nullopt;
    return texts.join(QLatin1Char('\n'));
}
