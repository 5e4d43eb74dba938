#include "Capture/ScrollStitcher.h"

#include <QColorSpace>
#include <QSysInfo>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

using StitchIndex = std::int64_t;  // sizes and offsets

constexpr StitchIndex stitchPatchWidth = 8;
// A patch whose signature bytes differ by less than this between the frames did not change.
constexpr int stitchAnchorMinimumChange = 25;
constexpr int stitchAnchorMinimumScore = 16;
// Largest sum of absolute differences of a patch that still matches.
constexpr int stitchPatchMatchLimit = 48;
constexpr double stitchDenseScoreWindow = 0.12;
constexpr std::size_t stitchDenseCandidateLimit = 100;
// Pixels that differ by at least this (|ΔR| + |ΔG| + |ΔB|) count as changed content.
constexpr int stitchChangedPoint = 37;
constexpr int stitchPointCap = 120;
constexpr StitchIndex stitchMinimumPoints = 12;
constexpr StitchIndex stitchSampleRows = 192;
constexpr StitchIndex stitchSampleColumns = 384;
// Pixels that differ by at least this make their column a changed one.
constexpr int stitchNarrowChange = 13;

int stitchPixelDistance(const std::uint8_t* a, const std::uint8_t* b)
{
    return std::abs(int(a[0]) - int(b[0])) + std::abs(int(a[1]) - int(b[1])) + std::abs(int(a[2]) - int(b[2]));
}

// Σ |a[i] − b[i]| over one patch of eight signature bytes.
int stitchPatchDistance(const std::uint8_t* a, const std::uint8_t* b)
{
    int sum = 0;
    for (StitchIndex i = 0; i < stitchPatchWidth; ++i) sum += std::abs(int(a[i]) - int(b[i]));
    return sum;
}

// 0xAARRGGBB words (with the bits of `opaque` set) as the little-endian words 0xAABBGGRR, which
// are R, G, B, A in memory. In blocks of a fixed length, which the compiler turns into vector code.
void stitchSwapRedAndBlue(const std::uint32_t* __restrict in, std::uint32_t* __restrict out, StitchIndex count,
                          std::uint32_t opaque)
{
    constexpr StitchIndex block = 16;
    const auto swap = [opaque](std::uint32_t p) {
        p |= opaque;
        return (p & 0xff00ff00u) | ((p >> 16) & 0xffu) | ((p & 0xffu) << 16);
    };
    StitchIndex x = 0;
    for (; x + block <= count; x += block)
        for (StitchIndex i = 0; i < block; ++i) out[x + i] = swap(in[x + i]);
    for (; x < count; ++x) out[x] = swap(in[x]);
}

// Writes `image` as premultiplied R, G, B, A bytes to `out` where that needs no more than putting the
// channels in order (sRGB or unspecified images of the screen's own formats); false leaves the
// conversion to Qt.
bool stitchCopyDirectly(const QImage& image, std::uint8_t* out)
{
    if (QSysInfo::ByteOrder != QSysInfo::LittleEndian) return false;
    const QColorSpace space = image.colorSpace();
    if (space.isValid() && space != ScrollStitcher::colorSpace()) return false;
    const QImage::Format format = image.format();
    const StitchIndex width = image.width();
    const StitchIndex height = image.height();
    if (format == QImage::Format_RGBA8888_Premultiplied) {
        for (StitchIndex y = 0; y < height; ++y)
            std::memcpy(out + y * 4 * width, image.constScanLine(int(y)), std::size_t(4 * width));
        return true;
    }
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied) return false;
    // Both hold 0xAARRGGBB words; RGB32 is opaque whatever its top byte says.
    const std::uint32_t opaque = format == QImage::Format_RGB32 ? 0xff000000u : 0u;
    for (StitchIndex y = 0; y < height; ++y)
        stitchSwapRedAndBlue(reinterpret_cast<const std::uint32_t*>(image.constScanLine(int(y))),
                             reinterpret_cast<std::uint32_t*>(out + y * 4 * width), width, opaque);
    return true;
}

