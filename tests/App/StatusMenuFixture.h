#pragma once

#include "App/ActiveMenuTracker.h"
#include "App/AppState.h"
#include "App/StatusMenu.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimPermissions.h"
#include "Platform/Sim/SimStatusBar.h"
#include "Shared/Config/ConfigStore.h"
#include "Shared/UI/Symbol.h"
#include "support/FakeStatusMenuLinks.h"
#include "support/TestPaths.h"

#include <QCoreApplication>

#include <memory>

// A status menu on the simulated status bar over fakes, with every permission granted and the
// event tap running; the callbacks record what they were asked.
struct StatusMenuFixture {
    SimHost::Scope sim;
    std::unique_ptr<AppState> state;
    FakeClipboardLink clipboard;
    FakePerformance performance;
    FakeUpdater updater;
    FakeScreenPins pins;
    QStringList asked;
    std::unique_ptr<StatusMenu> menu;

    StatusMenuFixture()
    {
        Symbol::setFolder(TestPaths::bundle() + QStringLiteral("/Contents/Resources/symbols"));
        sim->simPermissions().setAccessibility(true);
        sim->simPermissions().setInputMonitoring(true);
        state = std::make_unique<AppState>();
        state->eventTapRunning.set(true);
    }
    ~StatusMenuFixture() { menu.reset(); }

    ConfigStore& config() { return ConfigStore::shared(); }
    // Makes the menu and, unless told not to, runs what it queued.
    void make(ActiveMenuTracker* tracker = nullptr, bool settled = true)
    {
        menu = std::make_unique<StatusMenu>(
            config(), *state, clipboard, tracker, [this] { asked << QStringLiteral("settings"); },
            [this] { asked << QStringLiteral("performance"); }, [this] { asked << QStringLiteral("clipboard"); },
            [this](CaptureMode mode) {
                asked << (mode == CaptureMode::image ? QStringLiteral("capture image") : QStringLiteral("capture text"));
            },
            StatusMenu::Neighbours{performance, updater, pins});
        if (settled) settle();
    }
    // Runs what the streams queued on the main queue.
    static void settle()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    SimStatusItem& item() { return *sim->statusItem(); }
};
