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
#include <array>
#include <cmath>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// The two scripts of Chinese, each read with English beside it, Simplified first. One engine that
// reads both scripts at once picks the script word by word and reads simplified words as
// traditional ones ("龙井茶叶" as "龍井茶葉"): each script has its engine (readEither).
enum class Script { simplified, traditional };
constexpr int traditionalMargin = 8;
const char* const scriptLanguages[] = {"chi_sim+eng", "chi_tra+eng"};

// The engine for documents in `script` of the calling thread, loaded on first use and kept by the
// thread; null when the engine cannot start (its language data missing, say).
tesseract::TessBaseAPI* documentEngine(Script script)
{
    thread_local std::unique_ptr<tesseract::TessBaseAPI> engines[2];
    std::unique_ptr<tesseract::TessBaseAPI>& engine = engines[script == Script::simplified ? 0 : 1];
    if (engine) return engine.get();

    auto fresh = std::make_unique<tesseract::TessBaseAPI>();
    // Library messages (resolution guesses and the like) would go to standard error.
    fresh->SetVariable("debug_file", "/dev/null");
    // A null data path: TESSDATA_PREFIX when set, else the data folder the library was built with.
    if (fresh->Init(nullptr, scriptLanguages[script == Script::simplified ? 0 : 1], tesseract::OEM_DEFAULT) != 0) return nullptr;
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

// The engine reads text best with the ink of a line about 24 to 32 pixels high: read at its own
// size, screen text of half of that comes back mistaken (Simplified Chinese as Traditional among
// it), and large type garbled, cut into pieces or in the other script. Within that span its
// reading of a short text still changes with a pixel more or less, a character at a time, or the
// whole line read as English gibberish. So a few lines are read at each of these ink heights and
// the text read most (by the engine's confidence in each reading, summed) is taken; a page (more
// lines, each read in the context of the others) only when the engine is less sure of its first
// reading than `sureConfidence` (of 100).
constexpr int inkHeights[] = {26, 24, 28, 30, 32};
constexpr int sureConfidence = 60;
constexpr double maxUpscale = 4.0;
constexpr double minDownscale = 0.125;
constexpr double unseenLineUpscale = 2.0;
constexpr double maxUnseenLinePixels = 1'000'000;
// White added around every image (pixels).
constexpr int whiteMargin = 16;
constexpr double maxUpscaledPixels = 30'000'000;
// Images with at most this many lines are read as one block of text: the engine's own layout
// analysis cuts a short line of large characters into blocks of their own, or takes it for a
// picture. More lines (a page) keep the layout analysis, which finds columns.
constexpr int maxBlockLines = 3;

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

int luma(const uchar* pixel) { return (3 * pixel[0] + 6 * pixel[1] + pixel[2]) / 10; }

// The lines of an image's ink: the runs of rows that hold ink, ink being the pixels on the rarer
// side of the luma threshold that best splits the image in two (Otsu's), dark text on light or
// light on dark alike. A run no wider than twice its height is no line of text (a picture, or
// lines that touch).
struct InkLines {
    bool light = false;  // light ink on a dark ground
    int count = 0;
    int medianHeight = 0;  // 0 without lines
};

InkLines inkLines(const QImage& rgb)
{
    const int w = rgb.width(), h = rgb.height();
    std::array<double, 256> histogram{};
    for (int y = 0; y < h; ++y) {
        const uchar* row = rgb.constScanLine(y);
        for (int x = 0; x < w; ++x) ++histogram[std::size_t(luma(row + 3 * x))];
    }
    const double total = double(w) * double(h);
    double sum = 0;
    for (std::size_t i = 0; i < 256; ++i) sum += double(i) * histogram[i];
    double below = 0, belowSum = 0, best = 0;
    int threshold = -1;
    for (std::size_t t = 0; t < 255; ++t) {
        below += histogram[t];
        belowSum += double(t) * histogram[t];
        if (below <= 0 || below >= total) continue;
        const double lower = belowSum / below, upper = (sum - belowSum) / (total - below);
        const double between = below * (total - below) * (upper - lower) * (upper - lower);
        if (between > best) {
            best = between;
            threshold = int(t);
        }
    }
    if (threshold < 0) return {};
    double darkPixels = 0;
    for (int i = 0; i <= threshold; ++i) darkPixels += histogram[std::size_t(i)];
    const bool darkInk = 2 * darkPixels <= total;
    std::vector<int> heights;
    int run = 0;
    for (int y = 0; y <= h; ++y) {
        bool ink = false;
        if (y < h) {
            const uchar* row = rgb.constScanLine(y);
            for (int x = 0; x < w && !ink; ++x) ink = darkInk == (luma(row + 3 * x) <= threshold);
        }
        if (ink) {
            ++run;
        } else if (run > 0) {
            if (2 * run <= w) heights.push_back(run);
            run = 0;
        }
    }
    if (heights.empty()) return {};
    InkLines lines;
    lines.light = !darkInk;
    lines.count = int(heights.size());
    std::nth_element(heights.begin(), heights.begin() + std::ptrdiff_t(heights.size() / 2), heights.end());
    lines.medianHeight = heights[heights.size() / 2];
    return lines;
}

// A region drawn over a window often takes in a piece of its frame: a border line, the title bar,
// the desktop beside it. The layout analysis takes such an edge, with the text beside it, for a
// picture and reads nothing or gibberish. So rows and columns at the image's edges that are nearly
// all of other colours than the ground (the image's commonest colour) are cut off: no row or column
// through text is, since text leaves the ground between its characters and its lines.
constexpr double edgeFill = 0.95;
constexpr int groundTolerance = 12;

QImage withoutFrameEdges(const QImage& rgb)
{
    const int w = rgb.width(), h = rgb.height();
    if (w < 8 || h < 8) return rgb;
    std::vector<int> counts(4096, 0);
    for (int y = 0; y < h; ++y) {
        const uchar* row = rgb.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            const uchar* p = row + 3 * x;
            ++counts[std::size_t((p[0] >> 4) << 8 | (p[1] >> 4) << 4 | (p[2] >> 4))];
        }
    }
    const int bin = int(std::max_element(counts.begin(), counts.end()) - counts.begin());
    // The mean colour of the commonest bin.
    long sums[3] = {0, 0, 0};
    long n = 0;
    for (int y = 0; y < h; ++y) {
        const uchar* row = rgb.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            const uchar* p = row + 3 * x;
            if (((p[0] >> 4) << 8 | (p[1] >> 4) << 4 | (p[2] >> 4)) != bin) continue;
            for (int c = 0; c < 3; ++c) sums[c] += p[c];
            ++n;
        }
    }
    const int ground[3] = {int(sums[0] / n), int(sums[1] / n), int(sums[2] / n)};
    const auto other = [&](int x, int y) {
        const uchar* p = rgb.constScanLine(y) + 3 * x;
        return std::abs(p[0] - ground[0]) > groundTolerance || std::abs(p[1] - ground[1]) > groundTolerance
               || std::abs(p[2] - ground[2]) > groundTolerance;
    };
    int top = 0, bottom = h, left = 0, right = w;
    const auto edgeRow = [&](int y) {
        int count = 0;
        for (int x = left; x < right; ++x) count += other(x, y);
        return count >= edgeFill * (right - left);
    };
    const auto edgeColumn = [&](int x) {
        int count = 0;
        for (int y = top; y < bottom; ++y) count += other(x, y);
        return count >= edgeFill * (bottom - top);
    };
    // Rows first, then columns over the rows left, then rows again over the columns left (a title
    // bar that does not reach across the image's whole width).
    for (int pass = 0; pass < 2; ++pass) {
        while (bottom - top > 1 && edgeRow(top)) ++top;
        while (bottom - top > 1 && edgeRow(bottom - 1)) --bottom;
        while (right - left > 1 && edgeColumn(left)) ++left;
        while (right - left > 1 && edgeColumn(right - 1)) --right;
    }
    // What is left must still be a region of its own, not a sliver between two lines.
    if (right - left < 8 || bottom - top < 8) return rgb;
    if (top == 0 && left == 0 && bottom == h && right == w) return rgb;
    return rgb.copy(left, top, right - left, bottom - top);
}

