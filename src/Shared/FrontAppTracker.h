#pragma once

#include "Base/Locked.h"
#include "Base/ObserverList.h"
#include "Shared/AppIdentity.h"
#include "Shared/Config/KeyboardLayoutKind.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class Workspace;
struct RunningApplication;

// The state the keyboard and mouse engines decide on, for every event on the event-tap thread:
// the front application, the selected input source, the program's own modes and the layout of
// the keyboard in use. Each value sits in its own cell, written and read whole, so the main thread
// and the event-tap thread never wait for each other beyond a copy.
class FrontAppTracker {
public:
    // The one instance of the process.
    static FrontAppTracker& shared();

    FrontAppTracker();
    ~FrontAppTracker();
    FrontAppTracker(const FrontAppTracker&) = delete;
    FrontAppTracker& operator=(const FrontAppTracker&) = delete;

    // Records the front application and the input source and starts following them. Main thread,
    // once; a second call does nothing.
    void start();

    // Records `app` as the front application; with `notifySwitch`, tells onApplicationWillSwitch
    // first when the bundle identifier changes. Main thread.
    void update(const std::optional<RunningApplication>& app, bool notifySwitch);
    // Records the selected keyboard input source. Main thread.
    void updateInputSource();

    Locked<AppIdentity> current;
    Locked<std::optional<QString>> inputSourceID;
    Locked<bool> clipboardPanelActive{false};
    Locked<bool> fileSearchPanelActive{false};
    Locked<bool> snapAssistActive{false};
    Locked<bool> captureActive{false};
    Locked<bool> scrollingCaptureActive{false};
    Locked<bool> recordingShortcut{false};
    Locked<KeyboardLayoutKind> keyboardLayout{KeyboardLayoutKind::windows};

    // Called, just before the recorded front application changes, with the bundle identifier of the
    // application being left (absent when none was recorded or it had none). Set before start().
    std::function<void(const std::optional<QString>&)> onApplicationWillSwitch;

private:
    Workspace& m_workspace;
    Subscription m_activationObserver;
    Subscription m_inputSourceObserver;
};
