// Text in images: decoding the image at a bounded size and recognising its lines (TextEngines).
#include "Extraction/ContentExtractor.h"

#include "Base/Log.h"
#include "Extraction/TextEngines.h"
#include "Shared/BoundedImageDecoder.h"

#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <memory>
#include <thread>
#include <utility>

namespace {

// Images are recognised at no more than this many pixels.
constexpr double maxRecognizedPixels = 30'000'000;
const char* const recognitionLanguages = "chi_sim+chi_tra+eng";

// The engine's parallel parts run on at most half the cores.
int engineThreads() { return std::max(1, int(std::max(1u, std::thread::hardware_concurrency())) / 2); }

bool isHan(char32_t c) { return QChar::script(c) == QChar::Script_Han; }

// The image as opaque 8-bit RGB, transparent parts over white (as the image is shown).
QImage opaqueRGB(const QImage& image)
{
    if (!image.hasAlphaChannel()) return image.convertToFormat(QImage::Format_RGB888);
    QImage canvas(image.size(), QImage::Format_RGB888);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    painter.drawImage(0, 0, image);
    painter.end();
    return canvas;
}

}  // namespace

std::optional<QString> ContentExtractor::imageText(const QUrl& url)
{
    if (!url.isLocalFile()) return std::nullopt;
    const QString path = url.toLocalFile();
    QSize stored;
    {
        QImageReader reader(path);
        reader.setDecideFormatFromContent(true);
        stored = reader.size();
    }
    if (!stored.isValid() || stored.width() <= 0 || stored.height() <= 0) return std::nullopt;

    const double pixels = double(stored.width()) * double(stored.height());
    const double scale = std::min(1.0, std::sqrt(maxRecognizedPixels / pixels));
    const int longest = std::max(1, int(double(std::max(stored.width(), stored.height())) * scale));
    const std::optional<QImage> image = BoundedImageDecoder::decodeFile(path, longest);
    if (!image) return std::nullopt;
    return recognizedLines(*image);
}

std::optional<QString> ContentExtractor::recognizedLines(const QImage& image, QString* error)
{
    if (image.isNull()) return QString();
    QString failure;
    QStringList recognized;
    if (TextEngines* engines = TextEngines::shared(&failure); !engines) {
        failure = QStringLiteral("文字识别引擎无法加载（%1）").arg(failure);
    } else {
        const QImage rgb = opaqueRGB(image);
        // Screen images state no resolution worth trusting; the engine sizes its expectations by it.
        const int dpi = rgb.dotsPerMeterX() > 0 ? std::clamp(int(std::lround(rgb.dotsPerMeterX() * 0.0254)), 70, 600) : 96;
        switch (engines->recognizeLines(rgb, dpi, engineThreads(), recognized)) {
        case TextEngines::Failure::none: break;
        case TextEngines::Failure::languageData:
            failure = QStringLiteral("文字识别引擎无法加载语言数据（%1）").arg(QLatin1String(recognitionLanguages));
            break;
        case TextEngines::Failure::recognition: failure = QStringLiteral("文字识别失败"); break;
        }
    }
    if (!failure.isEmpty()) {
        Log::app().error(failure);
        if (error) *error = failure;
        return std::nullopt;
    }

    QStringList lines;
    for (const QString& raw : std::as_const(recognized)) {
        const QString line = raw.trimmed();
        if (!line.isEmpty()) lines.append(withoutSpacesBetweenHan(line));
    }
    return lines.join(QLatin1Char('\n'));
}

QString ContentExtractor::withoutSpacesBetweenHan(const QString& text)
{
    const QList<uint> scalars = text.toUcs4();
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < scalars.size(); ++i) {
        const char32_t c = scalars[i];
        if (c == U' ' && !out.isEmpty()) {
            qsizetype next = i;
            while (next < scalars.size() && scalars[next] == U' ') ++next;
            const char32_t before = out.size() >= 2 && out.back().isLowSurrogate()
                                        ? QChar::surrogateToUcs4(out[out.size() - 2], out.back())
                                        : char32_t(out.back().unicode());
            if (next < scalars.size() && isHan(before) && isHan(scalars[next])) {
                i = next - 1;
                continue;
            }
        }
        out.append(QString::fromUcs4(&c, 1));
    }
    return out;
}