// The factor that brings lines of ink `height` pixels high to `wanted`, within the pixel budget
// (1: none). Without lines of ink (`height` 0) the engine's own layout analysis tells the line
// height (`layoutHeight`), and small images without any line seen are brought up: their text may
// be too small to be seen at all.
double scaleFor(int height, int wanted, int layoutHeight, const QImage& rgb)
{
    const double pixels = double(rgb.width()) * double(rgb.height());
    double scale = 1.0;
    if (height > 0) {
        scale = std::clamp(double(wanted) / height, minDownscale, maxUpscale);
    } else if (layoutHeight > 0) {
        scale = std::clamp(double(wanted) / layoutHeight, 1.0, maxUpscale);
    } else if (pixels <= maxUnseenLinePixels) {
        scale = unseenLineUpscale;
    }
    scale = std::min(scale, std::sqrt(maxUpscaledPixels / std::max(1.0, pixels)));
    // Scaling down must leave something to read.
    scale = std::max(scale, std::min(1.0, 32.0 / std::max(1, std::min(rgb.width(), rgb.height()))));
    return std::abs(scale - 1.0) < 0.05 ? 1.0 : scale;
}

// The image read at `scale` (in a white margin): its lines, and how sure the engine is of them
// (0–100); none when the engine fails.
struct Reading {
    QStringList lines;
    std::vector<float> lineConfidences;  // one per line
    int confidence = 0;
};

