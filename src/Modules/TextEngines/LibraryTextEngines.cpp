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
// lines that touch). With them, the lumas of the ground (its commonest) and of the ink's extreme
// (its darkest, or its lightest on a dark ground), which `levelled` makes white and black.
struct InkLines {
    bool light = false;  // light ink on a dark ground
    int count = 0;
    int medianHeight = 0;  // 0 without lines
    int groundLuma = 255, inkLuma = 0;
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
    const auto inkSide = [&](int t) { return darkInk == (t <= threshold); };
    double groundMost = -1;
    for (int t = 0; t < 256; ++t) {
        if (!inkSide(t) && histogram[std::size_t(t)] > groundMost) {
            groundMost = histogram[std::size_t(t)];
            lines.groundLuma = t;
        }
    }
    for (int i = 0; i < 256; ++i) {
        lines.inkLuma = darkInk ? i : 255 - i;
        if (inkSide(lines.inkLuma) && histogram[std::size_t(lines.inkLuma)] > 0) break;
    }
    std::nth_element(heights.begin(), heights.begin() + std::ptrdiff_t(heights.size() / 2), heights.end());
    lines.medianHeight = heights[heights.size() / 2];
    return lines;
}

// A region drawn over a window often takes in a piece of its frame: a border line, the title bar,
// the desktop beside it. The layout analysis takes such an edge, with the text beside it, for a
// picture and reads nothing or gibberish. So rows and columns at the image's edges that are nearly
// all of other colours than the ground are cut off: no row or column through text is, since text
// leaves the ground between its characters and its lines. The ground is the commonest colour of
// the image's middle, where the text is: a frame may take more of a small region than the ground
// inside it. A frame may also stand on the ground's own colour or one near it (a text box on a
// page, a field drawn a shade darker): its border line, past rows of nothing but that colour, is
// cut off with them (`innerLine`).
constexpr double edgeFill = 0.95;
constexpr int groundTolerance = 12;
// A border line runs over at least this share of the side it is found on.
constexpr double lineFill = 0.6;

