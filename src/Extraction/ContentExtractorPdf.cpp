// The text of PDF files: the text layer, or the recognised text of rendered pages.
#include "Extraction/ContentExtractor.h"

#include <QFile>
#include <QVariant>

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>
#include <poppler/qt6/poppler-qt6.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int maxTextPages = 100;
constexpr int maxRecognizedPages = 20;
constexpr double maxPageScale = 4;
constexpr double maxPagePixels = 2000;  // on the longer side

void ignorePopplerMessage(const std::string&, void*) {}
void ignorePopplerQtMessage(const QString&, const QVariant&) {}

// The library's messages about malformed documents would go to standard error.
void silencePoppler()
{
    static std::once_flag once;
    std::call_once(once, [] {
        poppler::set_debug_error_function(ignorePopplerMessage, nullptr);
        Poppler::setDebugErrorFunction(ignorePopplerQtMessage, QVariant());
    });
}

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
        struct stat status {};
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

} // namespace

std::optional<QString> ContentExtractor::pdfTextInProcess(const QUrl& url, bool ocr, std::optional<Duration> recognitionBudget)
{
    if (!url.isLocalFile()) return std::nullopt;
    silencePoppler();
    const RegularFile file(url.toLocalFile());
    if (!file.isOpen()) return std::nullopt;
    const std::unique_ptr<poppler::document> document(poppler::document::load_from_file(file.procPath()));
    if (!document || document->is_locked()) return std::nullopt;

    const int pageCount = std::max(0, document->pages());
    QString text;
    qsizetype textBytes = 0;
    for (int i = 0; i < std::min(pageCount, maxTextPages); ++i) {
        const std::unique_ptr<poppler::page> page(document->create_page(i));
        if (!page) continue;
        const poppler::byte_array utf8 = page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout).to_utf8();
        QString pageText = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
        // The library ends a page's text with a form feed.
        while (pageText.endsWith(QLatin1Char('\f'))) pageText.chop(1);
        text.append(pageText);
        text.append(QLatin1Char('\n'));
        textBytes += pdfUtf8Length(pageText) + 1;
        if (textBytes > maxTextBytes) break;
    }
    text.remove(QChar(0xFFFC));

    const bool visible = std::any_of(text.cbegin(), text.cend(), [](QChar c) { return !c.isSpace(); });
    if (!ocr || visible) return text;

    // No text layer: the pages are rendered on white paper and read as images.
    const std::unique_ptr<Poppler::Document> rendered = Poppler::Document::load(QString::fromStdString(file.procPath()));
    if (!rendered || rendered->isLocked()) return QString();
    rendered->setPaperColor(Qt::white);
    rendered->setRenderHint(Poppler::Document::Antialiasing);
    rendered->setRenderHint(Poppler::Document::TextAntialiasing);
    QString recognized;
    const auto started = std::chrono::steady_clock::now();
    const int renderCount = std::min(std::max(0, rendered->numPages()), maxRecognizedPages);
    for (int i = 0; i < renderCount; ++i) {
        if (recognitionBudget && std::chrono::steady_clock::now() - started >= *recognitionBudget) break;
        const std::unique_ptr<Poppler::Page> page(rendered->page(i));
        if (!page) continue;
        const QSizeF points = page->pageSizeF();
        if (!(points.width() > 0) || !(points.height() > 0)) continue;
        const double scale = std::min(maxPageScale, maxPagePixels / std::max(points.width(), points.height()));
        QImage image = page->renderToImage(72 * scale, 72 * scale);
        if (image.isNull()) continue;
        image = image.convertToFormat(QImage::Format_RGB888);
        if (image.isNull()) continue;
        recognized.append(recognizedLines(image).value_or(QString()));
        recognized.append(QLatin1Char('\n'));
        if (pdfUtf8Length(recognized) > maxTextBytes) break;
    }
    return recognized;
}
