#pragma once

#include "Platform/AppleEvents.h"

#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>

class AXUIElement;
struct RunningApplication;

// The folder shown in a window of the file manager ("com.apple.finder"), read through
// accessibility: the window's document, failing that the items of its focused file view. When
// neither gives a path, a caller may ask the file manager itself by Apple Event (windowURL),
// under the automation permission. Every read is bounded by short time-outs.
struct FinderSearchFolder {
    // Standardized path of the shown folder, when accessibility gave it.
    std::optional<QString> path;
    // The window's title (the folder's display name); never empty.
    QString title;
    // The window's number: read only in background mode, and only without a document path.
    std::optional<std::uint32_t> windowID;

    bool operator==(const FinderSearchFolder&) const = default;

    static inline const QString finderBundleID = QStringLiteral("com.apple.finder");
    static inline const QString windowIdentifier = QStringLiteral("FinderWindow");
    static constexpr double applicationTimeout = 0.05;
    static constexpr double windowNumberTimeout = 0.5;
    static constexpr double focusedElementTimeout = 0.03;
    static constexpr double itemTimeout = 0.025;
    static constexpr Duration itemSearchBudget = std::chrono::milliseconds(40);
    static constexpr int itemSearchMaxDepth = 3;
    static constexpr int childrenPerElement = 3;
    static constexpr Duration appleEventTimeout = std::chrono::seconds(1);
    // Wait for the reply, never interact.
    static constexpr int appleEventSendMode = AppleEvents::waitReply | AppleEvents::neverInteract;

    // The folder of the front file manager window, only while the file manager is in front.
    static std::optional<FinderSearchFolder> current();
    // The folder of the file manager's main window while another application is in front.
    static std::optional<FinderSearchFolder> forFileDialog();
    static std::optional<FinderSearchFolder> read(const RunningApplication& finder, bool background);

    // An error status of the automation check or of sending the event (the OSStatus domain).
    struct OSStatusError {
        int code = 0;
        bool operator==(const OSStatusError&) const = default;
    };
    struct WindowURL {
        std::optional<QUrl> url;  // a file URL, or nothing for an unusable reply
        std::optional<OSStatusError> error;  // set instead when the check or the send failed
    };
    // Asks the file manager for the URL of the folder shown in window `windowID`. Blocks for up
    // to the reply time-out (longer while the system asks the user): run it off the main thread.
    static WindowURL windowURL(std::uint32_t windowID, bool requestPermission);

private:
    struct ItemSearch {
        Duration deadline;
        QString title;
        bool isList = false;
    };
    static std::optional<QString> folder(const AXUIElement& element, int depth, const ItemSearch& search);
    // One object specifier: a record of "want", "form", "seld" and "from" coerced to "obj ".
    static std::optional<AEDescriptor> object(FourCharCode want, FourCharCode form, const AEDescriptor& key,
                                              const AEDescriptor& container);
};
