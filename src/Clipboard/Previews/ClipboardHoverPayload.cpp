#include "Clipboard/Previews/ClipboardHoverPayload.h"

#include "Shared/FileHead.h"

#include <QFileInfo>
#include <QStringDecoder>

const QSet<QString>& ClipboardHoverPayload::snippetExtensions()
{
    static const QSet<QString> extensions = [] {
        QSet<QString> set;
        for (const char* ext : {"txt", "md", "markdown", "json", "yaml", "yml", "toml", "xml", "csv", "log",
                                "ini", "conf", "swift", "py", "js", "ts", "tsx", "jsx", "c", "cc",
                                "cpp", "h", "hpp", "rs", "go", "java", "kt", "rb", "php", "sh",
                                "zsh", "bash", "sql", "html", "css", "scss", "env", "gitignore"})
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
