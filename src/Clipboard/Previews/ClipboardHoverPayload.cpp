#include "Clipboard/Previews/ClipboardHoverPayload.h"

#include "Shared/FileHead.h"
#include "Shared/Text.h"

#include <QFileInfo>
#include <QStringDecoder>

const QSet<QString>& ClipboardHoverPayload::snippetExtensions()
{
    static const QSet<QString> extensions = [] {
        QSet<QString> set;
        for (const char* ext :
             {"txt", "md", "markdown", "json", "yaml", "yml",  "toml", "xml",  "csv", "log",  "ini", "conf",     "swift",
              "py",  "js", "ts",       "tsx",  "jsx",  "c",    "cc",   "cpp",  "h",   "hpp",  "rs",  "go",       "java",
              "kt",  "rb", "php",      "sh",   "zsh",  "bash", "sql",  "html", "css", "scss", "env", "gitignore"})
            set.insert(QString::fromLatin1(ext));
        return set;
    }();
    return extensions;
}

std::optional<QString> ClipboardHoverPayload::readTextFileSnippet(const ClipboardItem& item)
{
    if (item.kind != ClipboardItem::Kind::files || item.isPendingRemoteFiles()) return std::nullopt;
    if (!item.fileURLs || item.fileURLs->size() != 1) return std::nullopt;
    const QUrl& url = item.fileURLs->front();
    if (!url.isLocalFile()) return std::nullopt;
    const QString path = url.toLocalFile();
    if (path.isEmpty() || path.endsWith(QLatin1Char('/'))) return std::nullopt;
    if (!snippetExtensions().contains(QFileInfo(path).suffix().toLower())) return std::nullopt;

    // The hover card reads on the main thread: a FIFO or a device (or a link to one) must not block
    // it, and the size checked must be that of the file that is read.
    const std::optional<QByteArray> bytes = FileHead::read(path, snippetByteLimit, 1, snippetFileSizeLimit);
    if (!bytes || bytes->isEmpty()) return std::nullopt;

    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(*bytes);
    if (decoder.hasError() || text.isEmpty()) return std::nullopt;
    return text;
}

namespace {

bool isHoverLineBreak(const QString& grapheme)
{
    if (grapheme.isEmpty()) return false;
    const char32_t first = grapheme.at(0).isHighSurrogate() && grapheme.size() > 1
                               ? QChar::surrogateToUcs4(grapheme.at(0), grapheme.at(1))
                               : grapheme.at(0).unicode();
    return (first >= 0x0A && first <= 0x0D) || first == 0x85 || first == 0x2028 || first == 0x2029;
}

}  // namespace

Size ClipboardHoverPayload::preferredSize() const
{
    if (item.masked.value_or(false)) return {240, 96};
    switch (item.kind) {
    case ClipboardItem::Kind::files: {
        if (fileTextSnippet && !fileTextSnippet->isEmpty()) return {340, 260};
        qsizetype n = 0;
        if (item.fileURLs && !item.fileURLs->isEmpty())
            n = item.fileURLs->size();
        else if (item.remoteFiles)
            n = item.remoteFiles->topLevelNames().size();
        if (n < 3) return {300, 76};
        return {300, double(36 + 20 * std::min<qsizetype>(n, 8))};
    }
    case ClipboardItem::Kind::image: {
        const double w = item.imageWidth ? double(std::max<std::int64_t>(*item.imageWidth, 1)) : 280;
        const double h = item.imageHeight ? double(std::max<std::int64_t>(*item.imageHeight, 1)) : 200;
        const double scale = std::min({1.0, 260 / h, 340 / w});
        return {std::max(220.0, w * scale + 24), std::max(130.0, h * scale + 36)};
    }
    case ClipboardItem::Kind::text: break;
    }
    const QString text = item.text.value_or(QString());
    if (ClipboardColorInfo::parse(text)) return {260, 152};
    const QStringList head = Text::graphemes(text, 2000);
    const double width = Text::graphemes(text, 81).size() >= 81 ? 340 : 280;
    int lines = 1;
    for (const QString& grapheme : head)
        if (isHoverLineBreak(grapheme)) ++lines;
    const int n = lines + int(std::min<qsizetype>(head.size(), 1200)) / 42;
    return {width, n >= 14 ? 290.0 : double(30 + 19 * std::max(n, 3))};
}
