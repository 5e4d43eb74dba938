#include "Clipboard/Previews/ClipboardHoverPayload.h"

#include <QFileInfo>
#include <QStringDecoder>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

namespace {

// Reads up to `limit` bytes from the start of an open descriptor; a failed read ends the bytes.
QByteArray readSnippetHead(int fd, qint64 limit)
{
    QByteArray bytes(static_cast<qsizetype>(limit), Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + filled, static_cast<size_t>(bytes.size() - filled));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        filled += got;
    }
    bytes.truncate(filled);
    return bytes;
}

} // namespace

std::optional<QString> ClipboardHoverPayload::readTextFileSnippet(const ClipboardItem& item)
{
    if (item.kind != ClipboardItem::Kind::files || item.isPendingRemoteFiles()) return std::nullopt;
    if (!item.fileURLs || item.fileURLs->size() != 1) return std::nullopt;
    const QUrl& url = item.fileURLs->front();
    if (!url.isLocalFile()) return std::nullopt;
    const QString path = url.toLocalFile();
    if (path.isEmpty() || path.endsWith(QLatin1Char('/'))) return std::nullopt;
    if (!snippetExtensions().contains(QFileInfo(path).suffix().toLower())) return std::nullopt;

    // Opening without waiting, then asking the open descriptor what it is: a FIFO or a device (or a
    // link to one) never blocks here, and the size checked is the size of the file that is read.
    const QByteArray native = QFile::encodeName(path);
    int fd;
    do {
        fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::nullopt;
    QByteArray bytes;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size >= 1
        && status.st_size <= snippetFileSizeLimit)
        bytes = readSnippetHead(fd, snippetByteLimit);
    ::close(fd);
    if (bytes.isEmpty()) return std::nullopt;

    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError() || text.isEmpty()) return std::nullopt;
    return text;
}
