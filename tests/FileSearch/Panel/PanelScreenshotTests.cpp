// What a reviewer looks at: a row's context menu built of menu items (outside titles shown
// literally), and the symbols and captions of every system feature, written as PNGs into
// build/screenshots/filesearch/.

#include "FileSearch/Panel/ContextMenuArea.h"
#include "FileSearch/Panel/SystemFeature.h"
#include "Platform/Sim/SimHost.h"
#include "Shared/UI/ActionMenuItem.h"
#include "Shared/UI/Symbol.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

QString panelScreenshotFolder()
{
    const QString folder = QDir::cleanPath(TestPaths::bundle() + QStringLiteral("/../screenshots/filesearch"));
    QDir().mkpath(folder);
    return folder;
}

int inkPixels(const QImage& image)
{
    const QRgb background = image.pixel(0, 0);
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) != background ? 1 : 0;
    return n;
}

}  // namespace

TEST(PanelScreenshots, ARowsContextMenu)
{
    Symbol::setFolder(TestPaths::bundle() + QStringLiteral("/Contents/Resources/symbols"));
    QWidget window;
    window.resize(360, 80);
    auto* layout = new QVBoxLayout(&window);
    auto* row = new QLabel(QStringLiteral("Tom & Jerry <b>final</b>.mov"));
    row->setTextFormat(Qt::PlainText);
    layout->addWidget(row);
    auto* area = new ContextMenuArea(row);
    area->setMenu([] {
        auto menu = std::make_unique<QMenu>();
        menu->addAction(new ActionMenuItem(
            QStringLiteral("打开"), QStringLiteral("doc.on.doc"), [] {}, menu.get()));
        menu->addAction(new ActionMenuItem(
            QStringLiteral("在访达中显示"), QStringLiteral("folder"), [] {}, menu.get()));
        menu->addSeparator();
        menu->addAction(new ActionMenuItem(
            QStringLiteral("Tom & Jerry <b>final</b>.mov"), std::nullopt, [] {}, menu.get()));
        menu->addAction(new ActionMenuItem(
            QStringLiteral("a\tb"), QStringLiteral("gearshape"), [] {}, menu.get()));
        return menu;
    });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(window.windowHandle(), Qt::RightButton, {}, row->geometry().center());
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QTest::qWait(0);
    const QImage image = menu->grab().toImage();
    EXPECT_TRUE(image.save(panelScreenshotFolder() + QStringLiteral("/context-menu.png")));
    EXPECT_GT(inkPixels(image), 500);
    // Each item one line: the tab opened no second column, so the widest item fits its title.
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator()) {
            EXPECT_LT(menu->actionGeometry(action).height(), 40);
        }
    }
    menu->close();
}

TEST(PanelScreenshots, TheSystemFeatures)
{
    SimHost::Scope sim;
    Symbol::setFolder(TestPaths::bundle() + QStringLiteral("/Contents/Resources/symbols"));
    QWidget sheet;
    auto* grid = new QGridLayout(&sheet);
    int i = 0;
    for (const SystemFeature& f : SystemFeature::catalog()) {
        auto* icon = new QLabel;
        icon->setPixmap(Symbol::pixmap(f.symbol(), 20));
        auto* text = new QLabel(
            QStringLiteral("%1  <span style='color:gray'>%2 · %3</span>").arg(f.title(), f.category(), f.symbol()));
        grid->addWidget(icon, i % 21, (i / 21) * 2);
        grid->addWidget(text, i % 21, (i / 21) * 2 + 1);
        ++i;
    }
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    const QImage image = sheet.grab().toImage();
    EXPECT_TRUE(image.save(panelScreenshotFolder() + QStringLiteral("/system-features.png")));
    EXPECT_GT(inkPixels(image), 5000);
}
