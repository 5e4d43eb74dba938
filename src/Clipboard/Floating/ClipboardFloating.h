#pragma once

#include "Capture/ScreenPins.h"
#include "ClipboardStore/ClipboardItem.h"

#include <QSize>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// Pinning history items on the screen: a text as a card picture, an image item's picture, or up
// to six image files. Every refusal is one beep. Main thread only.
namespace ClipboardFloating {

inline constexpr int textCardCharacterLimit = 2400;
inline constexpr QSize textCardMinimum{160, 64};
inline constexpr QSize textCardMaximum{456, 556};
inline constexpr int imageFileLimit = 6;

// What the floating operations do around the pin: the beep, hiding the panel (the caller skips it
// while the panel is pinned open) and the pinning itself (by default ScreenPins::shared()).
struct Actions {
    std::function<void()> beep;
    std::function<void()> hidePanel;
    std::function<void(PinPicture)> pin;
};

// The text card: the first 2,400 characters in 14-point text with 3 points between lines, wrapped
// at words within 420 × 520 points, on a rounded card 36 points larger (160 × 64 … 456 × 556),
// drawn at twice its size; dark or light colours. None when drawing or encoding fails.
std::optional<PinPicture> renderTextCard(const QString& text, bool dark);

// Pins an unmasked, non-empty text item as a card; beeps for anything else.
void floatText(const ClipboardItem& item, bool dark, const Actions& actions);
// Pins an image item (its stored file at `imageFile`) or the first six files of an image-files
// item; other items do nothing.
void floatImage(const ClipboardItem& item, const std::optional<QString>& imageFile, const Actions& actions);

}  // namespace ClipboardFloating
