#pragma once

#include "Platform/Sim/MemoryUserDefaults.h"
#include "Platform/Sim/SimDisplays.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/UserDefaults.h"
#include "Settings/SettingsWindowController.h"
#include "Shared/AppState.h"
#include "Shared/Config/ConfigStore.h"
#include "Shared/UI/Symbol.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// A finished page inside the real settings window on the simulated host, with the permission
// guide's requests recorded and the stored configuration read back from the user defaults.
class SettingsPageTest : public ::testing::Test {
protected:
    SettingsPageTest()
    {
        Symbol::setFolder(TestPaths::bundle() + QStringLiteral("/Contents/Resources/symbols"));
        sim->simDisplays().setDisplays({SimDisplays::make(1, {0, 0, 1440, 900}, true)});
        controller = std::make_unique<SettingsWindowController>(config, *state, nullptr);
        controller->startPermissionGuide = [this](SettingsPermission kind) { guides.push_back(kind); };
    }
    ~SettingsPageTest() override { controller.reset(); }

    template <typename Page>
    Page* open(SettingsTab tab)
    {
        controller->show(tab, {200, 200});
        settle();
        auto* page = qobject_cast<Page*>(controller->window()->view()->page());
        EXPECT_NE(page, nullptr);
        return page;
    }
    // Lets the window take in what was published.
    void settle()
    {
        for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
    }
    void click(QWidget* widget)
    {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        settle();
    }
    // The configuration as stored under "config.v1" (the defaults when nothing was stored).
    AppConfig stored()
    {
        const auto data = sim->defaults().data(ConfigStore::key);
        if (!data) return AppConfig();
        const auto config = AppConfig::decode(*data);
        EXPECT_TRUE(config.has_value());
        return config.value_or(AppConfig());
    }
    // Makes the settings window the active one, as a click on it would.
    void activate()
    {
        QWidget* window = controller->window();
        window->activateWindow();
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }

    SimHost::Scope sim;
    ConfigStore config{sim->defaults()};
    std::unique_ptr<AppState> state = std::make_unique<AppState>();
    std::unique_ptr<SettingsWindowController> controller;
    std::vector<SettingsPermission> guides;
    // How often the configuration was assigned (the count starts at the current value's 1).
    int assignments = 0;
    Published<AppConfig>::Subscription counting = config.subscribe([this](const AppConfig&) { ++assignments; });
};
