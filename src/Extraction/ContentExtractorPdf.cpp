// The text of PDF files: the text layer, or the recognised text of rendered pages.
#include "Extraction/ContentExtractor.h"

#include "Extraction/TextEngines.h"
#include "Shared/PdfPages.h"

#include <QFile>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int maxTextPages = 100;
constexpr int maxRecognizedPages = 20;
constexpr double maxPageScale = 4;
constexpr double maxPagePixels = 2000;  // on the longer side

// A descriptor of the regular file at `path`, opened without waiting (a FIFO in a document's place
// would block the reading thread for ever); -1 for anything else.
class RegularFile {
public:
    explicit RegularFile(const QString& path)
    {
        const QByteArray native = QFile::encodeName(path);
        do {
            m_fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        } while (m_fd < 0 && errno == EINTR);
        struct stat status { };
        if (m_fd >= 0 && (::fstat(m_fd, &status) != 0 || !S_ISREG(status.st_mode))) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~RegularFile()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // A name of the same open file for libraries that open files by name.
    std::string procPath() const { return "/proc/self/fd/" + std::to_string(m_fd); }

private:
    int m_fd = -1;
};

qsizetype pdfUtf8Length(const QString& s) { return s.toUtf8().size(); }

}  // namespace

std::optional<QString> ContentExtractor::pdfTextInProcess(const QUrl& url, bool ocr, std::optional<Duration> recognitionBudget)
{
    if (!url.isLocalFile()) return std::nullopt;
    const RegularFile file(url.toLocalFile());
    if (!file.isOpen()) return std::nullopt;
    TextEngines* engines = TextEngines::shared();
    if (!engines) return std::nullopt;

    QString text;
    qsizetype textBytes = 0;
    const bool readable = engines->pdfPageTexts(file.procPath(), maxTextPages, [&](QString pageText) {
        text.append(pageText);
        text.append(QLatin1Char('\n'));
        textBytes += pdfUtf8Length(pageText) + 1;
        return textBytes <= maxTextBytes;
    });
    if (!readable) return std::nullopt;
    text.remove(QChar(0xFFFC));

    const bool visible = std::any_of(text.cbegin(), text.cend(), [](QChar c) { return !c.isSpace(); });
    if (!ocr || visible) return text;

    // No text layer: the pages are rendered on white paper and read as images.
    const std::unique_ptr<PdfPages> rendered = PdfPages::open(QString::fromStdString(file.procPath()));
    if (!rendered) return QString();
    QString recognized;
    const auto started = std::chrono::steady_clock::now();
    const int renderCount = std::min(rendered->pageCount(), maxRecognizedPages);
    for (int i = 0; i < renderCount; ++i) {
        if (recognitionBudget && std::chrono::steady_clock::now() - started >= *recognitionBudget) break;
        const QSizeF points = rendered->pageSize(i);
        if (!(points.width() > 0) || !(points.height() > 0)) continue;
        const double scale = std::min(maxPageScale, maxPagePixels / std::max(points.width(), points.height()));
        QImage image = rendered->render(i, 72 * scale);
        if (image.isNull()) continue;
        image = image.convertToFormat(QImage::Format_RGB888);
        if (image.isNull()) continue;
        recognized.append(recognizedLines(image).value_or(QString()));
        recognized.append(QLatin1Char('\n'));
        if (pdfUtf8Length(recognized) > maxTextBytes) break;
    }
    return recognized;
}
