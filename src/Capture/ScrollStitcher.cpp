#include "Capture/ScrollStitcher.h"

#include <QColorSpace>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace {

using Index = std::int64_t;

constexpr Index stitchPatchWidth = 8;
constexpr Index stitchPatchCount = ScrollStitcher::Frame::signatureLength / stitchPatchWidth;
// A patch whose signature bytes differ by less than this between the frames did not change.
constexpr int anchorMinimumChange = 25;
constexpr int anchorMinimumScore = 16;
// Largest sum of absolute differences of a patch that still matches.
constexpr int patchMatchLimit = 48;
constexpr double denseScoreWindow = 0.12;
constexpr std::size_t denseCandidateLimit = 100;
// Pixels that differ by at least this (|ΔR| + |ΔG| + |ΔB|) count as changed content.
constexpr int verifyChangedPoint = 37;
constexpr int verifyPointCap = 120;
constexpr Index verifyMinimumPoints = 12;
constexpr Index verifyTargetRows = 192;
constexpr Index verifyTargetColumns = 384;
// Pixels that differ by at least this make their column a changed one.
constexpr int narrowChangeThreshold = 13;

int pixelDistance(const std::uint8_t* a, const std::uint8_t* b)
{
    return std::abs(int(a[0]) - int(b[0])) + std::abs(int(a[1]) - int(b[1])) + std::abs(int(a[2]) - int(b[2]));
}

// Σ |a[i] − b[i]| over one patch of eight signature bytes.
int patchDistance(const std::uint8_t* a, const std::uint8_t* b)
{
    int sum = 0;
    for (Index i = 0; i < stitchPatchWidth; ++i) sum += std::abs(int(a[i]) - int(b[i]));
    return sum;
}

} // namespace

const QColorSpace& ScrollStitcher::colorSpace()
{
    static const QColorSpace space(QColorSpace::SRgb);
    return space;
}

