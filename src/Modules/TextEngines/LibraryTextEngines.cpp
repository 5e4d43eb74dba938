// The module libtovrane_text_engines.so: TextEngines over Tesseract and Poppler's C++ interface.
// It links those libraries and Qt only (no library of the program, whose process-wide state would
// be duplicated); the program's callers turn what it answers into texts and log lines.
#include "Extraction/TextEngines.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

#include <QPainter>

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

const char* const documentLanguages = "chi_sim+chi_tra+eng";

// The engine for documents of the calling thread, loaded on first use and kept by the thread; null
// when the engine cannot start (its language data missing, say).
tesseract::TessBaseAPI* documentEngine()
{
    thread_local std::unique_ptr<tesseract::TessBaseAPI> engine;
    if (engine) return engine.get();

    auto fresh = std::make_unique<tesseract::TessBaseAPI>();
    // Library messages (resolution guesses and the like) would go to standard error.
    fresh->SetVariable("debug_file", "/dev/null");
    // A null data path: TESSDATA_PREFIX when set, else the data folder the library was built with.
    if (fresh->Init(nullptr, documentLanguages, tesseract::OEM_DEFAULT) != 0) return nullptr;
    fresh->SetVariable("debug_file", "/dev/null");
    fresh->SetPageSegMode(tesseract::PSM_AUTO);
    engine = std::move(fresh);
    return engine.get();
}

// English only, no dictionaries: fast and without language correction. Kept by the thread.
tesseract::TessBaseAPI* contactEngine()
{
    thread_local std::unique_ptr<tesseract::TessBaseAPI> engine;
    if (engine) return engine.get();
    auto fresh = std::make_unique<tesseract::TessBaseAPI>();
    const std::vector<std::string> names = {"load_system_dawg", "load_freq_dawg", "debug_file"};
    const std::vector<std::string> values = {"0", "0", "/dev/null"};
    if (fresh->Init(nullptr, "eng", tesseract::OEM_DEFAULT, nullptr, 0, &names, &values, false) != 0) return nullptr;
    fresh->SetPageSegMode(tesseract::PSM_AUTO);
    engine = std::move(fresh);
    return engine.get();
}

bool recognize(tesseract::TessBaseAPI& engine, const QImage& rgb, int dpi)
{
    engine.SetImage(rgb.constBits(), rgb.width(), rgb.height(), 3, int(rgb.bytesPerLine()));
    engine.SetSourceResolution(dpi);
    if (engine.Recognize(nullptr) == 0) return true;
    engine.Clear();
    return false;
}

// The engine reads text best at about this line height (pixels); screen text is often half of it,
// and read at its own size it comes back mistaken, Simplified Chinese as Traditional among it.
constexpr int readableLineHeight = 32;
constexpr double maxUpscale = 4.0;
constexpr double unseenLineUpscale = 2.0;
constexpr double maxUnseenLinePixels = 1'000'000;
// White added around every image (pixels).
constexpr int whiteMargin = 16;
constexpr double maxUpscaledPixels = 30'000'000;
// A first reading the engine is less sure of than this (of 100) is tried again at these fractions
// of the image's size, down to an image of this height; the reading it is surest of is taken.
constexpr int sureConfidence = 75;
constexpr double largeTypeScales[] = {0.8, 0.6, 0.45, 0.3};
constexpr int minLargeTypeHeight = 24;

// The image in a margin of white: the layout analysis takes text that touches the image's edges,
// or nearly does, for a picture.
QImage framed(const QImage& rgb)
{
    QImage out(rgb.width() + 2 * whiteMargin, rgb.height() + 2 * whiteMargin, QImage::Format_RGB888);
    out.fill(Qt::white);
    QPainter painter(&out);
    painter.drawImage(whiteMargin, whiteMargin, rgb);
    painter.end();
    return out;
}

// The median height of the text lines that the engine's layout analysis finds; 0 when it finds none.
int medianLineHeight(tesseract::TessBaseAPI& engine, const QImage& rgb, int dpi)
{
    engine.SetImage(rgb.constBits(), rgb.width(), rgb.height(), 3, int(rgb.bytesPerLine()));
    engine.SetSourceResolution(dpi);
    std::vector<int> heights;
    if (std::unique_ptr<tesseract::PageIterator> it{engine.AnalyseLayout()}) {
        do {
            int left = 0, top = 0, right = 0, bottom = 0;
            if (it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom) && bottom > top)
                heights.push_back(bottom - top);
        } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    engine.Clear();
    if (heights.empty()) return 0;
    std::nth_element(heights.begin(), heights.begin() + std::ptrdiff_t(heights.size() / 2), heights.end());
    return heights[heights.size() / 2];
}

// The factor that brings small lines to a readable height, within the pixel budget (1: none).
double upscaleFor(int lineHeight, const QImage& rgb)
{
    if (lineHeight >= readableLineHeight) return 1.0;
    const double pixels = double(rgb.width()) * double(rgb.height());
    // No line found at all in a small image: its text may be too small for the layout analysis to
    // see it (a large one without lines is taken to hold no text).
    if (lineHeight <= 0 && pixels > maxUnseenLinePixels) return 1.0;
    double scale = lineHeight > 0 ? std::min(maxUpscale, double(readableLineHeight) / lineHeight) : unseenLineUpscale;
    scale = std::min(scale, std::sqrt(maxUpscaledPixels / std::max(1.0, pixels)));
    return scale > 1.25 ? scale : 1.0;
}

