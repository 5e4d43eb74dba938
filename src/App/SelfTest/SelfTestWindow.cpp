// The test window, its event monitor, and getting the keyboard focus into it.
#include "App/SelfTest/SelfTest.h"

#include "App/SelfTest/SelfTestEventMonitor.h"
#include "App/SelfTest/SelfTestTextView.h"
#include "Platform/Accessibility.h"
#include "Platform/ApplicationControl.h"
#include "Platform/RunningApplication.h"
#include "Platform/Workspace.h"
#include "Shared/Localization.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include <unistd.h>

void SelfTest::setUpWindow()
{
    if (m_window) return;
    // A title bar without close, minimise or maximise controls.
    auto window = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    window->setObjectName(QStringLiteral("SelfTestWindow"));
    window->setWindowTitle(L("Tovrane 自测中，请不要操作键盘和鼠标"));
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new SelfTestTextView(window.get());
    layout->addWidget(view);
    window->setFixedSize(560, 320);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        window->move(area.center() - QPoint(280, 160));
    }
    m_textView = view;
    m_window = std::move(window);

    SelfTestEventMonitor::Handlers handlers;
    handlers.key = [this](std::uint16_t code, EventFlags mods) { m_keyLog.push_back({code, mods}); };
    handlers.otherButton = [this](std::int64_t button) { m_buttonLog.push_back(button); };
    handlers.scroll = [this](double dy, bool precise) { m_scrollLog.push_back({dy, precise}); };
    m_monitor = std::make_unique<SelfTestEventMonitor>(std::move(handlers));
}

QWidget* SelfTest::window() const { return m_window.get(); }
QPlainTextEdit* SelfTest::textView() const { return m_textView.data(); }

void SelfTest::putWindowAway()
{
    m_monitor.reset();
    if (m_window) m_window->hide();
}

bool SelfTest::isFocused() const
{
    const std::optional<Workspace::RunningApplication> front = Workspace::current().frontmostApplication();
    const std::optional<QString> frontID = front ? front->bundleIdentifier : std::nullopt;
    if (frontID != m_ownBundleID) return false;
    if (!ApplicationControl::current().isActive()) return false;
    if (!m_window || !m_window->isActiveWindow()) return false;
    return m_window->focusWidget() == static_cast<QWidget*>(m_textView.data());
}

void SelfTest::focusAttempt()
{
    if (!m_window) return;
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    if (m_textView) m_textView->setFocus(Qt::OtherFocusReason);
}

void SelfTest::ensureFocus(Answer then)
{
    if (isFocused()) return then(true);
    focusAttempt();
    ApplicationControl::current().activate();
    waitUntil(
        0.5, [this] { return isFocused(); },
        [this, then = std::move(then)](bool focused) mutable {
            if (focused) return then(true);
            Accessibility& ax = Accessibility::current();
            ax.setAttributeValue(ax.application(int(::getpid())), QStringLiteral("AXFrontmost"), AXAnyValue(true));
            focusAttempt();
            waitUntil(
                3.0, [this] { return isFocused(); }, std::move(then));
        });
}
