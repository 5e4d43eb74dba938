#include "App/UpdateWindowController.h"

#include "App/Foreground.h"
#include "App/UpdateView.h"
#include "App/UpdaterServices.h"
#include "Platform/HostServices.h"
#include "Shared/Localization.h"
#include "Shared/Window/WindowPlacement.h"
#include "Updates/Updater.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QVBoxLayout>

UpdateWindowController::UpdateWindowController(std::shared_ptr<Updater> updater) : m_updater(std::move(updater)) { }

UpdateWindowController::~UpdateWindowController()
{
    // Without the application object (the process is ending) widgets can no longer be deleted.
    if (m_window && QCoreApplication::instance()) delete m_window.data();
}

std::shared_ptr<UpdateWindowController> UpdateWindowController::shared()
{
    return HostServices::current().service<UpdateWindowController>(
        [] { return std::make_shared<UpdateWindowController>(programUpdater()); });
}

void UpdateWindowController::show(bool activate, Point at)
{
    bool built = false;
    if (!m_window) {
        auto* window = new QWidget(nullptr,
                                   Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
        window->setWindowTitle(L(title));
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSizeConstraint(QLayout::SetFixedSize);
        QPointer<UpdateWindowController> self(this);
        m_view = new UpdateView(
            *m_updater,
            [self] {
                if (self) self->close();
            },
            window);
        layout->addWidget(m_view);
        window->installEventFilter(this);
        window->adjustSize();
        m_window = window;
        built = true;
    }
    const auto screen = WindowPlacement::pointerScreen(at);
    if (activate) {
        WindowPlacement::place(m_window, screen, built);
        Foreground::bring(m_window);
        return;
    }
    if (!m_window->isVisible()) {
        WindowPlacement::place(m_window, screen, built);
        m_window->show();
        m_window->raise();
    }
}

bool UpdateWindowController::isVisible() const { return m_window && m_window->isVisible(); }

void UpdateWindowController::close()
{
    if (m_window) m_window->close();
}

bool UpdateWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Close && watched == m_window.data()) {
        // The window goes with its view; the next show builds a fresh one, centred again.
        QWidget* window = m_window;
        m_window = nullptr;
        m_view = nullptr;
        window->removeEventFilter(this);
        window->hide();
        window->deleteLater();
    }
    return QObject::eventFilter(watched, event);
}