QImage withoutFrameEdges(const QImage& rgb)
{
    const int w = rgb.width(), h = rgb.height();
    if (w < 8 || h < 8) return rgb;
    const auto binOf = [](const uchar* p) { return (p[0] >> 4) << 8 | (p[1] >> 4) << 4 | (p[2] >> 4); };
    const int middleLeft = w / 4, middleRight = w - w / 4, middleTop = h / 4, middleBottom = h - h / 4;
    std::vector<int> counts(4096, 0);
    for (int y = middleTop; y < middleBottom; ++y) {
        const uchar* row = rgb.constScanLine(y);
        for (int x = middleLeft; x < middleRight; ++x) ++counts[std::size_t(binOf(row + 3 * x))];
    }
    const int bin = int(std::max_element(counts.begin(), counts.end()) - counts.begin());
    // The mean colour of the commonest bin.
    long sums[3] = {0, 0, 0};
    long n = 0;
    for (int y = middleTop; y < middleBottom; ++y) {
        const uchar* row = rgb.constScanLine(y);
        for (int x = middleLeft; x < middleRight; ++x) {
            const uchar* p = row + 3 * x;
            if (binOf(p) != bin) continue;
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
    // Whether the pixel `depth` rows or columns in from a side of what is left, `along` it, is not
    // of the ground; sides 0 to 3 are the top, bottom, left and right.
    const auto otherAt = [&](int side, int depth, int along) {
        switch (side) {
        case 0: return other(left + along, top + depth);
        case 1: return other(left + along, bottom - 1 - depth);
        case 2: return other(left + depth, top + along);
        default: return other(right - 1 - depth, top + along);
        }
    };
    // How many rows or columns from a side a border line inside the ground ends: past rows of the
    // ground alone (but for the sides of the frame crossing them), a thin line of other colours
    // over most of the side, whose ends reach the image's edge or turn inward as the sides of the
    // frame do; 0 when text or anything else comes first. A long stroke of a character is no
    // border: nothing runs on from its ends.
    const auto innerLine = [&](int side) {
        const int span = side < 2 ? right - left : bottom - top;
        const int depthMax = (side < 2 ? bottom - top : right - left) / 2;
        // The longest run of other pixels `depth` in, and how many there are in all.
        const auto run = [&](int depth, int& from, int& to) {
            int count = 0, start = 0;
            from = to = 0;
            for (int i = 0; i <= span; ++i) {
                const bool o = i < span && otherAt(side, depth, i);
                count += o;
                if (o) continue;
                if (i - start > to - from) from = start, to = i;
                start = i + 1;
            }
            return count;
        };
        const auto runsOn = [&](int depth, int along) {
            for (int d = depth; d < depth + 3; ++d) {
                bool found = false;
                for (int i = std::max(0, along - 3); i <= std::min(span - 1, along + 3) && !found; ++i)
                    found = otherAt(side, d, i);
                if (!found) return false;
            }
            return true;
        };
        for (int depth = 0; depth + 4 < depthMax; ++depth) {
            int from = 0, to = 0;
            const int count = run(depth, from, to);
            if (to - from < lineFill * span) {
                if (count > 2 + span / 50) return 0;
                continue;
            }
            int end = depth + 1;
            for (int f = 0, t = 0; end + 4 < depthMax && (run(end, f, t), t - f >= lineFill * span);) ++end;
            if ((from == 0 || runsOn(end, from)) && (to == span || runsOn(end, to - 1))) return end;
            return 0;
        }
        return 0;
    };
    // Rows first, then columns over the rows left, then rows again over the columns left (a title
    // bar that does not reach across the image's whole width).
    for (int pass = 0; pass < 2; ++pass) {
        while (bottom - top > 1 && edgeRow(top)) ++top;
        while (bottom - top > 1 && edgeRow(bottom - 1)) --bottom;
        while (right - left > 1 && edgeColumn(left)) ++left;
        while (right - left > 1 && edgeColumn(right - 1)) --right;
        top += innerLine(0);
        bottom -= innerLine(1);
        left += innerLine(2);
        right -= innerLine(3);
    }
    // What is left must still be a region of its own, not a sliver between two lines.
    if (right - left < 8 || bottom - top < 8) return rgb;
    if (top == 0 && left == 0 && bottom == h && right == w) return rgb;
    // A band across the image that holds a whole line of its own (a desktop's panel at the top of a
    // screenshot, a whole title bar) is no piece of a frame: its text is read too. A piece of a
    // title bar holds the feet of its title and buttons, cut by the image's edge.
    const auto wholeLine = [&](int from, int to) {
        if (to - from < 3) return false;
        // The band's own colour: its commonest.
        std::vector<int> bandCounts(4096, 0);
        for (int y = from; y < to; ++y) {
            const uchar* row = rgb.constScanLine(y);
            for (int x = 0; x < w; ++x) {
                const uchar* q = row + 3 * x;
                ++bandCounts[std::size_t((q[0] >> 4) << 8 | (q[1] >> 4) << 4 | (q[2] >> 4))];
            }
        }
        const int band = int(std::max_element(bandCounts.begin(), bandCounts.end()) - bandCounts.begin());
        const int colour[3] = {((band >> 8) << 4) + 8, (((band >> 4) & 15) << 4) + 8, ((band & 15) << 4) + 8};
        const auto inkRow = [&](int y) {
            const uchar* row = rgb.constScanLine(y);
            for (int x = 0; x < w; ++x) {
                const uchar* q = row + 3 * x;
                if (std::abs(q[0] - colour[0]) > 3 * groundTolerance || std::abs(q[1] - colour[1]) > 3 * groundTolerance
                    || std::abs(q[2] - colour[2]) > 3 * groundTolerance)
                    return true;
            }
            return false;
        };
        // A run of rows with ink, with rows of none before and after it inside the band.
        bool clearBefore = false;
        int run = 0;
        for (int y = from; y < to; ++y) {
            if (inkRow(y)) {
                ++run;
                continue;
            }
            if (clearBefore && run >= 6) return true;
            clearBefore = true;
            run = 0;
        }
        return false;
    };
    if (wholeLine(0, top) || wholeLine(bottom, h)) return rgb;
    // Nor is a band whose text reaches past the rows cut (rows through its text hold pixels of the
    // ground's colour): what is left must start on the ground.
    const auto mostlyOtherRow = [&](int y) {
        int count = 0;
        for (int x = left; x < right; ++x) count += other(x, y);
        return 2 * count > right - left;
    };
    const auto mostlyOtherColumn = [&](int x) {
        int count = 0;
        for (int y = top; y < bottom; ++y) count += other(x, y);
        return 2 * count > bottom - top;
    };
    if ((top > 0 && mostlyOtherRow(top)) || (bottom < h && mostlyOtherRow(bottom - 1)) || (left > 0 && mostlyOtherColumn(left))
        || (right < w && mostlyOtherColumn(right - 1)))
        return rgb;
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

// Whether `text` holds a Chinese character: only there can the two scripts differ.
bool hasHan(const QString& text)
{
    for (const char32_t c : text.toUcs4())
        if ((c >= 0x3400 && c <= 0x9fff) || (c >= 0xf900 && c <= 0xfaff) || (c >= 0x20000 && c <= 0x3ffff)) return true;
    return false;
}

// A line's box in the image the engine read.
struct LineBox {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// The image read at `scale` (in a white margin): its lines, and how sure the engine is of them
// (0–100); none when the engine fails.
struct Reading {
    QStringList lines;
    std::vector<float> lineConfidences;  // one per line
    std::vector<LineBox> lineBoxes;  // one per line
    int confidence = 0;
    QImage read;  // the image as the engine read it
    int dpi = 0;  // the resolution it read it at
};

// Brought up more than about twice, small type blurs in a bilinear filter: strokes run into one
// another and the engine reads other characters or Latin letters ("RHA"). A Lanczos filter (three
// lobes) keeps them apart. Below that its sharper edges make the engine read type of 12 to 16
// pixels in the other script, so there the bilinear filter stays.
constexpr double lanczosUpscale = 2.3;
constexpr int lanczosLobes = 3;

double lanczos(double x)
{
    constexpr double pi = 3.14159265358979323846;
    x = std::abs(x);
    if (x < 1e-9) return 1.0;
    if (x >= lanczosLobes) return 0.0;
    return lanczosLobes * std::sin(pi * x) * std::sin(pi * x / lanczosLobes) / (pi * pi * x * x);
}

// For each sample brought up from `from` samples to `to`, the first source sample it takes in and
// the weights of those it does.
struct Taps {
    int first = 0;
    std::array<float, 2 * lanczosLobes> weights{};
};

std::vector<Taps> tapsFor(int from, int to)
{
    const double ratio = double(from) / double(to);
    std::vector<Taps> taps(static_cast<std::size_t>(to));
    for (int i = 0; i < to; ++i) {
        const double centre = (i + 0.5) * ratio - 0.5;
        Taps& t = taps[std::size_t(i)];
        t.first = int(std::floor(centre)) - lanczosLobes + 1;
        double sum = 0;
        for (int k = 0; k < 2 * lanczosLobes; ++k) sum += lanczos(t.first + k - centre);
        for (int k = 0; k < 2 * lanczosLobes; ++k) t.weights[std::size_t(k)] = float(lanczos(t.first + k - centre) / sum);
    }
    return taps;
}

// `rgb` brought up to `width` × `height` with the Lanczos filter, across and then down.
QImage upscaled(const QImage& rgb, int width, int height)
{
    const int w = rgb.width(), h = rgb.height();
    const std::vector<Taps> across = tapsFor(w, width), down = tapsFor(h, height);
    const auto level = [](float v) { return uchar(std::clamp(std::lround(v), 0L, 255L)); };
    QImage wide(width, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y) {
        const uchar* in = rgb.constScanLine(y);
        uchar* out = wide.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const Taps& t = across[std::size_t(x)];
            float sum[3] = {0, 0, 0};
            for (int k = 0; k < 2 * lanczosLobes; ++k) {
                const uchar* p = in + 3 * std::clamp(t.first + k, 0, w - 1);
                for (int c = 0; c < 3; ++c) sum[c] += t.weights[std::size_t(k)] * float(p[c]);
            }
            for (int c = 0; c < 3; ++c) out[3 * x + c] = level(sum[c]);
        }
    }
    QImage out(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        const Taps& t = down[std::size_t(y)];
        const uchar* rows[2 * lanczosLobes];
        for (int k = 0; k < 2 * lanczosLobes; ++k) rows[k] = wide.constScanLine(std::clamp(t.first + k, 0, h - 1));
        uchar* line = out.scanLine(y);
        for (int x = 0; x < 3 * width; ++x) {
            float sum = 0;
            for (int k = 0; k < 2 * lanczosLobes; ++k) sum += t.weights[std::size_t(k)] * float(rows[k][x]);
            line[x] = level(sum);
        }
    }
    return out;
}

// Light ink on a dark ground inverted, its ground (luma `ground`) made white and the ink's extreme
// (`ink`) black, in grey: inverted as it was, the ground is a grey that the engine, in the white
// margin it reads an image in, takes for a box, and small Simplified Chinese comes back as Latin
// letters or as Traditional. Ground and ink too close to tell apart are only inverted.
constexpr int minToneContrast = 32;

void levelled(QImage& rgb, int ground, int ink)
{
    rgb.invertPixels();
    ground = 255 - ground;
    ink = 255 - ink;
    if (ground - ink < minToneContrast) return;
    std::array<uchar, 256> level{};
    for (int v = 0; v < 256; ++v) level[std::size_t(v)] = uchar(std::clamp((v - ink) * 255 / (ground - ink), 0, 255));
    for (int y = 0; y < rgb.height(); ++y) {
        uchar* p = rgb.scanLine(y);
        for (int x = 0; x < rgb.width(); ++x, p += 3) p[0] = p[1] = p[2] = level[std::size_t(luma(p))];
    }
}

// Light ink on a dark ground (`ink.light`) is read as dark ink on white.
std::optional<Reading> readAt(tesseract::TessBaseAPI& engine, const QImage& rgb, int dpi, double scale,
                              tesseract::PageSegMode mode, const InkLines& ink)
{
    engine.SetPageSegMode(mode);
    const int width = int(std::lround(rgb.width() * scale)), height = int(std::lround(rgb.height() * scale));
    QImage sized = scale == 1.0              ? rgb
                   : scale >= lanczosUpscale ? upscaled(rgb, width, height)
                                             : rgb.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                                   .convertToFormat(QImage::Format_RGB888);
    if (ink.light) levelled(sized, ink.groundLuma, ink.inkLuma);
    Reading reading;
    reading.read = framed(sized);
    // Small type brought up reads as the finer resolution it now has; large type brought down as
    // ordinary type at the screen's (read at a resolution below it, Simplified Chinese comes back
    // as Traditional).
    reading.dpi = int(std::lround(dpi * std::max(1.0, scale)));
    if (!recognize(engine, reading.read, reading.dpi)) return std::nullopt;
    if (std::unique_ptr<tesseract::ResultIterator> it{engine.GetIterator()}) {
        do {
            std::unique_ptr<char[]> text{it->GetUTF8Text(tesseract::RIL_TEXTLINE)};
            if (!text) continue;
            reading.lines.append(QString::fromUtf8(text.get()));
            reading.lineConfidences.push_back(it->Confidence(tesseract::RIL_TEXTLINE));
            LineBox box;
            it->BoundingBox(tesseract::RIL_TEXTLINE, &box.left, &box.top, &box.right, &box.bottom);
            reading.lineBoxes.push_back(box);
        } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    reading.confidence = engine.MeanTextConf();
    engine.Clear();
    return reading;
}

// No engine is surer than 100: a reading this sure cannot be outvoted by the other script's.
bool sure(float confidence) { return confidence + traditionalMargin > 100; }

// A page read by the simplified engine, its lines that may be traditional read again by the
// traditional engine one by one: lines of Chinese that the simplified engine is unsure of. A line
// takes the traditional reading when that engine was clearly surer of it. Reading only those lines
// again costs a fraction of reading the whole page again; lines of English and numbers, which read
// the same in both, are not read twice.
bool rereadTraditionalLines(tesseract::TessBaseAPI& traditional, Reading& page)
{
    bool set = false;
    for (qsizetype i = 0; i < page.lines.size(); ++i) {
        const std::size_t line = std::size_t(i);
        if (sure(page.lineConfidences[line]) || !hasHan(page.lines[i])) continue;
        if (!set) {
            traditional.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
            traditional.SetImage(page.read.constBits(), page.read.width(), page.read.height(), 3, int(page.read.bytesPerLine()));
            traditional.SetSourceResolution(page.dpi);
            set = true;
        }
        const LineBox& box = page.lineBoxes[line];
        // With a little of the ground around it, as the engine reads a line.
        const int pad = std::max(2, (box.bottom - box.top) / 4);
        const int left = std::max(0, box.left - pad), top = std::max(0, box.top - pad);
        traditional.SetRectangle(left, top, std::min(page.read.width(), box.right + pad) - left,
                                 std::min(page.read.height(), box.bottom + pad) - top);
        if (traditional.Recognize(nullptr) != 0) {
            traditional.Clear();
            return false;
        }
        std::unique_ptr<char[]> text{traditional.GetUTF8Text()};
        const QString other = text ? QString::fromUtf8(text.get()).trimmed() : QString();
        const int confidence = traditional.MeanTextConf();
        if (other.isEmpty() || other.contains(QLatin1Char('\n'))
            || float(confidence) < page.lineConfidences[line] + float(traditionalMargin))
            continue;
        page.lines[i] = other + QLatin1Char('\n');
        page.lineConfidences[line] = float(confidence);
    }
    if (set) traditional.Clear();
    return true;
}

// A short text read at one scale by the engine of each script; the traditional engine's reading
// is left out where the simplified engine is sure of every line.
struct BothReadings {
    Reading simplified;
    std::optional<Reading> traditional;
};

std::optional<BothReadings> readBoth(tesseract::TessBaseAPI& simplified, tesseract::TessBaseAPI& traditional, const QImage& rgb,
                                     int dpi, double scale, tesseract::PageSegMode mode, const InkLines& ink)
{
    std::optional<Reading> first = readAt(simplified, rgb, dpi, scale, mode, ink);
    if (!first) return std::nullopt;
    BothReadings both{std::move(*first), std::nullopt};
    if (std::all_of(both.simplified.lineConfidences.begin(), both.simplified.lineConfidences.end(), sure)) return both;
    both.traditional = readAt(traditional, rgb, dpi, scale, mode, ink);
    if (!both.traditional) return std::nullopt;
    return both;
}

// The simplified engine's best confidence in each line of its readings with `lines` lines, over
// every scale read so far, and in a whole reading.
struct SimplifiedBest {
    std::vector<std::vector<float>> byLineCount;  // [lines][line]
    int whole = 0;

    void add(const Reading& reading)
    {
        const std::size_t n = reading.lineConfidences.size();
        if (byLineCount.size() <= n) byLineCount.resize(n + 1);
        std::vector<float>& best = byLineCount[n];
        best.resize(n, 0.0f);
        for (std::size_t i = 0; i < n; ++i) best[i] = std::max(best[i], reading.lineConfidences[i]);
        whole = std::max(whole, reading.confidence);
    }
};

// A reading of each script at one scale made one, line by line: the simplified reading of a line
// unless the traditional engine was clearly surer of its own than the simplified engine was of
// that line at any scale. The traditional engine reads simplified text as traditional nearly as
// sure of it as the simplified engine, which reads traditional text as simplified with much less
// confidence; but the simplified engine's confidence in a right reading also drops at some scales
// (Chinese spread out in a terminal's wide cells), where the other's does not. Where the engines
// cut the image into different lines, the same holds for the whole image.
Reading chosen(const BothReadings& both, const SimplifiedBest& best)
{
    const Reading& first = both.simplified;
    if (!both.traditional) return first;
    const Reading& other = *both.traditional;
    if (other.lines.size() != first.lines.size())
        return other.confidence >= std::max(first.confidence, best.whole) + traditionalMargin && !other.lines.isEmpty() ? other
                                                                                                                        : first;
    const std::vector<float>& bestLines = best.byLineCount[std::size_t(first.lines.size())];
    Reading mixed;
    double sum = 0;
    for (qsizetype i = 0; i < first.lines.size(); ++i) {
        const std::size_t line = std::size_t(i);
        const bool traditionalLine = other.lineConfidences[line]
                                     >= std::max(first.lineConfidences[line], bestLines[line]) + float(traditionalMargin);
        const Reading& from = traditionalLine ? other : first;
        mixed.lines.append(from.lines[i]);
        mixed.lineConfidences.push_back(from.lineConfidences[line]);
        sum += from.lineConfidences[line];
    }
    mixed.confidence = mixed.lines.isEmpty() ? first.confidence : int(std::lround(sum / double(mixed.lines.size())));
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
        // Read at each of the ink heights in turn. A short text by the engine of each script; a page
        // by the simplified engine, the traditional one reading only the words that may be its.
        std::vector<BothReadings> readings;
        SimplifiedBest best;
        std::vector<double> scales;
        const auto read = [&](double at) {
            std::optional<BothReadings> both;
            if (mode == tesseract::PSM_AUTO) {
                std::optional<Reading> page = readAt(*engine, rgb, dpi, at, mode, ink);
                if (!page || !rereadTraditionalLines(*traditional, *page)) return false;
                both = BothReadings{std::move(*page), std::nullopt};
            } else {
                both = readBoth(*engine, *traditional, rgb, dpi, at, mode, ink);
                if (!both) return false;
            }
            // The images read are not needed again (a page's may be large).
            both->simplified.read = QImage();
            if (both->traditional) both->traditional->read = QImage();
            best.add(both->simplified);
            readings.push_back(std::move(*both));
            scales.push_back(at);
            return true;
        };
        // The texts read, each with the confidences of its readings summed, in the order first read.
        const auto votes = [&] {
            std::vector<std::pair<QStringList, int>> counted;
            for (const BothReadings& both : readings) {
                Reading reading = chosen(both, best);
                auto same = std::find_if(counted.begin(), counted.end(), [&](const auto& v) { return v.first == reading.lines; });
                if (same != counted.end())
                    same->second += reading.confidence;
                else
                    counted.emplace_back(std::move(reading.lines), reading.confidence);
            }
            return counted;
        };
        if (!read(scale)) return Failure::recognition;
        if (ink.medianHeight == 0 || (mode == tesseract::PSM_AUTO && readings.front().simplified.confidence >= sureConfidence)) {
            lines.append(chosen(readings.front(), best).lines);
            return Failure::none;
        }
        for (std::size_t i = 1; i < std::size(inkHeights); ++i) {
            // Done once the readings still to come cannot outvote the leading text.
            int leading = 0, second = 0;
            for (const auto& vote : votes()) {
                second = std::max(second, std::min(leading, vote.second));
                leading = std::max(leading, vote.second);
            }
            if (leading - second > 100 * int(std::size(inkHeights) - i)) break;
            const double other = scaleFor(ink.medianHeight, inkHeights[i], 0, rgb);
            if (std::find(scales.begin(), scales.end(), other) != scales.end()) continue;
            if (!read(other)) return Failure::recognition;
        }
        const std::vector<std::pair<QStringList, int>> counted = votes();
        auto chosenText = counted.begin();
        for (auto it = counted.begin(); it != counted.end(); ++it)
            if (it->second > chosenText->second) chosenText = it;
        lines.append(chosenText->first);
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
