#pragma once

#include <QString>

#include <optional>

#include <vector>

// One entry of the size popover: a size in pixels (1920 × 1080) or a width-to-height ratio (16 : 9).
// Two presets are the same when all three fields are equal.
struct CaptureSizePreset {
    int width = 0;
    int height = 0;
    bool isRatio = false;

    bool operator==(const CaptureSizePreset&) const = default;

    // "1920 × 1080" for a size, "16 : 9" for a ratio.
    QString displayTitle() const;

    // One entry such as "1920x1080", "16:9" or "4：3" (white space anywhere is dropped); none when
    // it is not two whole numbers from 1 to 99999 around one of "x", "×", "*", ":", "：".
    static std::optional<CaptureSizePreset> parse(const QString& entry);
    // The comma-separated entries of `text`, invalid and repeated ones skipped, at most `limit`.
    static std::vector<CaptureSizePreset> parseList(const QString& text, int limit);
    // The entries joined by ",", sizes as "WxH" and ratios as "W:H".
    static QString serialize(const std::vector<CaptureSizePreset>& presets);

    // The list a canvas starts with.
    static const std::vector<CaptureSizePreset>& defaults();
    static constexpr int limit = 12;
};
