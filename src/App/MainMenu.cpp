#include "App/MainMenu.h"

#include "Shared/Localization.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace MainMenu {

namespace {

// Sends an edit command to the widget that has the focus, when it has such a slot.
void toFirstResponder(const char* slot)
{
    QWidget* target = QApplication::focusWidget();
    if (!target) return;
    const QByteArray signature = QByteArray(slot) + "()";
    if (target->metaObject()->indexOfMethod(signature.constData()) < 0) return;
    QMetaObject::invokeMethod(target, slot);
}

// Gives every window of the program the menu's actions as it is shown.
class MenuWindows final : public QObject {
public:
    MenuWindows(QWidget* holder, QList<QAction*> actions) : QObject(holder), m_actions(std::move(actions)) { }

    void adopt(QWidget* widget)
    {
        const Qt::WindowType type = widget->windowType();
        if (!widget->isWindow() || type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen) return;
        for (QAction* action : m_actions)
            if (!widget->actions().contains(action)) widget->addAction(action);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) adopt(static_cast<QWidget*>(watched));
        return false;
    }

private:
    QList<QAction*> m_actions;
};

QPointer<QWidget>& installed()
{
    static QPointer<QWidget> holder;
    return holder;
}

QMenu* addMenu(QWidget* holder, const QString& title)
{
    auto* menu = new QMenu(title, holder);
    holder->addAction(menu->menuAction());
    return menu;
}

QAction* add(QMenu* menu, const QString& text, const QKeySequence& keys, std::function<void()> run)
{
    QAction* action = menu->addAction(text);
    action->setShortcut(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(action, &QAction::triggered, action, [run = std::move(run)] { run(); });
    return action;
}

}  // namespace

QWidget* install()
{
    delete installed().data();
    auto* holder = new QWidget(nullptr);
    QMenu* edit = addMenu(holder, L("编辑"));
    QList<QAction*> actions;
    actions << add(edit, L("撤销"), QKeySequence(Qt::CTRL | Qt::Key_Z), [] { toFirstResponder("undo"); });
    actions << add(edit, L("重做"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), [] { toFirstResponder("redo"); });
    edit->addSeparator();
    actions << add(edit, L("剪切"), QKeySequence(Qt::CTRL | Qt::Key_X), [] { toFirstResponder("cut"); });
    actions << add(edit, L("拷贝"), QKeySequence(Qt::CTRL | Qt::Key_C), [] { toFirstResponder("copy"); });
    actions << add(edit, L("粘贴"), QKeySequence(Qt::CTRL | Qt::Key_V), [] { toFirstResponder("paste"); });
    actions << add(edit, L("全选"), QKeySequence(Qt::CTRL | Qt::Key_A), [] { toFirstResponder("selectAll"); });
    QMenu* window = addMenu(holder, L("窗口"));
    actions << add(window, L("关闭窗口"), QKeySequence(Qt::CTRL | Qt::Key_W), [] {
        if (QWidget* active = QApplication::activeWindow()) active->close();
    });

    auto* windows = new MenuWindows(holder, actions);
    qApp->installEventFilter(windows);
    // Windows already shown get the actions too.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible()) windows->adopt(top);
    installed() = holder;
    return holder;
}

}  // namespace MainMenu
