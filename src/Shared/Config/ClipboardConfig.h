#pragma once

#include "Base/JsonFwd.h"
#include "Shared/Config/ClipboardBatchSeparator.h"
#include "Shared/Config/ClipboardSyncConfig.h"
#include "Shared/Config/WinShortcut.h"

#include <QString>
#include <QStringList>

#include <optional>

// The clipboard section of the configuration: recording and retention of the history, the
// behaviour of its panel and of pasting, its shortcuts and, as `sync`, clipboard sharing.
struct ClipboardConfig {
    bool enabled = true;
    // Limit on the items that are not pinned, 10 … 1000.
    int maxItems = 200;
    // Items older than this many days are dropped, 0 … 3650; 0: no age limit.
    int maxDays = 0;
    bool recordImages = true;
    bool keepDuplicates = false;
    bool pastePlainByDefault = false;
    bool clickToPaste = false;
    bool keepPlaceOnPaste = false;
    bool openPinned = false;
    bool restorePreview = false;
    std::optional<WinShortcut> openShortcut;
    std::optional<WinShortcut> pastePlainShortcut;
    // Bundle identifiers whose copies are not recorded.
    QStringList excludedApps;
    ClipboardBatchSeparator batchSeparator = ClipboardBatchSeparator::newline;
    // The filter the panel opens with (a filter's raw value); any text is kept as read.
    QString defaultOpenFilter = QStringLiteral("all");
    ClipboardSyncConfig sync;

    bool operator==(const ClipboardConfig&) const = default;

    Json toJson() const;
    // Lenient, as a configuration section.
    static ClipboardConfig fromJson(const Json& value);
};