// Light ink on a dark ground (`inverted`) is read as dark ink on white.
std::optional<Reading> readAt(tesseract::TessBaseAPI& engine, const QImage& rgb, int dpi, double scale,
                              tesseract::PageSegMode mode, bool inverted)
{
    engine.SetPageSegMode(mode);
    QImage sized = scale == 1.0 ? rgb
                                : rgb.scaled(int(std::lround(rgb.width() * scale)), int(std::lround(rgb.height() * scale)),
                                             Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                      .convertToFormat(QImage::Format_RGB888);
    if (inverted) sized.invertPixels();
    const QImage read = framed(sized);
    // Small type brought up reads as the finer resolution it now has; large type brought down as
    // ordinary type at the screen's (read at a resolution below it, Simplified Chinese comes back
    // as Traditional).
    if (!recognize(engine, read, int(std::lround(dpi * std::max(1.0, scale))))) return std::nullopt;
    Reading reading;
    if (std::unique_ptr<tesseract::ResultIterator> it{engine.GetIterator()}) {
        do {
            std::unique_ptr<char[]> text{it->GetUTF8Text(tesseract::RIL_TEXTLINE)};
            if (!text) continue;
            reading.lines.append(QString::fromUtf8(text.get()));
            reading.lineConfidences.push_back(it->Confidence(tesseract::RIL_TEXTLINE));
        } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    reading.confidence = engine.MeanTextConf();
    engine.Clear();
    return reading;
}

// The image read at `scale` by the engine of each script, line by line: the simplified reading of
// a line unless the traditional engine was clearly surer of its own. The traditional engine reads
// simplified text as traditional nearly as sure of it as the simplified engine, which reads
// traditional text as simplified with much less confidence. Where the engines cut the image into
// different lines, the same holds for the whole image.
std::optional<Reading> readEither(tesseract::TessBaseAPI& simplified, tesseract::TessBaseAPI& traditional, const QImage& rgb,
                                  int dpi, double scale, tesseract::PageSegMode mode, bool inverted)
{
    std::optional<Reading> first = readAt(simplified, rgb, dpi, scale, mode, inverted);
    if (!first) return std::nullopt;
    // No engine is surer than 100.
    const auto sure = [](float confidence) { return confidence + traditionalMargin > 100; };
    if (std::all_of(first->lineConfidences.begin(), first->lineConfidences.end(), sure)) return first;
    std::optional<Reading> other = readAt(traditional, rgb, dpi, scale, mode, inverted);
    if (!other) return std::nullopt;
    if (other->lines.size() != first->lines.size())
        return other->confidence >= first->confidence + traditionalMargin && !other->lines.isEmpty() ? other : first;
    Reading mixed;
    double sum = 0;
    for (qsizetype i = 0; i < first->lines.size(); ++i) {
        const bool traditionalLine = other->lineConfidences[std::size_t(i)]
                                     >= first->lineConfidences[std::size_t(i)] + float(traditionalMargin);
        const Reading& from = traditionalLine ? *other : *first;
        mixed.lines.append(from.lines[i]);
        mixed.lineConfidences.push_back(from.lineConfidences[std::size_t(i)]);
        sum += from.lineConfidences[std::size_t(i)];
    }
    mixed.confidence = mixed.lines.isEmpty() ? first->confidence : int(std::lround(sum / double(mixed.lines.size())));
    return mixed;
}

void ignorePopplerMessage(const std::string&, void*) { }

class LibraryTextEngines final : public TextEngines {
public:
    Failure recognizeLines(const QImage& whole, int dpi, int threads, QStringList& lines) override
    {
        const QImage rgb = withoutFrameEdges(whole);
        tesseract::TessBaseAPI* engine = documentEngine(Script::simplified);
        tesseract::TessBaseAPI* traditional = documentEngine(Script::traditional);
        if (!engine || !traditional) return Failure::languageData;
        omp_set_dynamic(1);
        omp_set_num_threads(std::max(1, threads));
        const InkLines ink = inkLines(rgb);
        const int layoutHeight = ink.medianHeight > 0 ? 0 : medianLineHeight(*engine, rgb, dpi);
        const tesseract::PageSegMode mode = ink.count > 0 && ink.count <= maxBlockLines ? tesseract::PSM_SINGLE_BLOCK
                                                                                        : tesseract::PSM_AUTO;
        const double scale = scaleFor(ink.medianHeight, inkHeights[0], layoutHeight, rgb);
        std::optional<Reading> first = readEither(*engine, *traditional, rgb, dpi, scale, mode, ink.light);
        if (!first) return Failure::recognition;
        if (ink.medianHeight == 0 || (mode == tesseract::PSM_AUTO && first->confidence >= sureConfidence)) {
            lines.append(first->lines);
            return Failure::none;
        }
        // The texts read, each with the confidences of its readings summed, in the order first read.
        std::vector<std::pair<QStringList, int>> votes{{first->lines, first->confidence}};
        std::vector<double> scales{scale};
        for (std::size_t i = 1; i < std::size(inkHeights); ++i) {
            // Done once the readings still to come cannot outvote the leading text.
            int leading = 0, second = 0;
            for (const auto& vote : votes) {
                second = std::max(second, std::min(leading, vote.second));
                leading = std::max(leading, vote.second);
            }
            if (leading - second > 100 * int(std::size(inkHeights) - i)) break;
            const double other = scaleFor(ink.medianHeight, inkHeights[i], 0, rgb);
            if (std::find(scales.begin(), scales.end(), other) != scales.end()) continue;
            scales.push_back(other);
            std::optional<Reading> reading = readEither(*engine, *traditional, rgb, dpi, other, mode, ink.light);
            if (!reading) return Failure::recognition;
            auto same = std::find_if(votes.begin(), votes.end(), [&](const auto& v) { return v.first == reading->lines; });
            if (same != votes.end())
                same->second += reading->confidence;
            else
                votes.emplace_back(std::move(reading->lines), reading->confidence);
        }
        auto best = votes.begin();
        for (auto it = votes.begin(); it != votes.end(); ++it)
            if (it->second > best->second) best = it;
        lines.append(best->first);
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