// Appends `count` bytes from `from` to `to` in one block copy.
void stitchAppendRows(ScrollStitcher::Bytes& to, const std::uint8_t* from, std::size_t count)
{
    const std::size_t at = to.size();
    to.resize(at + count);
    if (count > 0) std::memcpy(to.data() + at, from, count);
}

}  // namespace

const QColorSpace& ScrollStitcher::colorSpace()
{
    static const QColorSpace space(QColorSpace::SRgb);
    return space;
}

std::optional<ScrollStitcher::Frame> ScrollStitcher::Frame::make(const QImage& image)
{
    const StitchIndex width = image.width();
    const StitchIndex height = image.height();
    if (width < minimumSide || height < minimumSide || height > maximumRows || width > maximumPixels / height)
        return std::nullopt;

    Frame frame;
    frame.width = width;
    frame.height = height;
    const StitchIndex stride = 4 * width;
    frame.pixels.resize(std::size_t(stride * height));
    if (!stitchCopyDirectly(image, frame.pixels.data())) {
        QImage source = image;
        const QColorSpace imageSpace = image.colorSpace();
        if (imageSpace.isValid() && imageSpace != colorSpace()) {
            source = image.convertedToColorSpace(colorSpace());
            if (source.isNull()) return std::nullopt;
        }
        const QImage converted = source.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
        if (converted.isNull() || converted.width() != width || converted.height() != height) return std::nullopt;
        for (StitchIndex y = 0; y < height; ++y)
            std::memcpy(frame.pixels.data() + y * stride, converted.constScanLine(int(y)), std::size_t(stride));
    }

    std::array<StitchIndex, signatureLength> sampleOffsets{};
    for (StitchIndex k = 0; k < signatureLength; ++k)
        sampleOffsets[std::size_t(k)] = 4 * std::min(width * (2 * k + 1) / (2 * signatureLength), width - 1);
    frame.rows.resize(std::size_t(signatureLength * height));
    for (StitchIndex y = 0; y < height; ++y) {
        const std::uint8_t* row = frame.pixels.data() + y * stride;
        std::uint8_t* signature = frame.rows.data() + y * signatureLength;
        for (StitchIndex k = 0; k < signatureLength; ++k) {
            const std::uint8_t* pixel = row + sampleOffsets[std::size_t(k)];
            signature[k] = std::uint8_t((3 * pixel[0] + 6 * pixel[1] + pixel[2]) / 10);
        }
    }
    return frame;
}

std::optional<ScrollStitcher> ScrollStitcher::make(const QImage& first, int maximumHeight)
{
    auto frame = Frame::make(first);
    if (!frame) return std::nullopt;
    const StitchIndex limit = std::min({StitchIndex(maximumHeight), Frame::maximumRows, Frame::maximumPixels / frame->width});
    if (frame->height > limit) return std::nullopt;
    ScrollStitcher stitcher;
    stitcher.m_width = frame->width;
    stitcher.m_height = frame->height;
    stitcher.m_previous = std::move(*frame);
    stitcher.m_start = 0;
    stitcher.m_maximumHeight = limit;
    stitcher.m_prefix.reserve(std::size_t(limit * 4 * stitcher.m_width));
    return stitcher;
}

std::vector<ScrollStitcher::Anchor> ScrollStitcher::anchors(const Frame& frame) const
{
    const StitchIndex height = frame.height;
    const StitchIndex band = height < 96 ? 2 : height / 48;
    const StitchIndex length = Frame::signatureLength;
    const std::uint8_t* next = frame.rows.data();
    const std::uint8_t* last = m_previous.rows.data();
    std::vector<Anchor> found;
    for (StitchIndex bandStart = 1; bandStart < height - 1; bandStart += band) {
        const StitchIndex bandEnd = std::min(bandStart + band, height - 1);
        int bestScore = stitchAnchorMinimumScore;
        std::optional<Anchor> pick;
        for (StitchIndex y = bandStart; y < bandEnd; ++y) {
            for (StitchIndex column = 0; column < length; column += stitchPatchWidth) {
                const std::uint8_t* here = next + y * length + column;
                const int change = stitchPatchDistance(here, last + y * length + column);
                if (change < stitchAnchorMinimumChange) continue;
                const int up = stitchPatchDistance(here - length, here);
                const int down = stitchPatchDistance(here + length, here);
                const int score = std::min(change, 3 * std::max(up, down));
                if (score > bestScore) {
                    bestScore = score;
                    pick = Anchor{y, column};
                }
            }
        }
        if (pick) found.push_back(*pick);
    }
    return found;
}

