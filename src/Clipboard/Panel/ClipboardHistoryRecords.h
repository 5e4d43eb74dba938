#pragma once

#include "ClipboardStore/ClipboardFingerprint.h"
#include "ClipboardStore/ClipboardItem.h"
#include "ClipboardStore/ClipboardNoteColor.h"

#include <QHashFunctions>
#include <QLocale>
#include <QString>
#include <QUuid>

#include <cstddef>
#include <optional>

// The small value records the history list works with: a row per result, the key its height is
// cached under, everything a live cell renders and the environment it renders in.

// Text sizes a user may choose. Linux has no such setting, so the list runs at `large`; the
// caption line still scales by the size's factor.
enum class DynamicTypeSize {
    xSmall,
    small,
    medium,
    large,
    xLarge,
    xxLarge,
    xxxLarge,
    accessibility1,
    accessibility2,
    accessibility3,
    accessibility4,
    accessibility5
};

struct CellEnvironment {
    enum class ControlActiveState { key, active, inactive };
    enum class ColorScheme { light, dark };

    DynamicTypeSize dynamicTypeSize = DynamicTypeSize::large;
    ControlActiveState controlActiveState = ControlActiveState::key;
    Qt::LayoutDirection layoutDirection = Qt::LeftToRight;
    QLocale locale;
    ColorScheme colorScheme = ColorScheme::light;
    bool isEnabled = true;

    bool operator==(const CellEnvironment&) const = default;
};

struct RowDescriptor {
    int logicalIndex = 0;
    ClipboardItem item;
    // "已固定" or "最近" on the row that starts a section.
    std::optional<QString> groupTitle;
    QString previewText;
    // For a picture whose recognised text is searched: the line that matches the query.
    std::optional<QString> matchedImageLine;
};

// A row's height stays valid while this key stays equal: content, note, masking, section title,
// first-row position, matched line, width in tenths of a point and type size.
struct RowHeightKey {
    QUuid id;
    ClipboardFingerprint fingerprint;
    std::optional<QString> note;
    std::optional<ClipboardNoteColor> noteColor;
    bool isMasked = false;
    std::optional<QString> groupTitle;
    bool isFirstRow = false;
    std::optional<QString> matchedImageLine;
    long long widthTenths = 0;
    DynamicTypeSize dynamicTypeSize = DynamicTypeSize::large;

    bool operator==(const RowHeightKey&) const = default;

    static RowHeightKey make(const RowDescriptor& descriptor, double rowWidth, DynamicTypeSize size);
    // The width × 10, rounded to the nearest integer with halves away from zero.
    static long long tenths(double width);
};

std::size_t qHash(const RowHeightKey& key, std::size_t seed = 0) noexcept;

// Everything a live cell draws. A cell renders again exactly when its payload changes.
struct CellPayload {
    ClipboardItem item;
    QString previewText;
    std::optional<QString> matchedImageLine;
    std::optional<QString> groupTitle;
    bool isFirstRow = false;
    bool opensAbove = false;
    bool isSelected = false;
    bool isHovered = false;
    std::optional<int> badgeNumber;
    bool badgeIsQuickPaste = false;
    bool isBatchSelected = false;
    bool clickToPaste = false;
    bool keepPlaceOnPaste = false;
    bool pastePlainByDefault = false;
    bool inGroupView = false;
    double rowWidth = 0;
    CellEnvironment environment;
    int timeEpoch = 0;

    bool operator==(const CellPayload&) const = default;
};
