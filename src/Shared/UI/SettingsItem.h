#pragma once

#include "Shared/PinyinIndex.h"
#include "Shared/SettingsTab.h"

#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <vector>

// One setting the settings window's search can find: the row that holds it (its anchor), its page,
// its Chinese title (also the title's localisation key) and fixed search words in Chinese and
// English. What matching needs that does not depend on the query is computed when the catalogue
// is built.
class SettingsItem {
public:
    // The anchors of the searchable rows; the raw value is the case's name.
    enum class ID {
        keyboardEnabled,
        keyboardMode,
        ctrlAsCommand,
        textNavigation,
        systemShortcuts,
        finderShortcuts,
        captureShortcuts,
        captureSaveDirectory,
        terminal,
        remoteDesktop,
        excludedApps,
        fileSearchEnabled,
        fileIndex,
        externalDrives,
        indexedLocations,
        fileContents,
        imageText,
        mouseEnabled,
        linearPointer,
        pointerSpeed,
        scrollDirection,
        linearScroll,
        scrollLines,
        perMouse,
        sideButtons,
        ctrlWheelZoom,
        cursorSize,
        displayScale,
        refreshRate,
        performanceEnabled,
        cpuUsage,
        gpuUsage,
        memoryUsage,
        chipTemperature,
        performanceMenuBarStyle,
        combinePerformanceProcessors,
        performanceRefreshInterval,
        windowSnap,
        dragToSnap,
        snapAssist,
        clipboardEnabled,
        clipboardShortcuts,
        maxItems,
        clipboardMaxDays,
        recordImages,
        clipboardKeepDuplicates,
        clipboardPastePlain,
        clipboardClickToPaste,
        clipboardKeepPlace,
        clipboardOpenPinned,
        clipboardRestorePreview,
        clipboardSyncEnabled,
        clipboardSyncDevices,
        clipboardSyncAutoWrite,
        clipboardSyncFiles,
        clipboardSyncManualPeers,
        clipboardPrivacy,
        clipboardExcludedApps,
        clipboardBackup,
        showInFinder,
        clearHistory,
        grantAll,
        accessibility,
        inputMonitoring,
        pasteboardPermission,
        fullDiskAccess,
        relaunch,
        launchAtLogin,
        language,
        version,
        autoUpdate,
        tilingConflict,
        stats,
        works,
        feedback
    };
    static constexpr int idCount = 75;

    static QString rawValue(ID id);
    static std::optional<ID> fromRawValue(const QString& raw);

    ID id;
    SettingsTab tab;
    QString title;
    QString keywords;
    // The title lower-cased, then its English title lower-cased.
    std::array<QString, 2> lowerTitles;
    PinyinIndex titlePinyin;
    QString lowerKeywords;
    PinyinIndex keywordsPinyin;

    // How well the entry answers a query as typed: 4 a title begins with it, 3 a title holds it,
    // 2 the Chinese title matches it by pinyin, 1 the keywords hold it or match it by pinyin, 0 not.
    int score(const QString& query) const;

    // The 75 entries in catalogue order, built once (English titles from the English translation).
    static const std::vector<SettingsItem>& all();
    // The catalogue built with another English lookup (the key itself when there is none).
    static std::vector<SettingsItem> build(const std::function<QString(const QString&)>& english);

    // Every entry scoring above 0, best first, equal scores in catalogue order.
    static std::vector<const SettingsItem*> search(const QString& query);
    static std::vector<const SettingsItem*> search(const QString& query, const std::vector<SettingsItem>& catalogue);
};
