#pragma once

#include "Clipboard/Controller/ClipboardController.h"
#include "Clipboard/Controller/LazyTIFFProvider.h"
#include "Clipboard/Panel/ClipboardPanel.h"
#include "FrontTestSupport.h"
#include "Platform/Host.h"
#include "Platform/Sim/MemoryPasteboard.h"
#include "Platform/Sim/MemoryUserDefaults.h"
#include "Platform/Sim/SimAccessibility.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimDisplays.h"
#include "Platform/Sim/SimEventSystem.h"
#include "Platform/Sim/SimPointer.h"
#include "Shared/Config/ConfigStore.h"
#include "Shared/FrontAppTracker.h"
#include "Shared/Window/QtWindowFrame.h"

#include <QImage>

// A controller over the fixture's store and a scripted sharing service, on the simulated desktop
// (one display of 1440 × 900 unless a test sets others), with an application in front whose
// focused text field the test places.
class ControllerTest : public FrontTest {
protected:
    ControllerTest() : config(sim->defaults()) { }

    void makeController(ClipboardController::Options options = {})
    {
        auto fake = std::make_unique<FakeClipboardSyncService>();
        sync = fake.get();
        controller = std::make_unique<ClipboardController>(config, std::move(store), sim->sharedPasteboard(), std::move(fake),
                                                           std::move(options));
    }
    void editClipboard(const std::function<void(ClipboardConfig&)>& change)
    {
        config.editConfig([&](AppConfig& c) { change(c.clipboard); });
    }

    // An application in front with a focused text field at `frame` (accessibility coordinates)
    // holding `value`, the caret at its end.
    AXUIElement frontField(Rect frame, const QString& value = QStringLiteral("hello"))
    {
        SimAccessibility& ax = sim->simAccessibility();
        appPID = sim->desktop().launch(QStringLiteral("com.example.Editor"), QStringLiteral("Editor")).pid;
        const AXUIElement window = ax.addWindow(appPID, {frame.minX() - 20, frame.minY() - 40, frame.width() + 40, 200});
        const AXUIElement field = ax.addTextField(window, frame, value);
        ax.focus(field);
        sim->desktop().activate(appPID);
        return field;
    }
    void setDisplays(std::vector<Displays::Display> displays) { sim->simDisplays().setDisplays(std::move(displays)); }
    void movePointer(Point bottomLeft)
    {
        const double height = sim->simDisplays().displays().empty() ? 900 : sim->simDisplays().displays()[0].frame.height();
        sim->simPointer().moveTo({bottomLeft.x, height - bottomLeft.y});
    }
    Rect panelFrame() { return QtWindowFrame::frame(controller->panel()); }
    bool panelActive() { return FrontAppTracker::shared().clipboardPanelActive.read(); }
    void showAtPointer(std::optional<ClipboardController::Host> host = std::nullopt)
    {
        controller->show(std::move(host), ClipboardController::pointerLocation());
        deliver();
    }
    // Runs the scheduled steps on the fake clock and lets the target handle the keys.
    void runScheduled(double seconds = 0.2)
    {
        for (double t = 0; t < seconds; t += 0.01) sim->clock().advance(0.01);
        deliver();
        ASSERT_TRUE(sim->events().settle());
    }
    // The text of an element as accessibility reads it.
    static QString valueOf(const AXUIElement& element)
    {
        AXAnyValue value;
        Host::current().accessibility().copyAttributeValue(element, QStringLiteral("AXValue"), value);
        return value.string() ? *value.string() : QString();
    }

    // The pasteboard offers `png` at once and a TIFF of the same picture only once a reader asks.
    void expectPNGNowAndTIFFOnDemand(const QByteArray& png)
    {
        EXPECT_EQ(sim->simPasteboard().types(), (QStringList{PasteboardType::png, PasteboardType::tiff}));
        EXPECT_EQ(sim->simPasteboard().data(PasteboardType::png), png);
        const std::shared_ptr<LazyTIFFProvider> provider = controller->tiffProvider();
        ASSERT_TRUE(provider);
        EXPECT_EQ(provider->conversions(), 0);
        QImage tiff;
        EXPECT_TRUE(tiff.loadFromData(sim->simPasteboard().data(PasteboardType::tiff).value_or(QByteArray()), "TIFF"));
        EXPECT_EQ(provider->conversions(), 1);
        EXPECT_EQ(tiff.size(), QImage::fromData(png).size());
    }

    ConfigStore config;
    FakeClipboardSyncService* sync = nullptr;
    std::unique_ptr<ClipboardController> controller;
    int appPID = 0;
};