std::optional<ScrollStitcher::Frame> ScrollStitcher::Frame::make(const QImage& image)
{
    const Index width = image.width();
    const Index height = image.height();
    if (width < minimumSide || height < minimumSide || height > maximumRows || width > maximumPixels / height)
        return std::nullopt;

    QImage source = image;
    const QColorSpace imageSpace = image.colorSpace();
    if (imageSpace.isValid() && imageSpace != colorSpace()) {
        source = image.convertedToColorSpace(colorSpace());
        if (source.isNull()) return std::nullopt;
    }
    const QImage converted = source.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (converted.isNull() || converted.width() != width || converted.height() != height) return std::nullopt;

    Frame frame;
    frame.width = width;
    frame.height = height;
    const Index stride = 4 * width;
    if (converted.bytesPerLine() == stride) {
        const std::uint8_t* bits = converted.constBits();
        frame.pixels.assign(bits, bits + stride * height);
    } else {
        frame.pixels.resize(std::size_t(stride * height));
        for (Index y = 0; y < height; ++y)
            std::memcpy(frame.pixels.data() + y * stride, converted.constScanLine(int(y)), std::size_t(stride));
    }

    std::array<Index, signatureLength> sampleOffsets{};
    for (Index k = 0; k < signatureLength; ++k)
        sampleOffsets[std::size_t(k)] = 4 * std::min(width * (2 * k + 1) / (2 * signatureLength), width - 1);
    frame.rows.resize(std::size_t(signatureLength * height));
    for (Index y = 0; y < height; ++y) {
        const std::uint8_t* row = frame.pixels.data() + y * stride;
        std::uint8_t* signature = frame.rows.data() + y * signatureLength;
        for (Index k = 0; k < signatureLength; ++k) {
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
    const Index limit = std::min({Index(maximumHeight), Frame::maximumRows, Frame::maximumPixels / frame->width});
    if (frame->height > limit) return std::nullopt;
    ScrollStitcher stitcher;
    stitcher.m_width = frame->width;
    stitcher.m_height = frame->height;
    stitcher.m_previous = std::move(*frame);
    stitcher.m_start = 0;
    stitcher.m_maximumHeight = limit;
    return stitcher;
}

std::vector<ScrollStitcher::Anchor> ScrollStitcher::anchors(const Frame& frame) const
{
    const Index height = frame.height;
    const Index band = height < 96 ? 2 : height / 48;
    const Index length = Frame::signatureLength;
    const std::uint8_t* next = frame.rows.data();
    const std::uint8_t* last = m_previous.rows.data();
    std::vector<Anchor> found;
    for (Index bandStart = 1; bandStart < height - 1; bandStart += band) {
        const Index bandEnd = std::min(bandStart + band, height - 1);
        int bestScore = anchorMinimumScore;
        std::optional<Anchor> pick;
        for (Index y = bandStart; y < bandEnd; ++y) {
            for (Index column = 0; column < length; column += stitchPatchWidth) {
                const std::uint8_t* here = next + y * length + column;
                const int change = patchDistance(here, last + y * length + column);
                if (change < anchorMinimumChange) continue;
                const int up = patchDistance(here - length, here);
                const int down = patchDistance(here + length, here);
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

std::optional<std::pair<Index, Index>> ScrollStitcher::alignment(const Frame& frame,
                                                                 const std::vector<Anchor>& anchors) const
{
    const Index height = frame.height;
    const Index length = Frame::signatureLength;
    const std::uint8_t* next = frame.rows.data();
    const std::uint8_t* last = m_previous.rows.data();
    const auto distance = [&](const Anchor& anchor, Index previousRow) {
        return patchDistance(next + anchor.row * length + anchor.column, last + previousRow * length + anchor.column);
    };

    const Index overlap = height < 64 ? 16 : height / 4;
    const Index reach = height - overlap;
    const Index spread = height < 140 ? height / 5 : 28;

    struct Dense {
        Index shift;
        double score;
    };
    std::vector<Dense> dense;
    std::vector<Index> sparse;
    for (Index shift = -reach; shift <= reach; ++shift) {
        if (shift == 0) continue;
        Index inRange = 0;
        Index matching = 0;
        Index total = 0;
        Index lowest = 0;
        Index highest = 0;
        for (const Anchor& anchor : anchors) {
            const Index other = anchor.row + shift;
            if (other < 0 || other >= height) continue;
            ++inRange;
            const int sad = distance(anchor, other);
            if (sad > patchMatchLimit) continue;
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

    std::optional<Index> chosen;
    if (!dense.empty()) {
        double best = dense.front().score;
        for (const Dense& candidate : dense) best = std::max(best, candidate.score);
        std::vector<Index> close;
        for (const Dense& candidate : dense)
            if (candidate.score > best - denseScoreWindow) close.push_back(candidate.shift);
        if (close.size() >= denseCandidateLimit) return std::nullopt;
        chosen = close.size() == 1 ? std::optional<Index>(close.front()) : verify(close, frame, anchors, false);
    } else if (sparse.size() == 1) {
        chosen = verify(sparse, frame, anchors, true);
    }
    if (!chosen) return std::nullopt;
    const Index shift = *chosen;
    if (shift < 0) return std::pair{shift, Index(0)};

    std::vector<Index> seams;
    for (const Anchor& anchor : anchors) {
        const Index other = anchor.row + shift;
        if (other >= m_start && other < height && distance(anchor, other) <= patchMatchLimit) seams.push_back(anchor.row);
    }
    if (!seams.empty()) return std::pair{shift, seams[seams.size() / 2]};

    // No anchor falls below the committed rows: accept the shift only when the uncommitted rows of
    // the previous frame reappear byte for byte in the new one.
    const Index seam = m_start - shift;
    if (seam < 0) return std::nullopt;
    const Index stride = 4 * m_width;
    const auto bytes = std::size_t((height - m_start) * stride);
    if (std::memcmp(m_previous.pixels.data() + m_start * stride, frame.pixels.data() + seam * stride, bytes) != 0)
        return std::nullopt;
    return std::pair{shift, seam};
}

std::optional<Index> ScrollStitcher::verify(const std::vector<Index>& shifts, const Frame& frame,
                                            const std::vector<Anchor>& anchors, bool sparse) const
{
    const Index width = frame.width;
    const Index height = frame.height;
    const Index stride = 4 * width;
    Index top = 0;
    Index bottom = height;
    if (!sparse && !anchors.empty()) {
        top = std::max(Index(0), anchors.front().row - height / 48);
        bottom = std::min(height, anchors.back().row + height / 48 + 1);
    }
    const Index rowStep = bottom - top < verifyTargetRows ? 1 : (bottom - top) / verifyTargetRows;
    const Index columnStep = width < verifyTargetColumns ? 1 : width / verifyTargetColumns;
    const std::uint8_t* next = frame.pixels.data();
    const std::uint8_t* last = m_previous.pixels.data();
    const auto at = [stride](const std::uint8_t* pixels, Index x, Index y) { return pixels + y * stride + 4 * x; };

    struct Point {
        Index x;
        Index y;
    };
    std::vector<Point> changed;
    for (Index y = top; y < bottom; y += rowStep)
        for (Index x = 1; x < width - 1; x += columnStep)
            if (pixelDistance(at(next, x, y), at(last, x, y)) >= verifyChangedPoint) changed.push_back({x, y});

    const auto inside = [&](Index y) { return y >= top && y < bottom; };
    struct Scored {
        Index shift;
        double mean;
    };
    std::vector<Scored> scored;
    scored.reserve(shifts.size());
    for (const Index shift : shifts) {
        Index sum = 0;
        Index count = 0;
        for (const Point& point : changed) {
            if (!inside(point.y + shift)) continue;
            sum += std::min(verifyPointCap, pixelDistance(at(next, point.x, point.y), at(last, point.x, point.y + shift)));
            ++count;
        }
        if (count < verifyMinimumPoints) continue;
        if (sparse) {
            Index reverse = 0;
            for (const Point& point : changed) {
                if (!inside(point.y - shift)) continue;
                sum += std::min(verifyPointCap,
                                pixelDistance(at(last, point.x, point.y), at(next, point.x, point.y - shift)));
                ++reverse;
            }
            if (reverse < verifyMinimumPoints) continue;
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
    const Index width = frame.width;
    const Index height = frame.height;
    const Index stride = 4 * width;
    const auto bytes = std::size_t(stride * height);
    if (frame.pixels.size() != bytes || m_previous.pixels.size() != bytes) return false;
    const Index budget = width < 200 ? 4 : std::min(width / 50, Index(24));
    std::vector<bool> flagged(std::size_t(width), false);
    Index count = 0;
    for (Index y = 0; y < height; ++y) {
        const std::uint8_t* next = frame.pixels.data() + y * stride;
        const std::uint8_t* last = m_previous.pixels.data() + y * stride;
        if (std::memcmp(next, last, std::size_t(stride)) == 0) continue;
        for (Index x = 0; x < width; ++x) {
            if (flagged[std::size_t(x)]) continue;
            if (pixelDistance(next + 4 * x, last + 4 * x) < narrowChangeThreshold) continue;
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
            const Index stride = 4 * m_width;
            const auto first = m_previous.pixels.begin() + std::ptrdiff_t(m_start * stride);
            const auto end = m_previous.pixels.begin() + std::ptrdiff_t((shift + seam) * stride);
            if (m_prefix.capacity() < m_prefix.size() + std::size_t(end - first)) {
                // Grow by doubling, but never past what the limit can need.
                const std::size_t most = std::size_t(m_maximumHeight * stride);
                m_prefix.reserve(std::min(most, std::max(2 * m_prefix.capacity(), m_prefix.size() + std::size_t(end - first))));
            }
            m_prefix.insert(m_prefix.end(), first, end);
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
    const Index height = m_height;
    m_height = 0;
    const Index stride = 4 * m_width;
    auto bytes = new std::vector<std::uint8_t>(std::move(m_prefix));
    m_prefix = {};
    bytes->insert(bytes->end(), m_previous.pixels.begin() + std::ptrdiff_t(m_start * stride), m_previous.pixels.end());
    if (Index(bytes->size()) != height * stride) {
        delete bytes;
        return std::nullopt;
    }
    QImage image(
        bytes->data(), int(m_width), int(height), qsizetype(stride), QImage::Format_RGBA8888_Premultiplied,
        [](void* owned) { delete static_cast<std::vector<std::uint8_t>*>(owned); }, bytes);
    if (image.isNull()) {
        delete bytes;
        return std::nullopt;
    }
    image.setColorSpace(colorSpace());
    return image;
}
