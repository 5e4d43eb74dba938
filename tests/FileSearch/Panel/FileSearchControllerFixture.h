#pragma once

// A search panel controller over the fake indexes on the simulated desktop with two screens side
// by side: the primary 1440 × 900 (visible frame up to y 875) and a second 1920 × 1080 to its right.

#include "Extraction/ContentExtractor.h"
#include "FileSearch/Panel/FileSearchController.h"
#include "FileSearch/Panel/FileSearchModel.h"
#include "FileSearch/Panel/FileSearchPanel.h"
#include "support/FileSearchViewStandIn.h"
#include "Platform/Sim/MemoryUserDefaults.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimDisplays.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimWorkspace.h"
#include "Platform/UserDefaults.h"
#include "Shared/Config/ConfigStore.h"
#include "support/FakeContentIndex.h"
#include "support/FakeFileIndex.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

class FileSearchControllerTest : public ::testing::Test {
protected:
    FileSearchControllerTest()
    {
        sim->simDisplays().setDisplays({left, right});
        sim->simDisplays().setMainDisplay(0);
        ContentExtractor::readsImages().write(true);
    }
    ~FileSearchControllerTest() override
    {
        controller.reset();
        ContentExtractor::readsImages().write(false);
    }

    static Displays::Display screen(std::uint32_t number, Rect frame, Rect visible)
    {
        Displays::Display d;
        d.number = number;
        d.name = QStringLiteral("Screen %1").arg(number);
        d.frame = frame;
        d.visibleFrame = visible;
        return d;
    }

    void make(bool selfTest = false)
    {
        controller.reset();
        FileSearchController::Environment environment;
        environment.index = index;
        environment.contentIndex = content;
        environment.defaults = &sim->defaults();
        environment.selfTest = selfTest;
        environment.makeView = [](FileSearchModel& model, FileIndexing&, ContentIndexing&) {
            return new FileSearchViewStandIn(model);
        };
        controller = std::make_unique<FileSearchController>(config, std::move(environment));
        controller->applyConfig();
    }

    void editSearch(const std::function<void(FileSearchConfig&)>& change)
    {
        config.editConfig([&](AppConfig& c) { change(c.fileSearch); });
    }

    // Runs what was posted to the main queue (the controller's resizes).
    static void deliver()
    {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    void advance(double seconds) { sim->clock().advance(seconds); }

    FileSearchModel& model() { return controller->model(); }
    FileSearchPanel& panel() { return controller->panel(); }
    // Shows the panel with the pointer on the left screen, and lets the resizes run.
    void showOnLeft()
    {
        controller->show({300, 300});
        deliver();
    }
    // Names of `count` files for one page of answers.
    static FileNameSearch::Page page(int count)
    {
        FileNameSearch::Page p;
        for (int i = 0; i < count; ++i) {
            FileSearchResult r;
            r.path = QStringLiteral("/n/file%1.txt").arg(i);
            r.name = QStringLiteral("file%1.txt").arg(i);
            p.results.push_back(r);
        }
        return p;
    }

    SimHost::Scope sim;
    const Displays::Display left = screen(1, {0, 0, 1440, 900}, {0, 0, 1440, 875});
    const Displays::Display right = screen(2, {1440, 0, 1920, 1080}, {1440, 0, 1920, 1055});
    ConfigStore config{sim->defaults()};
    std::shared_ptr<FakeFileIndex> index = std::make_shared<FakeFileIndex>();
    std::shared_ptr<FakeContentIndex> content = std::make_shared<FakeContentIndex>();
    std::unique_ptr<FileSearchController> controller;
};
