#pragma once

#include <QString>

#include <cstdint>

// The attribute names and node numbering that the simulated accessibility's tree and its answering
// layer share.
namespace SimAXNames {

// Node ids of the program's own windows: this bit and the window number.
inline constexpr std::uint64_t ownWindowBit = std::uint64_t(1) << 40;

inline const QString kRole = QStringLiteral("AXRole");
inline const QString kSubrole = QStringLiteral("AXSubrole");
inline const QString kTitle = QStringLiteral("AXTitle");
inline const QString kPosition = QStringLiteral("AXPosition");
inline const QString kSize = QStringLiteral("AXSize");
inline const QString kMinimized = QStringLiteral("AXMinimized");
inline const QString kFullScreen = QStringLiteral("AXFullScreen");
inline const QString kParent = QStringLiteral("AXParent");
inline const QString kChildren = QStringLiteral("AXChildren");
inline const QString kWindow = QStringLiteral("AXWindow");
inline const QString kWindows = QStringLiteral("AXWindows");
inline const QString kFocusedWindow = QStringLiteral("AXFocusedWindow");
inline const QString kFocusedElement = QStringLiteral("AXFocusedUIElement");
inline const QString kFocusedApplication = QStringLiteral("AXFocusedApplication");
inline const QString kEnhanced = QStringLiteral("AXEnhancedUserInterface");
inline const QString kFrontmost = QStringLiteral("AXFrontmost");
inline const QString kValue = QStringLiteral("AXValue");
inline const QString kSelectedRange = QStringLiteral("AXSelectedTextRange");
inline const QString kCloseButton = QStringLiteral("AXCloseButton");
inline const QString kWindowRole = QStringLiteral("AXWindow");

}  // namespace SimAXNames