// The image read at `scale` (in a white margin): its lines, and how sure the engine is of them
// (0–100); none when the engine fails.
struct Reading {
    QStringList lines;
    int confidence = 0;
};

std::optional<Reading> readAt(tesseract::TessBaseAPI& engine, const QImage& rgb, int dpi, double scale)
{
    const QImage read = framed(scale == 1.0
                                   ? rgb
                                   : rgb.scaled(int(std::lround(rgb.width() * scale)), int(std::lround(rgb.height() * scale)),
                                                Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                         .convertToFormat(QImage::Format_RGB888));
    // Small type brought up reads as the finer resolution it now has; large type brought down as
    // ordinary type at the screen's (read at a resolution below it, Simplified Chinese comes back
    // as Traditional).
    if (!recognize(engine, read, int(std::lround(dpi * std::max(1.0, scale))))) return std::nullopt;
    Reading reading;
    if (std::unique_ptr<tesseract::ResultIterator> it{engine.GetIterator()}) {
        do {
            std::unique_ptr<char[]> text{it->GetUTF8Text(tesseract::RIL_TEXTLINE)};
            if (text) reading.lines.append(QString::fromUtf8(text.get()));
        } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    reading.confidence = engine.MeanTextConf();
    engine.Clear();
    return reading;
}

void ignorePopplerMessage(const std::string&, void*) { }

class LibraryTextEngines final : public TextEngines {
public:
    Failure recognizeLines(const QImage& rgb, int dpi, int threads, QStringList& lines) override
    {
        tesseract::TessBaseAPI* engine = documentEngine();
        if (!engine) return Failure::languageData;
        omp_set_dynamic(1);
        omp_set_num_threads(std::max(1, threads));
        const double scale = upscaleFor(medianLineHeight(*engine, rgb, dpi), rgb);
        std::optional<Reading> best = readAt(*engine, rgb, dpi, scale);
        if (!best) return Failure::recognition;
        // Large type read at its own size comes back garbled, in the other script or not at all;
        // a reading the engine is unsure of is tried again at smaller sizes.
        if (best->confidence < sureConfidence)
            for (const double smaller : largeTypeScales) {
                if (rgb.height() * smaller < minLargeTypeHeight) break;
                std::optional<Reading> other = readAt(*engine, rgb, dpi, smaller);
                if (!other) return Failure::recognition;
                if (!other->lines.isEmpty() && other->confidence > best->confidence) best = std::move(other);
            }
        lines.append(best->lines);
        return Failure::none;
    }

    Failure recognizeSymbols(const QImage& rgb, int dpi, std::vector<SymbolLine>& lines) override
    {
        tesseract::TessBaseAPI* engine = contactEngine();
        if (!engine) return Failure::languageData;
        if (rgb.isNull()) return Failure::none;
        // One line of a capture is small work: the engine's own threads only fight over the cores.
        omp_set_dynamic(1);
        omp_set_num_threads(1);
        if (!recognize(*engine, rgb, dpi)) return Failure::recognition;
        if (std::unique_ptr<tesseract::ResultIterator> it{engine->GetIterator()}) {
            it->Begin();
            do {
                if (it->Empty(tesseract::RIL_SYMBOL)) continue;
                if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE) || lines.empty()) {
                    SymbolLine line;
                    it->BoundingBox(tesseract::RIL_TEXTLINE, &line.lineBox.left, &line.lineBox.top, &line.lineBox.right,
                                    &line.lineBox.bottom);
                    lines.push_back(std::move(line));
                } else if (it->IsAtBeginningOf(tesseract::RIL_WORD)) {
                    lines.back().text.append(QLatin1Char(' '));
                    lines.back().unitBoxes.emplace_back();
                }
                std::unique_ptr<char[]> symbol{it->GetUTF8Text(tesseract::RIL_SYMBOL)};
                if (!symbol) continue;
                Box box;
                const bool boxed = it->BoundingBox(tesseract::RIL_SYMBOL, &box.left, &box.top, &box.right, &box.bottom);
                const QString text = QString::fromUtf8(symbol.get());
                lines.back().text.append(text);
                for (qsizetype i = 0; i < text.size(); ++i)
                    lines.back().unitBoxes.push_back(boxed ? std::optional(box) : std::nullopt);
            } while (it->Next(tesseract::RIL_SYMBOL));
        }
        engine->Clear();
        return Failure::none;
    }

    bool pdfPageTexts(const std::string& path, int maxPages, const std::function<bool(QString)>& page) override
    {
        // The library's messages about malformed documents would go to standard error.
        static std::once_flag silenced;
        std::call_once(silenced, [] { poppler::set_debug_error_function(ignorePopplerMessage, nullptr); });
        const std::unique_ptr<poppler::document> document(poppler::document::load_from_file(path));
        if (!document || document->is_locked()) return false;
        const int pageCount = std::min(std::max(0, document->pages()), maxPages);
        for (int i = 0; i < pageCount; ++i) {
            const std::unique_ptr<poppler::page> current(document->create_page(i));
            if (!current) continue;
            const poppler::byte_array utf8 = current->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout)
                                                 .to_utf8();
            QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
            // The library ends a page's text with a form feed.
            while (text.endsWith(QLatin1Char('\f'))) text.chop(1);
            if (!page(std::move(text))) break;
        }
        return true;
    }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) TextEngines* tovrane_text_engines()
{
    static LibraryTextEngines engines;
    return &engines;
}
