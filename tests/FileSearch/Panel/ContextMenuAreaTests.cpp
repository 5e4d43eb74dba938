#include "FileSearch/Panel/ContextMenuArea.h"
#include "Shared/UI/ActionMenuItem.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// A row as the result list has them: it counts what reaches it, and holds a label child.
class CountingRow : public QWidget {
public:
    CountingRow()
    {
        setMouseTracking(true);
        auto* layout = new QVBoxLayout(this);
        label = new QLabel(QStringLiteral("报告.pdf"), this);
        layout->addWidget(label);
    }
    int presses = 0, doubleClicks = 0, releases = 0, moves = 0, wheels = 0, keys = 0, contextMenus = 0;
    QLabel* label = nullptr;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
    void mouseReleaseEvent(QMouseEvent*) override { ++releases; }
    void mouseDoubleClickEvent(QMouseEvent*) override { ++doubleClicks; }
    void mouseMoveEvent(QMouseEvent*) override { ++moves; }
    void wheelEvent(QWheelEvent*) override { ++wheels; }
    void keyPressEvent(QKeyEvent*) override { ++keys; }
    void contextMenuEvent(QContextMenuEvent*) override { ++contextMenus; }
};

struct Fixture {
    Fixture()
    {
        window.resize(300, 120);
        auto* layout = new QVBoxLayout(&window);
        row = new CountingRow;
        row->setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(row);
        area = new ContextMenuArea(row);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        row->setFocus();
    }
    ~Fixture()
    {
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    }
    QPoint inRow() const { return row->mapTo(&window, row->rect().center()); }
    QWindow* handle() { return window.windowHandle(); }

    QWidget window;
    CountingRow* row = nullptr;
    ContextMenuArea* area = nullptr;
};

}  // namespace

TEST(ContextMenuArea, PlainClicksMovesWheelAndKeysReachTheRowBeneath)
{
    Fixture f;
    int built = 0;
    f.area->setMenu([&built] {
        ++built;
        return std::make_unique<QMenu>();
    });
    EXPECT_EQ(f.area->geometry(), f.row->rect());

    QTest::mouseClick(f.handle(), Qt::LeftButton, {}, f.inRow());
    QTest::mouseDClick(f.handle(), Qt::LeftButton, {}, f.inRow());
    // Moves over the row itself (its label child takes those over it, as labels do).
    QTest::mouseMove(f.handle(), f.row->mapTo(&f.window, QPoint(2, 2)));
    QTest::mouseMove(f.handle(), f.row->mapTo(&f.window, QPoint(3, 3)));
    QWheelEvent wheel(QPointF(f.row->rect().center()), QPointF(f.row->mapToGlobal(f.row->rect().center())), {}, {0, 120},
                      Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(f.row, &wheel);
    QTest::keyClick(f.handle(), Qt::Key_Down);

    EXPECT_GE(f.row->presses, 2);  // the click and the first press of the double click
    EXPECT_EQ(f.row->doubleClicks, 1);
    EXPECT_GE(f.row->releases, 2);
    EXPECT_GE(f.row->moves, 1);
    EXPECT_EQ(f.row->wheels, 1);
    EXPECT_EQ(f.row->keys, 1);
    EXPECT_EQ(built, 0);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    // The overlay is never what lies under the pointer.
    EXPECT_NE(f.window.childAt(f.inRow()), f.area);
}

TEST(ContextMenuArea, ARightClickOrAControlClickOpensTheMenuBuiltAtThatMoment)
{
    for (const auto& [button, modifiers] : {std::pair{Qt::RightButton, Qt::KeyboardModifiers{}},
                                            std::pair{Qt::LeftButton, Qt::KeyboardModifiers{Qt::MetaModifier}}}) {
        SCOPED_TRACE(int(button));
        Fixture f;
        QString state = QStringLiteral("旧");
        int built = 0, chosen = 0;
        f.area->setMenu([&] {
            ++built;
            auto menu = std::make_unique<QMenu>();
            menu->addAction(new ActionMenuItem(
                state, std::nullopt, [&chosen] { ++chosen; }, menu.get()));
            return menu;
        });
        // The row changes after the callback was given: the menu shows it as it is when asked for.
        state = QStringLiteral("新");
        EXPECT_EQ(built, 0);

        // On the label child of the row too.
        QTest::mouseClick(f.handle(), button, modifiers, f.row->label->mapTo(&f.window, f.row->label->rect().center()));
        EXPECT_EQ(built, 1);
        EXPECT_EQ(f.row->presses, 0);
        EXPECT_EQ(f.row->contextMenus, 0);  // nor the window system's own request that follows
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->actions().size(), 1);
        EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("新"));

        // Choosing the item runs its handler; the menu is gone once it has closed.
        QPointer<QMenu> guard(menu);
        menu->actions().first()->trigger();
        menu->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(chosen, 1);
        EXPECT_TRUE(guard.isNull());
    }
}

TEST(ContextMenuArea, ACallbackWithoutAMenuOpensNothing)
{
    Fixture f;
    QTest::mouseClick(f.handle(), Qt::RightButton, {}, f.inRow());  // no callback yet
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    int built = 0;
    f.area->setMenu([&built]() -> std::unique_ptr<QMenu> {
        ++built;
        return nullptr;
    });
    QTest::mouseClick(f.handle(), Qt::RightButton, {}, f.inRow());
    EXPECT_EQ(built, 1);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(f.row->presses, 0);

    // A replaced callback is the one asked.
    f.area->setMenu([]() -> std::unique_ptr<QMenu> { return std::make_unique<QMenu>(); });
    QTest::mouseClick(f.handle(), Qt::RightButton, {}, f.inRow());
    EXPECT_EQ(built, 1);
    EXPECT_NE(QApplication::activePopupWidget(), nullptr);
}

TEST(ContextMenuArea, FollowsTheRowsSizeAndLeavesOtherWidgetsAlone)
{
    Fixture f;
    f.row->setMinimumHeight(90);
    f.window.resize(400, 200);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.area->geometry(), f.row->rect());

    // A right click beside the row is not the overlay's.
    int built = 0;
    f.area->setMenu([&built] {
        ++built;
        return std::make_unique<QMenu>();
    });
    QTest::mouseClick(f.handle(), Qt::RightButton, {}, QPoint(1, 1));
    EXPECT_EQ(built, 0);
}
