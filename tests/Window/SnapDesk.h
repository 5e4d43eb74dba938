#pragma once

#include "Base/SerialQueue.h"
#include "Platform/Displays.h"
#include "Platform/Sim/MemoryUserDefaults.h"
#include "Platform/Sim/SimAccessibility.h"
#include "Platform/Sim/SimApplication.h"
#include "Platform/Sim/SimDisplays.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimWindowServer.h"
#include "Shared/Config/ConfigStore.h"
#include "Window/WindowSnapper.h"

#include <QCoreApplication>

#include <functional>
#include <memory>
#include <vector>

// A simulated desktop with the window snapper on it. Other applications' windows are moved only
// through accessibility and read back from the window server's list; snap assist's second pass
// waits in `scans` until the test runs it.
struct SnapDesk {
    explicit SnapDesk(SimHost::Options options = {}) : sim(std::move(options)) { }

    SimHost::Scope sim;
    ConfigStore config{sim->defaults()};
    std::vector<std::function<void()>> scans;
    WindowSnapper snapper{config, [this](std::function<void()> work) { scans.push_back(std::move(work)); }};

    // One display 1440 × 900 with a menu bar to begin with: its area is (0, 25, 1440, 875).
    static constexpr double areaTop = 25;

    std::shared_ptr<SimApplication> launch(const QString& name)
    {
        return sim->launch<SimApplication>(QStringLiteral("com.example.") + name, name);
    }
    AXUIElement addWindow(const SimApplication& app, Rect frame, const QString& title = QStringLiteral("Window"),
                          SimAccessibility::WindowOptions options = {})
    {
        return sim->simAccessibility().addWindow(app.pid(), frame, title, options);
    }
    std::uint32_t number(const AXUIElement& window) { return *sim->simAccessibility().listedWindow(window); }
    // The frame as the window server lists it.
    Rect frame(const AXUIElement& window) { return sim->simWindows().window(number(window))->bounds; }
    // The application comes to the front with that window focused.
    void focus(const AXUIElement& window)
    {
        sim->desktop().activate(window.processID());
        sim->simAccessibility().focus(window);
    }
    void press(const WindowShortcut& shortcut) { snapper.handle(shortcut); }
    void setWindowConfig(bool enabled, bool snapAssist)
    {
        AppConfig c = config.config();
        c.window.enabled = enabled;
        c.window.snapAssist = snapAssist;
        config.setConfig(c);
    }
    // Runs the queued second passes and the hops back to the main thread.
    void runScans()
    {
        auto pending = std::move(scans);
        scans.clear();
        for (auto& work : pending) work();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    // Screens side by side, given as (width, height) in window-system coordinates; the first has
    // the menu bar.
    void setScreens(std::vector<Size> sizes)
    {
        std::vector<Displays::Display> displays;
        double x = 0;
        std::uint32_t n = 1;
        for (const Size& s : sizes) {
            displays.push_back(SimDisplays::make(n, Rect(x, 0, s.width, s.height), n == 1));
            x += s.width;
            ++n;
        }
        sim->simDisplays().setDisplays(displays);
        QCoreApplication::processEvents();
    }
};
