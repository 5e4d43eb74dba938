#include "App/MainMenu.h"

#include "Platform/Sim/SimHost.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <memory>

// A focusable widget with the edit slots that records which of them ran.
class EditResponder : public QWidget {
    Q_OBJECT
public:
    EditResponder() { setFocusPolicy(Qt::StrongFocus); }
    QStringList calls;
public Q_SLOTS:
    void undo() { calls << QStringLiteral("undo"); }
    void redo() { calls << QStringLiteral("redo"); }
    void cut() { calls << QStringLiteral("cut"); }
    void copy() { calls << QStringLiteral("copy"); }
    void paste() { calls << QStringLiteral("paste"); }
    void selectAll() { calls << QStringLiteral("selectAll"); }
};

namespace {

void focusIn(QWidget& window, QWidget& field)
{
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    field.setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

}  // namespace

TEST(MainMenu, EditCommandsReachTheFocusedWidgetAndCloseWindowClosesTheActiveWindow)
{
    SimHost::Scope sim;
    std::unique_ptr<QWidget> menu(MainMenu::install());
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("编辑"));
    EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("窗口"));

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* responder = new EditResponder;
    layout->addWidget(responder);
    focusIn(window, *responder);

    const struct {
        Qt::KeyboardModifiers modifiers;
        Qt::Key key;
        const char* slot;
    } keys[] = {
        {Qt::ControlModifier, Qt::Key_Z, "undo"},  {Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z, "redo"},
        {Qt::ControlModifier, Qt::Key_X, "cut"},   {Qt::ControlModifier, Qt::Key_C, "copy"},
        {Qt::ControlModifier, Qt::Key_V, "paste"}, {Qt::ControlModifier, Qt::Key_A, "selectAll"},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.slot);
        responder->calls.clear();
        QTest::keyClick(responder, k.key, k.modifiers);
        EXPECT_EQ(responder->calls, QStringList{QString::fromLatin1(k.slot)});
    }

    QTest::keyClick(responder, Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(window.isVisible());
}

TEST(MainMenu, InALineEditTheKeysUndoRedoCutCopyAndPaste)
{
    SimHost::Scope sim;
    std::unique_ptr<QWidget> menu(MainMenu::install());
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit;
    layout->addWidget(field);
    focusIn(window, *field);

    QTest::keyClicks(field, QStringLiteral("abc"));
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QString());
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(field->text(), QStringLiteral("abc"));

    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QString());
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_End);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QStringLiteral("abcabc"));

    QTest::keyClick(field, Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(window.isVisible());
}

#include "MainMenuTests.moc"
