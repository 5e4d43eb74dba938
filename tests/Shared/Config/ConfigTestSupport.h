#pragma once

#include "Base/Json.h"
#include "Shared/Config/AppConfig.h"

#include <QUuid>

#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ConfigTest {

inline Json doc(const std::string& text)
{
    auto parsed = JsonIO::parse(std::string_view(text));
    if (!parsed) throw std::invalid_argument("test document is not JSON: " + text);
    return *parsed;
}

// One reading case: a section document and how the expected value differs from the defaults.
template <typename Section>
struct ReadCase {
    const char* name;
    std::string json;
    void (*expected)(Section&) = nullptr;  // none: the defaults
};

// A configuration in which every optional field is present and most fields are off their defaults.
inline AppConfig fullConfig()
{
    AppConfig c;
    c.keyboard.enabled = false;
    c.keyboard.layout = KeyboardLayoutKind::mac;
    c.keyboard.ctrlAsCommand = false;
    c.keyboard.textNavigation = false;
    c.keyboard.systemShortcuts = false;
    c.keyboard.finderShortcuts = false;
    c.keyboard.captureShortcut = WinShortcut{0, 1 | 8};
    c.keyboard.captureTextShortcut = WinShortcut{65535, 15};
    c.keyboard.layouts = {{QStringLiteral("1452:591:Magic Keyboard"), KeyboardLayoutKind::windows},
                          {QStringLiteral("1133:49948:键盘"), KeyboardLayoutKind::mac}};
    c.keyboard.autoDetectLayout = false;
    c.keyboard.excludedApps = {QStringLiteral("com.example.game"), QStringLiteral("com.example.vm")};

    c.mouse.enabled = false;
    c.mouse.defaults = MouseDeviceSettings{false, 1.75, false, false, 7};
    c.mouse.devices = {{QStringLiteral("1133:16507:MX"), MouseDeviceSettings{true, 0.375, true, false, 20}},
                       {QStringLiteral("unknown"), MouseDeviceSettings{false, 8.0, false, true, 1}}};
    c.mouse.backButton = SideButtonSetting{SideButtonAction::shortcut, WinShortcut{48, 2}};
    c.mouse.forwardButton = SideButtonSetting{SideButtonAction::clipboardHistory, WinShortcut{9, 4}};
    c.mouse.ctrlWheelZoom = false;
    c.mouse.cursorScale = 2.5;

    c.clipboard.enabled = false;
    c.clipboard.maxItems = 1000;
    c.clipboard.maxDays = 30;
    c.clipboard.recordImages = false;
    c.clipboard.keepDuplicates = true;
    c.clipboard.pastePlainByDefault = true;
    c.clipboard.clickToPaste = true;
    c.clipboard.keepPlaceOnPaste = true;
    c.clipboard.openPinned = true;
    c.clipboard.restorePreview = true;
    c.clipboard.openShortcut = WinShortcut{9, 4};
    c.clipboard.pastePlainShortcut = WinShortcut{9, 1 | 8 | 2};
    c.clipboard.excludedApps = {QStringLiteral("com.example.passwords")};
    c.clipboard.batchSeparator = ClipboardBatchSeparator::tab;
    c.clipboard.defaultOpenFilter = QStringLiteral("pinned");
    c.clipboard.sync.enabled = true;
    c.clipboard.sync.deviceName = QStringLiteral("书房的 Mac \"quoted\"\n");
    c.clipboard.sync.syncText = false;
    c.clipboard.sync.syncImages = false;
    c.clipboard.sync.syncFiles = false;
    c.clipboard.sync.autoWritePasteboard = false;
    c.clipboard.sync.notifyIncomingFiles = false;
    c.clipboard.sync.allowPairingRequests = false;
    c.clipboard.sync.autoDownloadFileLimitMB = 100;
    c.clipboard.sync.maxCacheMB = 20480;
    c.clipboard.sync.listenPort = 65535;
    c.clipboard.sync.manualPeers = {QStringLiteral("10.0.0.7"), QStringLiteral("[fe80::1]:37219")};
    c.clipboard.sync.deviceAutoWriteOverrides = {{QStringLiteral("peer-a"), true}, {QStringLiteral("peer-b"), false}};

    c.fileSearch.enabled = false;
    c.fileSearch.activated = true;
    c.fileSearch.includeExternalDrives = false;
    c.fileSearch.indexedLocations = {
        FileSearchLocation{QUuid::fromString(QStringLiteral("6F1C1D2E-8A41-4C8B-9D3E-2B7F00A1C0DE")),
                           QStringLiteral("/Users/me/文档"), std::nullopt},
        FileSearchLocation{
            QUuid::fromString(QStringLiteral("00000000-0000-0000-0000-000000000001")), QStringLiteral("/Volumes/team/plans"),
            FileSearchLocation::Share{QStringLiteral("nas.local"), QStringLiteral("team"), QStringLiteral("/plans")}}};
    c.fileSearch.searchContents = false;
    c.fileSearch.searchImageText = false;

    c.capture.saveDirectory = QStringLiteral("/Users/me/Desktop/截图");
    c.window = WindowConfig{false, false, false};
    c.update.automatic = false;
    c.performance = PerformanceConfig{
        false, false, true, false, true, PerformanceMenuBarStyle::trend, false, PerformanceRefreshInterval::tenSeconds};
    return c;
}

}  // namespace ConfigTest

namespace ConfigTest {

// Reads every case with Section::fromJson and compares the whole value, so that a case also
// shows that the fields it does not mention kept their defaults.
template <typename Section>
void expectReads(const std::vector<ReadCase<Section>>& cases)
{
    for (const auto& c : cases) {
        Section expected;
        if (c.expected) c.expected(expected);
        const Section actual = Section::fromJson(doc(c.json));
        EXPECT_TRUE(actual == expected) << c.name << "\n  read: " << actual.toJson().dump()
                                        << "\n  want: " << expected.toJson().dump();
    }
}

}  // namespace ConfigTest
