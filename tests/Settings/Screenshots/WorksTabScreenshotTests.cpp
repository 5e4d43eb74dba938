// Writes the settings window's works tab into build/screenshots/corvel/: day and dusk over the
// backdrop, wide and narrow, with counts and without, the feedback card hovered.

#include "Platform/Sim/MemoryUserDefaults.h"
#include "Platform/Sim/SimDisplays.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimPermissions.h"
#include "Settings/SettingsView.h"
#include "Settings/SettingsWindowController.h"
#include "Shared/AppState.h"
#include "Shared/Config/ConfigStore.h"
#include "Shared/UI/HoverReader.h"
#include "Shared/UI/Symbol.h"
#include "Works/CorvelPage.h"
#include "Works/CorvelUserCounts.h"
#include "Works/WorkItem.h"
#include "Works/WorksCards.h"
#include "support/TestPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QScreen>

#include <QSize>
#include <gtest/gtest.h>

namespace {

QString worksShotFolder()
{
    const QString folder = QDir::cleanPath(TestPaths::bundle() + QStringLiteral("/../screenshots/corvel"));
    QDir().mkpath(folder);
    return folder;
}

QPalette worksTabPalette(bool dark)
{
    QPalette p = QGuiApplication::palette();
    if (dark) {
        p.setColor(QPalette::Window, QColor(40, 40, 42));
        p.setColor(QPalette::WindowText, QColor(235, 235, 235));
        p.setColor(QPalette::Base, QColor(30, 30, 32));
        p.setColor(QPalette::Text, QColor(235, 235, 235));
    }
    return p;
}

// Whether a widget lies wholly inside `outer` (not cut off at an edge).
bool inside(const QWidget* widget, const QWidget* outer)
{
    const QRect r(widget->mapTo(outer, QPoint(0, 0)), widget->size());
    return outer->rect().contains(r);
}

}  // namespace

class WorksTabScreenshots : public ::testing::Test {
protected:
    WorksTabScreenshots()
    {
        Symbol::setFolder(TestPaths::bundle() + QStringLiteral("/Contents/Resources/symbols"));
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        sim->simDisplays().setDisplays({SimDisplays::make(1, {0, 0, double(screen.width()), double(screen.height())}, true)});
        sim->simPermissions().setOperatingSystemVersion({15, 0, 0});
        controller = std::make_unique<SettingsWindowController>(config, *state, nullptr);
        controller->show(std::nullopt, {200, 200});
        controller->selection().tab.set(SettingsTab::corvel);
        settle();
    }
    void settle()
    {
        for (int i = 0; i < 6; ++i) QCoreApplication::processEvents();
    }
    CorvelPage* page() const { return controller->window()->findChild<CorvelPage*>(); }
    QImage shoot(const QString& name)
    {
        settle();
        sim->clock().advance(3.5);  // the emblems' animation has come to rest
        settle();
        const QImage image = controller->window()->grab().toImage();
        EXPECT_TRUE(image.save(worksShotFolder() + QLatin1Char('/') + name + QStringLiteral(".png")));
        CorvelPage* p = page();
        EXPECT_NE(p, nullptr);
        if (!p) return image;
        // Nothing of the page's furniture is cut off by the window.
        QWidget* window = controller->window();
        for (QWidget* w : {static_cast<QWidget*>(p->feedback()), p->grid()})
            EXPECT_TRUE(inside(w, window) || p->widget()->height() > p->viewport()->height()) << name.toStdString();
        for (WorkItem* item : p->items()) EXPECT_GE(item->width(), 200) << name.toStdString();
        return image;
    }

    SimHost::Scope sim;
    ConfigStore config{sim->defaults()};
    std::unique_ptr<AppState> state = std::make_unique<AppState>();
    std::unique_ptr<SettingsWindowController> controller;
};

TEST_F(WorksTabScreenshots, DayDuskWideNarrowAndCounts)
{
    ASSERT_NE(page(), nullptr);
    EXPECT_EQ(&page()->warmPalette(), &WarmPalette::day())
        << page()->palette().color(QPalette::Window).name().toStdString() << " app "
        << QGuiApplication::palette().color(QPalette::Window).name().toStdString();
    shoot(QStringLiteral("works-day-wide"));
    CorvelUserCounts::shared()->publish({{"tovrane", 1287}, {"peldrix", 0}});
    const QImage counted = shoot(QStringLiteral("works-day-wide-counts"));
    EXPECT_EQ(page()->items()[0]->tagTexts().last(), QStringLiteral("1287 位用户"));

    controller->window()->setPalette(worksTabPalette(true));
    settle();
    shoot(QStringLiteral("works-dusk-wide-counts"));
    EXPECT_EQ(&page()->warmPalette(), &WarmPalette::dusk());

    const QSize wide = controller->window()->size();
    controller->window()->resize(controller->window()->minimumSize());
    settle();
    shoot(QStringLiteral("works-dusk-narrow-counts"));
    CorvelUserCounts::shared()->publish({});
    controller->window()->setPalette(worksTabPalette(false));
    settle();
    shoot(QStringLiteral("works-day-narrow"));
    controller->window()->resize(wide);
    settle();

    // The feedback card's button, hovered.
    FeedbackButton* button = page()->feedback()->button();
    ASSERT_TRUE(button->live());
    const QPointF centre = button->rect().center();
    QEnterEvent enter(centre, centre, button->mapToGlobal(centre));
    QCoreApplication::sendEvent(button, &enter);
    button->hoverReader().finishAnimation();
    EXPECT_GT(button->hoverAmount(), 0.99);
    shoot(QStringLiteral("works-day-feedback-hovered"));
}
