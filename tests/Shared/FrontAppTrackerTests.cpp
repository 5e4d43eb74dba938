#include "Platform/Pasteboard.h"
#include "Platform/Sim/MemoryPasteboard.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimWorkspace.h"
#include "Shared/CaptureClipboard.h"
#include "Shared/FrontAppTracker.h"

#include <gtest/gtest.h>

#include <thread>

// Named, not anonymous: the test classes that derive from the fixture live outside it.
namespace FrontAppTrackerTestsFixtures {

class FrontAppTrackerTest : public ::testing::Test {
protected:
    FrontAppTrackerTest()
    {
        tracker.onApplicationWillSwitch = [this](const std::optional<QString>& left) {
            switches.push_back(left);
            currentDuringCallback.push_back(tracker.current.read());
        };
    }
    int launch(std::optional<QString> bundleID, std::optional<QString> name)
    {
        return sim->desktop().launch(std::move(bundleID), std::move(name)).pid;
    }
    void activate(int pid) { sim->desktop().activate(pid); }

    SimHost::Scope sim;
    FrontAppTracker& tracker = FrontAppTracker::shared();
    std::vector<std::optional<QString>> switches;
    std::vector<AppIdentity> currentDuringCallback;
};

}  // namespace FrontAppTrackerTestsFixtures

using namespace FrontAppTrackerTestsFixtures;

TEST_F(FrontAppTrackerTest, StartRecordsTheFrontApplicationWithoutASwitch)
{
    EXPECT_EQ(tracker.current.read(), AppIdentity{});
    EXPECT_EQ(tracker.keyboardLayout.read(), KeyboardLayoutKind::windows);
    tracker.start();
    tracker.start();  // a second start adds nothing
    EXPECT_EQ(tracker.current.read().bundleID, QStringLiteral(TOVRANE_BUNDLE_ID));
    EXPECT_EQ(tracker.current.read().name, QStringLiteral("Tovrane"));
    EXPECT_TRUE(switches.empty());

    activate(launch(QStringLiteral("com.apple.Safari"), QStringLiteral("Safari")));
    EXPECT_EQ(switches.size(), 1u);
}

TEST_F(FrontAppTrackerTest, TheWillSwitchCallbackSeesTheApplicationBeingLeft)
{
    tracker.start();
    const int safari = launch(QStringLiteral("com.apple.Safari"), QStringLiteral("Safari"));
    const int notes = launch(QStringLiteral("com.apple.Notes"), QStringLiteral("Notes"));
    activate(safari);
    activate(notes);
    ASSERT_EQ(switches,
              (std::vector<std::optional<QString>>{QStringLiteral(TOVRANE_BUNDLE_ID), QStringLiteral("com.apple.Safari")}));
    EXPECT_EQ(currentDuringCallback[1].bundleID, QStringLiteral("com.apple.Safari"));
    EXPECT_EQ(currentDuringCallback[1].name, QStringLiteral("Safari"));
    EXPECT_EQ(tracker.current.read().bundleID, QStringLiteral("com.apple.Notes"));
}

TEST_F(FrontAppTrackerTest, SwitchesCountOnlyWhenTheBundleIdentifierChanges)
{
    tracker.start();
    const int nameless1 = launch(std::nullopt, QStringLiteral("Helper 1"));
    const int nameless2 = launch(std::nullopt, QStringLiteral("Helper 2"));
    const int editor1 = launch(QStringLiteral("com.example.Editor"), QStringLiteral("Editor"));
    const int editor2 = launch(QStringLiteral("com.example.Editor"), QStringLiteral("Editor (2)"));

    activate(nameless1);  // to an application without identifier: a switch
    EXPECT_EQ(switches.size(), 1u);
    activate(nameless2);  // between two without: none, but the new name is recorded
    EXPECT_EQ(switches.size(), 1u);
    EXPECT_EQ(tracker.current.read().name, QStringLiteral("Helper 2"));
    activate(editor1);
    EXPECT_EQ(switches.back(), std::nullopt);
    activate(editor2);  // the same identifier again: no switch, identity stored again
    EXPECT_EQ(switches.size(), 2u);
    EXPECT_EQ(tracker.current.read().name, QStringLiteral("Editor (2)"));

    // A notification without an application records one without identifier and name.
    tracker.update(std::nullopt, true);
    EXPECT_EQ(switches.back(), QStringLiteral("com.example.Editor"));
    EXPECT_EQ(tracker.current.read(), AppIdentity{});
}