std::optional<std::pair<StitchIndex, StitchIndex>> ScrollStitcher::alignment(const Frame& frame,
                                                                             const std::vector<Anchor>& anchors) const
{
    const StitchIndex height = frame.height;
    const StitchIndex length = Frame::signatureLength;
    const std::uint8_t* next = frame.rows.data();
    const std::uint8_t* last = m_previous.rows.data();
    const auto distance = [&](const Anchor& anchor, StitchIndex previousRow) {
        return stitchPatchDistance(next + anchor.row * length + anchor.column, last + previousRow * length + anchor.column);
    };

    const StitchIndex overlap = height < 64 ? 16 : height / 4;
    const StitchIndex reach = height - overlap;
    const StitchIndex spread = height < 140 ? height / 5 : 28;

    struct Dense {
        StitchIndex shift;
        double score;
    };
    std::vector<Dense> dense;
    std::vector<StitchIndex> sparse;
    for (StitchIndex shift = -reach; shift <= reach; ++shift) {
        if (shift == 0) continue;
        StitchIndex inRange = 0;
        StitchIndex matching = 0;
        StitchIndex total = 0;
        StitchIndex lowest = 0;
        StitchIndex highest = 0;
        for (const Anchor& anchor : anchors) {
            const StitchIndex other = anchor.row + shift;
            if (other < 0 || other >= height) continue;
            ++inRange;
            const int sad = distance(anchor, other);
            if (sad > stitchPatchMatchLimit) continue;
            if (matching == 0) lowest = anchor.row;
            highest = anchor.row;
            ++matching;
            total += 64 - sad;
        }
        if (matching >= 4 && 5 * matching >= 4 * inRange && highest - lowest >= spread)
            dense.push_back({shift, double(total) / double(64 * inRange)});
        else if (matching >= 2 && matching == inRange && total >= 56 * inRange)
            sparse.push_back(shift);
    }

    std::optional<StitchIndex> chosen;
    if (!dense.empty()) {
        double best = dense.front().score;
        for (const Dense& candidate : dense) best = std::max(best, candidate.score);
        std::vector<StitchIndex> close;
        for (const Dense& candidate : dense)
            if (candidate.score > best - stitchDenseScoreWindow) close.push_back(candidate.shift);
        if (close.size() >= stitchDenseCandidateLimit) return std::nullopt;
        chosen = close.size() == 1 ? std::optional<StitchIndex>(close.front()) : verify(close, frame, anchors, false);
    } else if (sparse.size() == 1) {
        chosen = verify(sparse, frame, anchors, true);
    }
    if (!chosen) return std::nullopt;
    const StitchIndex shift = *chosen;
    if (shift < 0) return std::pair{shift, StitchIndex(0)};

    std::vector<StitchIndex> seams;
    for (const Anchor& anchor : anchors) {
        const StitchIndex other = anchor.row + shift;
        if (other >= m_start && other < height && distance(anchor, other) <= stitchPatchMatchLimit) seams.push_back(anchor.row);
    }
    if (!seams.empty()) return std::pair{shift, seams[seams.size() / 2]};

    // No anchor falls below the committed rows: accept the shift only when the uncommitted rows of
    // the previous frame reappear byte for byte in the new one.
    const StitchIndex seam = m_start - shift;
    if (seam < 0) return std::nullopt;
    const StitchIndex stride = 4 * m_width;
    const auto bytes = std::size_t((height - m_start) * stride);
    if (std::memcmp(m_previous.pixels.data() + m_start * stride, frame.pixels.data() + seam * stride, bytes) != 0)
        return std::nullopt;
    return std::pair{shift, seam};
}

