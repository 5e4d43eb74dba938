#include "Capture/CaptureVisualRegions.h"

#include "Capture/CaptureHitChain.h"
#include "Platform/Workspace.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The entry point, the analysis bitmap, the edge tables and the recursive xy-cut. Runs, pairs and
// capsules are in CaptureVisualRuns.cpp, islands and de-duplication in CaptureVisualIslands.cpp.

namespace CaptureVisualRegions {

namespace detail {

std::int64_t roundAway(double v)
{
    return std::int64_t(std::llround(v));  // llround rounds halves away from zero
}

Thresholds thresholds(double pxPerPt)
{
    const auto scaled = [pxPerPt](std::int64_t floor, double k) { return std::max(floor, roundAway(k * pxPerPt)); };
    Thresholds t{};
    t.minSide = scaled(14, 20);
    t.minBoxHeight = scaled(12, 18);
    t.minRunLength = scaled(12, 16);
    t.maxCoordGap = scaled(2, 2.5);
    t.endTol = scaled(3, 4);
    t.pairTol = scaled(4, 8);
    t.probeCap = scaled(6, 22);
    t.maxPillHeight = scaled(20, 56);
    t.minPaneWidth = scaled(80, 120);
    t.minPaneHeight = scaled(60, 90);
    t.cellSize = scaled(5, 7.5);
    t.minIslandWidth = scaled(36, 52);
    t.minIslandHeight = scaled(32, 44);
    t.islandPad = scaled(1, 2);
    t.paneInset = scaled(3, 4);
    return t;
}

std::optional<Plan> plan(const CaptureImage& image, const Rect& windowLocalRect)
{
    const Rect r = windowLocalRect.standardized().intersection(Rect(0, 0, image.size.width, image.size.height));
    if (r.isNull() || r.isEmpty() || r.width() < 44 || r.height() < 44) return std::nullopt;
    const Rect px = image.pixelRect(r);
    if (px.isNull() || px.isEmpty()) return std::nullopt;
    const double scale = std::min(1.0, 1280.0 / std::max(r.width(), r.height()));
    const std::int64_t W = std::min(std::max<std::int64_t>(1, roundAway(r.width() * scale)), std::int64_t(px.width()));
    const std::int64_t H = std::min(std::max<std::int64_t>(1, roundAway(r.height() * scale)), std::int64_t(px.height()));
    if (W < 36 || H < 36) return std::nullopt;
    return Plan{r, px, W, H, double(W) / r.width()};
}

namespace {

// sums[i] += bytes[i] for i < n, sixteen bytes at a time where the processor offers it.
void addRowBytes(std::uint16_t* __restrict sums, const std::uint8_t* __restrict bytes, std::int64_t n)
{
    std::int64_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        __m128i* lo = reinterpret_cast<__m128i*>(sums + i);
        __m128i* hi = reinterpret_cast<__m128i*>(sums + i + 8);
        _mm_storeu_si128(lo, _mm_add_epi16(_mm_loadu_si128(lo), _mm_unpacklo_epi8(v, zero)));
        _mm_storeu_si128(hi, _mm_add_epi16(_mm_loadu_si128(hi), _mm_unpackhi_epi8(v, zero)));
    }
#endif
    for (; i < n; ++i) sums[i] = std::uint16_t(sums[i] + bytes[i]);
}

}  // namespace

bool analysisBitmap(const CaptureImage& image, const Plan& plan, TableVector<std::uint8_t>& out)
{
    const QRect cut(int(plan.pixels.minX()), int(plan.pixels.minY()), int(plan.pixels.width()), int(plan.pixels.height()));
    if (image.image.isNull() || cut.isEmpty() || !image.image.rect().contains(cut)) return false;
    const std::int64_t W = plan.width, H = plan.height;
    const std::int64_t cw = cut.width(), ch = cut.height();
    if (W > cw || H > ch || W <= 0 || H <= 0) return false;

    // The photo's pixels are read in place when they are 32-bit (B, G, R, A in memory, alpha
    // premultiplied or opaque); any other format is converted once.
    QImage source = image.image;
    QRect area = cut;
    if (source.format() != QImage::Format_RGB32 && source.format() != QImage::Format_ARGB32_Premultiplied) {
        source = image.image.copy(cut).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        area = QRect(0, 0, int(cw), int(ch));
        if (source.isNull() || source.size() != area.size()) return false;
    }
    const bool opaque = source.format() == QImage::Format_RGB32;
    const std::uint8_t* bits = source.constBits();
    const std::int64_t stride = source.bytesPerLine();
    const auto sourceRow = [&](std::int64_t y) { return bits + (area.y() + y) * stride + std::int64_t(area.x()) * 4; };

    out.resize(static_cast<std::size_t>(W * H * 4));
    if (W == cw && H == ch) {
        for (std::int64_t y = 0; y < H; ++y) {
            const std::uint8_t* s = sourceRow(y);
            std::uint8_t* d = out.data() + y * W * 4;
            for (std::int64_t x = 0; x < W; ++x, s += 4, d += 4) {
                d[0] = s[2];
                d[1] = s[1];
                d[2] = s[0];
                d[3] = opaque ? 255 : s[3];
            }
        }
        return true;
    }

    // Area averaging: each analysis pixel is the mean of the photo pixels whose index falls in it.
    // The photo's rows of one analysis row are summed per photo column first (a plain add of
    // bytes that vectorises), then the columns of each analysis pixel.
    std::vector<std::int64_t> firstColumn(std::size_t(W + 1), cw);
    for (std::int64_t x = cw - 1; x >= 0; --x) firstColumn[std::size_t(std::min<std::int64_t>(W - 1, x * W / cw))] = x;
    std::vector<std::uint32_t> wideSums(static_cast<std::size_t>(cw * 4));
    std::vector<std::uint16_t> narrowSums(static_cast<std::size_t>(cw * 4));
    // Rounded means of the column sums of one analysis row; a division by n is a multiplication
    // by ⌈2³² / n⌉ for n under 4096, exact for sums under 256·n.
    const auto writeRow = [&](const auto* acc, std::int64_t rows, std::uint8_t* d) {
        std::uint32_t cachedN[2] = {0, 0};
        std::uint64_t cachedM[2] = {0, 0};
        for (std::int64_t ox = 0; ox < W; ++ox, d += 4) {
            const std::int64_t c0 = firstColumn[std::size_t(ox)], c1 = firstColumn[std::size_t(ox + 1)];
            std::uint32_t b = 0, g = 0, r = 0, a = 0;
            for (std::int64_t c = c0; c < c1; ++c) {
                b += acc[c * 4];
                g += acc[c * 4 + 1];
                r += acc[c * 4 + 2];
                a += acc[c * 4 + 3];
            }
            const std::uint32_t n = std::uint32_t(c1 - c0) * std::uint32_t(rows);
            if (n >= 4096) {
                d[0] = std::uint8_t((r + n / 2) / n);
                d[1] = std::uint8_t((g + n / 2) / n);
                d[2] = std::uint8_t((b + n / 2) / n);
                d[3] = opaque ? 255 : std::uint8_t((a + n / 2) / n);
                continue;
            }
            const int slot = cachedN[0] == n ? 0 : cachedN[1] == n ? 1 : -1;
            std::uint64_t m;
            if (slot >= 0) {
                m = cachedM[slot];
            } else {
                m = ((std::uint64_t(1) << 32) + n - 1) / n;
                cachedN[1] = cachedN[0];
                cachedM[1] = cachedM[0];
                cachedN[0] = n;
                cachedM[0] = m;
            }
            const auto mean = [m, half = n / 2](std::uint32_t sum) {
                return std::uint8_t((std::uint64_t(sum + half) * m) >> 32);
            };
            d[0] = mean(r);
            d[1] = mean(g);
            d[2] = mean(b);
            d[3] = opaque ? 255 : mean(a);
        }
    };
    std::int64_t row = 0;
    for (std::int64_t oy = 0; oy < H; ++oy) {
        const std::int64_t rowEnd = oy + 1 == H ? ch : ((oy + 1) * ch + H - 1) / H;
        const std::int64_t rows = std::max<std::int64_t>(1, rowEnd - row);
        std::uint8_t* d = out.data() + oy * W * 4;
        if (rowEnd - row <= 257) {
            // Up to 257 rows of bytes fit 16-bit sums.
            std::fill(narrowSums.begin(), narrowSums.end(), std::uint16_t(0));
            for (; row < rowEnd; ++row) addRowBytes(narrowSums.data(), sourceRow(row), cw * 4);
            writeRow(narrowSums.data(), rows, d);
        } else {
            std::fill(wideSums.begin(), wideSums.end(), 0u);
            for (; row < rowEnd; ++row) {
                const std::uint8_t* s = sourceRow(row);
                for (std::int64_t i = 0; i < cw * 4; ++i) wideSums[std::size_t(i)] += s[i];
            }
            writeRow(wideSums.data(), rows, d);
        }
    }
    return true;
}

std::vector<std::uint8_t> analysisBitmap(const CaptureImage& image, const Plan& plan)
{
    TableVector<std::uint8_t> bitmap;
    if (!analysisBitmap(image, plan, bitmap)) return {};
    return std::vector<std::uint8_t>(bitmap.begin(), bitmap.end());
}

EdgeTables buildEdgeTables(const std::uint8_t* rgba, std::int64_t W, std::int64_t H)
{
    EdgeTables t;
    TableVector<std::uint8_t> leftFlags;
    buildEdgeTables(rgba, W, H, t, leftFlags);
    return t;
}

void buildEdgeTables(const std::uint8_t* rgba, std::int64_t W, std::int64_t H, EdgeTables& t,
                     TableVector<std::uint8_t>& leftFlags)
{
    t.W = W;
    t.H = H;
    const std::size_t n = std::size_t(W * H);
    t.hEdge.resize(n);
    t.vEdge.resize(n);
    t.rowWeak.resize(std::size_t(H * (W + 1)));
    t.rowStrong.resize(std::size_t(H * (W + 1)));
    t.colWeak.resize(std::size_t(W * (H + 1)));
    t.colStrong.resize(std::size_t(W * (H + 1)));
    const auto step = [](const std::uint8_t* a, const std::uint8_t* b) {
        const int dr = std::abs(int(a[0]) - int(b[0]));
        const int dg = std::abs(int(a[1]) - int(b[1]));
        const int db = std::abs(int(a[2]) - int(b[2]));
        return std::max(dr, std::max(dg, db));
    };
    // One pass in row order: the step to the pixel above feeds the row tables; the step to the
    // pixel on the left is kept as flags (1 weak, 2 strong) in row order and turned into the
    // column tables below, a band of columns at a time, so that no pass strides across memory.
    leftFlags.resize(n);
    const std::int64_t rowStride = W * 4;
    for (std::int64_t y = 0; y < H; ++y) {
        const std::uint8_t* row = rgba + y * rowStride;
        EdgeTables::Count* rw = t.rowWeak.data() + y * (W + 1);
        EdgeTables::Count* rs = t.rowStrong.data() + y * (W + 1);
        std::uint8_t* he = t.hEdge.data() + y * W;
        std::uint8_t* lf = leftFlags.data() + y * W;
        std::int32_t weak = 0, strong = 0;
        rw[0] = rs[0] = 0;
        for (std::int64_t x = 0; x < W; ++x) {
            const std::uint8_t* p = row + x * 4;
            he[x] = 0;
            if (y > 0) {
                const int s = step(p, p - rowStride);
                weak += s >= 7;
                if (s >= 10) {
                    ++strong;
                    he[x] = 1;
                }
            }
            rw[x + 1] = EdgeTables::Count(weak);
            rs[x + 1] = EdgeTables::Count(strong);
            lf[x] = 0;
            if (x > 0) {
                const int s = step(p, p - 4);
                lf[x] = std::uint8_t((s >= 7) | (s >= 10) << 1);
            }
        }
    }
    constexpr std::int64_t band = 64;
    std::int32_t weakRun[band], strongRun[band];
    for (std::int64_t x0 = 0; x0 < W; x0 += band) {
        const std::int64_t x1 = std::min(W, x0 + band);
        for (std::int64_t x = x0; x < x1; ++x) {
            weakRun[x - x0] = strongRun[x - x0] = 0;
            t.colWeak[std::size_t(x * (H + 1))] = 0;
            t.colStrong[std::size_t(x * (H + 1))] = 0;
        }
        for (std::int64_t y = 0; y < H; ++y) {
            const std::uint8_t* lf = leftFlags.data() + y * W;
            for (std::int64_t x = x0; x < x1; ++x) {
                const std::uint8_t f = lf[x];
                weakRun[x - x0] += f & 1;
                strongRun[x - x0] += f >> 1;
                t.colWeak[std::size_t(x * (H + 1) + y + 1)] = EdgeTables::Count(weakRun[x - x0]);
                t.colStrong[std::size_t(x * (H + 1) + y + 1)] = EdgeTables::Count(strongRun[x - x0]);
                t.vEdge[std::size_t(x * H + y)] = f >> 1;
            }
        }
    }
}

Workspace& threadWorkspace()
{
    thread_local Workspace workspace;
    return workspace;
}

void releaseThreadWorkspace()
{
    Workspace& w = threadWorkspace();
    w = Workspace{};
}

namespace {

struct CutLine {
    std::int64_t pos;
    double cov;
};

// Groups neighbouring candidates (within 3), keeps each group's best, thins to lines `minSide`
// apart; empty when 10 or more remain.
std::vector<CutLine> thinCutLines(const std::vector<CutLine>& candidates, std::int64_t minSide)
{
    std::vector<CutLine> reps;
    std::int64_t previous = 0;
    for (const CutLine& c : candidates) {
        if (!reps.empty() && c.pos - previous <= 3) {
            if (c.cov > reps.back().cov) reps.back() = c;
        } else {
            reps.push_back(c);
        }
        previous = c.pos;
    }
    std::vector<CutLine> kept;
    for (const CutLine& r : reps) {
        if (kept.empty() || r.pos >= kept.back().pos + minSide)
            kept.push_back(r);
        else if (r.cov > kept.back().cov)
            kept.back() = r;
    }
    if (kept.size() >= 10) kept.clear();
    return kept;
}

}  // namespace

CutResult xyCut(const EdgeTables& tables, const Thresholds& t)
{
    CutResult out;
    out.candidates.reserve(192);
    out.leaves.reserve(16);
    const std::int64_t W = tables.W, H = tables.H, minSide = t.minSide;
    std::function<void(std::int64_t, std::int64_t, std::int64_t, std::int64_t, int)> cut;
    cut = [&](std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, int depth) {
        const std::int64_t w = x1 - x0, h = y1 - y0;
        const auto leaf = [&] { out.leaves.push_back({x0, y0, x1, y1, 1}); };
        if (depth > 4 || (w < 2 * minSide && h < 2 * minSide)) return leaf();
        const std::int64_t mx = std::min<std::int64_t>(6, w / 10), my = std::min<std::int64_t>(6, h / 10);
        std::vector<CutLine> rows, cols;
        if (h >= 2 * minSide) {
            const std::int64_t xs = x0 + mx, xe = x1 - mx;
            std::vector<CutLine> found;
            for (std::int64_t y = y0 + minSide; y <= y1 - minSide; ++y) {
                if (y <= 0 || y >= H || xs >= xe) continue;
                const double cov = double(tables.rowCount(tables.rowWeak, y, xs, xe)) / double(xe - xs);
                if (cov >= 0.8) found.push_back({y, cov});
            }
            rows = thinCutLines(found, minSide);
        }
        if (w >= 2 * minSide) {
            const std::int64_t ys = y0 + my, ye = y1 - my;
            std::vector<CutLine> found;
            for (std::int64_t x = x0 + minSide; x <= x1 - minSide; ++x) {
                if (x <= 0 || x >= W || ys >= ye) continue;
                const double cov = double(tables.colCount(tables.colWeak, x, ys, ye)) / double(ye - ys);
                if (cov >= 0.8) found.push_back({x, cov});
            }
            cols = thinCutLines(found, minSide);
        }
        if (rows.empty() && cols.empty()) return leaf();
        bool horizontal = cols.empty();
        if (!rows.empty() && !cols.empty()) {
            const auto best = [](const std::vector<CutLine>& v) {
                double m = 0;
                for (const CutLine& l : v) m = std::max(m, l.cov);
                return m;
            };
            const double maxH = best(rows), maxV = best(cols);
            horizontal = std::abs(maxH - maxV) > 0.03 ? maxH > maxV : rows.size() <= cols.size();
        }
        const std::vector<CutLine>& lines = horizontal ? rows : cols;
        std::vector<std::int64_t> bounds{horizontal ? y0 : x0};
        for (const CutLine& l : lines) bounds.push_back(l.pos);
        bounds.push_back(horizontal ? y1 : x1);
        for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
            const std::int64_t a = bounds[i], b = bounds[i + 1];
            if (b - a < minSide) continue;
            if (horizontal) {
                out.candidates.push_back({x0, a, x1, b, 1});
                cut(x0, a, x1, b, depth + 1);
            } else {
                out.candidates.push_back({a, y0, b, y1, 1});
                cut(a, y0, b, y1, depth + 1);
            }
        }
    };
    cut(0, 0, W, H, 0);
    return out;
}

