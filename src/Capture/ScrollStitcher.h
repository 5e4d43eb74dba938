#pragma once

#include "Base/BulkMemory.h"

#include <QImage>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

class QColorSpace;

// Joins the frames of a scrolling capture into one tall image. Each frame is a still of the same
// screen region; between two frames the content has scrolled by some rows, or not at all, or back.
// The vertical shift between the last accepted frame and a new one is found by comparing compact
// per-row signatures, confirmed on sampled pixels where the signatures leave doubt, and the frames
// are cut at a row where both agree. Committed rows go into one growing buffer; only the last frame
// is kept in full beside them.
//
// A plain value that works only on image data: no locks, no screen. Its owner runs its operations
// one at a time (ScrollAssembly).
class ScrollStitcher {
public:
    // Buffers that grow without zeroing (every byte is written before it is read); frames and
    // results come straight from the system's large pages.
    using Bytes = std::vector<std::uint8_t, BulkAllocator<std::uint8_t>>;

    // A frame redrawn as 8-bit R, G, B, A in memory order, alpha premultiplied, sRGB, rows top to
    // bottom with exactly 4 × width bytes each, and its row signature: 96 bytes a row, byte k of
    // row y at y × 96 + k being the luma of the pixel at the centre of the k-th of 96 equal strips.
    struct Frame {
        std::int64_t width = 0;
        std::int64_t height = 0;
        Bytes pixels;
        Bytes rows;

        static constexpr std::int64_t signatureLength = 96;
        static constexpr std::int64_t minimumSide = 32;
        static constexpr std::int64_t maximumRows = 30000;
        static constexpr std::int64_t maximumPixels = 32'000'000;

        // Absent for an image below 32 pixels on a side, above 30000 rows or 32,000,000 pixels, or
        // one that cannot be converted.
        static std::optional<Frame> make(const QImage& image);

        bool operator==(const Frame&) const = default;
    };

    // A patch of eight signature bytes of one row of a new frame; `column` is 0, 8, …, 88.
    struct Anchor {
        std::int64_t row = 0;
        std::int64_t column = 0;
        bool operator==(const Anchor&) const = default;
    };

    // The outcome of one append; the numbers are part of the type.
    enum class Progress { appended = 0, unchanged = 1, backwards = 2, noMatch = 3, overLimit = 4 };

    // The colour space of every frame and result, made once.
    static const QColorSpace& colorSpace();

    // The stitcher over `first`, its result limited to min(maximumHeight, 30000,
    // floor(32,000,000 / width)) rows. Absent when the frame cannot be read or is already taller
    // than that limit.
    static std::optional<ScrollStitcher> make(const QImage& first, int maximumHeight);

    // Aligns `frame` with the last accepted frame and grows the result by the shift when it moved
    // down. Every outcome but `appended` leaves the stitcher exactly as it was.
    Progress append(const QImage& frame);

    // The joined image (RGBA8888 premultiplied, sRGB, owning the stitched bytes); absent once taken.
    // Spends the stitcher: its height becomes 0.
    std::optional<QImage> takeResult();

    std::int64_t width() const { return m_width; }
    std::int64_t height() const { return m_height; }
    std::int64_t maximumHeight() const { return m_maximumHeight; }

    bool operator==(const ScrollStitcher&) const = default;

private:
    friend class ScrollStitcherTestAccess;

    ScrollStitcher() = default;

    std::vector<Anchor> anchors(const Frame& frame) const;
    // (shift, seam) of `frame` against the previous frame; needs at least two anchors.
    std::optional<std::pair<std::int64_t, std::int64_t>> alignment(const Frame& frame, const std::vector<Anchor>& anchors) const;
    std::optional<std::int64_t> verify(const std::vector<std::int64_t>& shifts, const Frame& frame,
                                       const std::vector<Anchor>& anchors, bool sparse) const;
    bool hasOnlyNarrowChanges(const Frame& frame) const;

    // The last accepted frame.
    Frame m_previous;
    // The committed rows, 4 × width bytes each. Room for the limit is reserved at the start: the
    // buffer never moves, and only the rows written take memory.
    Bytes m_prefix;
    // The first row of the previous frame that is not committed yet.
    std::int64_t m_start = 0;
    std::int64_t m_maximumHeight = 0;
    std::int64_t m_width = 0;
    // Rows in the prefix + previous height − start, at most the maximum height.
    std::int64_t m_height = 0;
};