std::optional<StitchIndex> ScrollStitcher::verify(const std::vector<StitchIndex>& shifts, const Frame& frame,
                                                  const std::vector<Anchor>& anchors, bool sparse) const
{
    const StitchIndex width = frame.width;
    const StitchIndex height = frame.height;
    const StitchIndex stride = 4 * width;
    StitchIndex top = 0;
    StitchIndex bottom = height;
    if (!sparse && !anchors.empty()) {
        top = std::max(StitchIndex(0), anchors.front().row - height / 48);
        bottom = std::min(height, anchors.back().row + height / 48 + 1);
    }
    const StitchIndex rowStep = bottom - top < stitchSampleRows ? 1 : (bottom - top) / stitchSampleRows;
    const StitchIndex columnStep = width < stitchSampleColumns ? 1 : width / stitchSampleColumns;
    const std::uint8_t* next = frame.pixels.data();
    const std::uint8_t* last = m_previous.pixels.data();

    // The changed points, row by row: their byte offsets within a row, and the pixel of each frame.
    struct ChangedRow {
        StitchIndex y;
        std::size_t first;
        std::size_t end;
    };
    std::vector<ChangedRow> changedRows;
    std::vector<StitchIndex> offsets;
    std::vector<std::array<std::uint8_t, 4>> nextPixels;
    std::vector<std::array<std::uint8_t, 4>> lastPixels;
    for (StitchIndex y = top; y < bottom; y += rowStep) {
        const std::size_t first = offsets.size();
        const std::uint8_t* nextRow = next + y * stride;
        const std::uint8_t* lastRow = last + y * stride;
        for (StitchIndex x = 1; x < width - 1; x += columnStep) {
            if (stitchPixelDistance(nextRow + 4 * x, lastRow + 4 * x) < stitchChangedPoint) continue;
            offsets.push_back(4 * x);
            nextPixels.push_back({nextRow[4 * x], nextRow[4 * x + 1], nextRow[4 * x + 2], 0});
            lastPixels.push_back({lastRow[4 * x], lastRow[4 * x + 1], lastRow[4 * x + 2], 0});
        }
        if (offsets.size() > first) changedRows.push_back({y, first, offsets.size()});
    }

    const auto inside = [&](StitchIndex y) { return y >= top && y < bottom; };
    // Σ min(120, |Δ|) of the points of `row` against `other`, a row of the other frame.
    const auto rowSum = [&](const ChangedRow& row, const std::vector<std::array<std::uint8_t, 4>>& pixels,
                            const std::uint8_t* other) {
        StitchIndex sum = 0;
        for (std::size_t i = row.first; i < row.end; ++i)
            sum += std::min(stitchPointCap, stitchPixelDistance(pixels[i].data(), other + offsets[i]));
        return sum;
    };
    struct Scored {
        StitchIndex shift;
        double mean;
    };
    std::vector<Scored> scored;
    scored.reserve(shifts.size());
    for (const StitchIndex shift : shifts) {
        StitchIndex sum = 0;
        StitchIndex count = 0;
        for (const ChangedRow& row : changedRows) {
            if (!inside(row.y + shift)) continue;
            sum += rowSum(row, nextPixels, last + (row.y + shift) * stride);
            count += StitchIndex(row.end - row.first);
        }
        if (count < stitchMinimumPoints) continue;
        if (sparse) {
            StitchIndex reverse = 0;
            for (const ChangedRow& row : changedRows) {
                if (!inside(row.y - shift)) continue;
                sum += rowSum(row, lastPixels, next + (row.y - shift) * stride);
                reverse += StitchIndex(row.end - row.first);
            }
            if (reverse < stitchMinimumPoints) continue;
            count += reverse;
        }
        scored.push_back({shift, double(sum) / double(count)});
    }
    if (scored.empty()) return std::nullopt;
    std::size_t best = 0;
    for (std::size_t i = 1; i < scored.size(); ++i)
        if (scored[i].mean < scored[best].mean) best = i;
    const double bestMean = scored[best].mean;
    if (bestMean > (sparse ? 12.0 : 22.0)) return std::nullopt;
    for (std::size_t i = 0; i < scored.size(); ++i)
        if (i != best && !(scored[i].mean > 1.5 * bestMean + 0.4)) return std::nullopt;
    return scored[best].shift;
}