std::vector<PixelBox> detectPixelBoxes(const std::uint8_t* rgba, std::int64_t width, std::int64_t height, double pxPerPt)
{
    if (!rgba || width <= 0 || height <= 0) return {};
    Workspace& workspace = threadWorkspace();
    buildEdgeTables(rgba, width, height, workspace.tables, workspace.leftFlags);
    const EdgeTables& tables = workspace.tables;
    const Thresholds t = thresholds(pxPerPt);
    CutResult cut = xyCut(tables, t);
    std::vector<PixelBox> candidates = std::move(cut.candidates);
    appendPairedBoxes(rgba, tables, t, candidates);
    detectBorderlessIslands(rgba, width, height, t, cut.leaves, candidates);
    return deduplicateBoxes(candidates, width, height, pxPerPt);
}

std::vector<Rect> windowRects(const CaptureImage& image, const Plan& plan, const std::vector<PixelBox>& boxes)
{
    const double sx = plan.pixels.width() / double(plan.width), sy = plan.pixels.height() / double(plan.height);
    const double pw = image.image.width(), ph = image.image.height();
    const double sw = image.size.width, sh = image.size.height;
    std::vector<Rect> kept;
    kept.reserve(boxes.size());
    for (const PixelBox& b : boxes) {
        const double minX = plan.pixels.minX() + double(b.x0) * sx, minY = plan.pixels.minY() + double(b.y0) * sy;
        const double w = double(b.x1 - b.x0) * sx, h = double(b.y1 - b.y0) * sy;
        const Rect points(minX * sw / pw, (ph - (minY + h)) * sh / ph, w * sw / pw, h * sh / ph);
        const Rect clipped = points.intersection(plan.window);
        if (clipped.isNull() || clipped.isEmpty() || clipped.width() < 18 || clipped.height() < 16) continue;
        kept.push_back(clipped);
    }
    return CaptureHitChain::sanitizeControls(kept, plan.window);
}

}  // namespace detail

std::vector<Rect> detect(const CaptureImage& image, const Rect& windowLocalRect)
{
    using namespace detail;
    const std::optional<Plan> p = plan(image, windowLocalRect);
    if (!p) return {};
    TableVector<std::uint8_t>& bitmap = threadWorkspace().bitmap;
    if (!analysisBitmap(image, *p, bitmap)) return {};
    const std::vector<PixelBox> boxes = detectPixelBoxes(bitmap.data(), p->width, p->height, p->pxPerPt);
    if (boxes.empty()) return {};
    return windowRects(image, *p, boxes);
}

}  // namespace CaptureVisualRegions