TEST_F(FrontAppTrackerTest, RecordsWhetherTheFrontApplicationIsARemoteOrVirtualMachineClient)
{
    tracker.start();
    struct Case {
        std::optional<QString> id;
        std::optional<QString> name;
        bool remote;
    };
    const Case cases[] = {
        {QStringLiteral("com.vmware.proxyApp.564d7f"), QStringLiteral("Notepad"), true},
        {QStringLiteral("com.example.Viewer"), QStringLiteral("My TeamViewer Host"), true},
        {std::nullopt, QStringLiteral("UTM"), true},
        {QStringLiteral("com.apple.TextEdit"), QStringLiteral("TextEdit"), false},
        {QStringLiteral("com.microsoft.rdc.macos"), std::nullopt, true},
    };
    for (const auto& c : cases) {
        activate(launch(c.id, c.name));
        EXPECT_EQ(tracker.current.read().isRemoteOrVM, c.remote) << (c.name ? c.name->toStdString() : "");
    }
}

TEST_F(FrontAppTrackerTest, TheInputSourceFollowsItsNotificationAlone)
{
    sim->simWorkspace().setInputSourceID(QStringLiteral("com.apple.keylayout.US"));
    tracker.start();
    EXPECT_EQ(tracker.inputSourceID.read(), QStringLiteral("com.apple.keylayout.US"));
    const AppIdentity before = tracker.current.read();

    sim->simWorkspace().setInputSourceID(QStringLiteral("com.apple.inputmethod.SCIM.ITABC"));
    EXPECT_EQ(tracker.inputSourceID.read(), QStringLiteral("com.apple.inputmethod.SCIM.ITABC"));
    sim->simWorkspace().setInputSourceID(std::nullopt);
    EXPECT_EQ(tracker.inputSourceID.read(), std::nullopt);
    EXPECT_EQ(tracker.current.read(), before);
    EXPECT_TRUE(switches.empty());
}

TEST_F(FrontAppTrackerTest, ModeFlagsAndTheLayoutAreSharedWithTheEventTapThread)
{
    Locked<bool>* flags[] = {&tracker.clipboardPanelActive, &tracker.fileSearchPanelActive,  &tracker.snapAssistActive,
                             &tracker.captureActive,        &tracker.scrollingCaptureActive, &tracker.recordingShortcut};
    for (Locked<bool>* flag : flags) EXPECT_FALSE(flag->read());
    for (std::size_t i = 0; i < std::size(flags); ++i) {
        flags[i]->write(true);
        std::vector<bool> seen;
        std::thread([&] {
            for (Locked<bool>* flag : flags) seen.push_back(flag->read());
            tracker.keyboardLayout.write(i % 2 ? KeyboardLayoutKind::windows : KeyboardLayoutKind::mac);
        }).join();
        for (std::size_t j = 0; j < std::size(flags); ++j) EXPECT_EQ(seen[j], j == i);
        EXPECT_EQ(tracker.keyboardLayout.read(), i % 2 ? KeyboardLayoutKind::windows : KeyboardLayoutKind::mac);
        flags[i]->write(false);
    }
}

TEST_F(FrontAppTrackerTest, EveryUpdateLetsTheScreenshotTrackerDropAStaleMark)
{
    tracker.start();
    const int finder = launch(QStringLiteral("com.apple.finder"), QStringLiteral("Finder"));
    CaptureClipboard clipboard = CaptureClipboard::general();
    ASSERT_TRUE(clipboard.copy(QByteArrayLiteral("png")));
    PasteboardItem text;
    text.setString(QStringLiteral("elsewhere"));
    sim->simPasteboard().write({text});

    bool offMain = false;
    std::thread([&] { offMain = clipboard.tracker->containsScreenshot(); }).join();
    EXPECT_TRUE(offMain);
    activate(finder);
    std::thread([&] { offMain = clipboard.tracker->containsScreenshot(); }).join();
    EXPECT_FALSE(offMain);
}