bool ScrollStitcher::hasOnlyNarrowChanges(const Frame& frame) const
{
    const StitchIndex width = frame.width;
    const StitchIndex height = frame.height;
    const StitchIndex stride = 4 * width;
    const auto bytes = std::size_t(stride * height);
    if (frame.pixels.size() != bytes || m_previous.pixels.size() != bytes) return false;
    const StitchIndex budget = width < 200 ? 4 : std::min(width / 50, StitchIndex(24));
    std::vector<bool> flagged(std::size_t(width), false);
    StitchIndex count = 0;
    for (StitchIndex y = 0; y < height; ++y) {
        const std::uint8_t* next = frame.pixels.data() + y * stride;
        const std::uint8_t* last = m_previous.pixels.data() + y * stride;
        if (std::memcmp(next, last, std::size_t(stride)) == 0) continue;
        for (StitchIndex x = 0; x < width; ++x) {
            if (flagged[std::size_t(x)]) continue;
            if (stitchPixelDistance(next + 4 * x, last + 4 * x) < stitchNarrowChange) continue;
            flagged[std::size_t(x)] = true;
            if (++count > budget) return false;
        }
    }
    return true;
}

ScrollStitcher::Progress ScrollStitcher::append(const QImage& image)
{
    // A spent stitcher (its result taken) accepts nothing more.
    if (m_height < 1) return Progress::noMatch;
    if (image.width() != m_width || image.height() != m_previous.height) return Progress::noMatch;
    auto frame = Frame::make(image);
    if (!frame) return Progress::noMatch;
    if (frame->rows == m_previous.rows) return Progress::unchanged;

    const std::vector<Anchor> found = anchors(*frame);
    if (found.size() >= 2) {
        if (const auto aligned = alignment(*frame, found)) {
            const auto [shift, seam] = *aligned;
            if (shift <= 0) return Progress::backwards;
            if (m_height + shift > m_maximumHeight) return Progress::overLimit;
            const StitchIndex stride = 4 * m_width;
            stitchAppendRows(m_prefix, m_previous.pixels.data() + m_start * stride,
                             std::size_t((shift + seam - m_start) * stride));
            m_height += shift;
            m_previous = std::move(*frame);
            m_start = seam;
            return Progress::appended;
        }
    }
    return hasOnlyNarrowChanges(*frame) ? Progress::unchanged : Progress::noMatch;
}

std::optional<QImage> ScrollStitcher::takeResult()
{
    if (m_height < 1) return std::nullopt;
    const StitchIndex height = m_height;
    m_height = 0;
    const StitchIndex stride = 4 * m_width;
    auto bytes = std::make_unique<Bytes>(std::move(m_prefix));
    m_prefix = {};
    stitchAppendRows(*bytes, m_previous.pixels.data() + m_start * stride, std::size_t((m_previous.height - m_start) * stride));
    if (StitchIndex(bytes->size()) != height * stride) return std::nullopt;
    // The image owns the buffer from here on and frees it with its last copy.
    QImage image(
        bytes->data(), int(m_width), int(height), qsizetype(stride), QImage::Format_RGBA8888_Premultiplied,
        [](void* owned) { delete static_cast<Bytes*>(owned); }, bytes.get());
    if (image.isNull()) return std::nullopt;
    bytes.release();
    image.setColorSpace(colorSpace());
    return image;
}
