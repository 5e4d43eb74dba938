#include "Platform/Linux/LinuxFacilities.h"

#include "Platform/ApplicationControl.h"
#include "Platform/Linux/WaylandNoticeSurface.h"
#include "Platform/Linux/X11Connection.h"
#include "Platform/Processes.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QProcess>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <QWindow>

namespace {

class LinuxProcesses final : public Processes {
public:
    bool startDetached(const QString& program, const QStringList& arguments) override
    {
        return QProcess::startDetached(program, arguments);
    }

    std::optional<Finished> run(const QString& program, const QStringList& arguments, std::chrono::milliseconds timeout) override
    {
        QProcess process;
        process.setProgram(program);
        process.setArguments(arguments);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.setStandardInputFile(QProcess::nullDevice());
        process.start();
        if (!process.waitForStarted(int(timeout.count()))) return std::nullopt;
        if (!process.waitForFinished(int(timeout.count()))) {
            process.kill();
            process.waitForFinished(1000);
            return std::nullopt;
        }
        if (process.exitStatus() != QProcess::NormalExit) return std::nullopt;
        return Finished{process.exitCode(), process.readAllStandardOutput().left(outputLimit)};
    }
};

// Runs `shown` whenever its window is about to be mapped (Qt sends the show event first).
class DesktopKeeper final : public QObject {
public:
    DesktopKeeper(QWindow& window, std::function<void()> shown) : QObject(&window), m_shown(std::move(shown))
    {
        window.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent() && event->type() == QEvent::Show) m_shown();
        return false;
    }

private:
    std::function<void()> m_shown;
};

class LinuxApplicationControl final : public ApplicationControl {
    void apply(QWindow& window)
    {
        X11Connection* x11 = m_x11 ? m_x11() : nullptr;
        if (x11 && !x11->broken()) x11->showOnAllDesktops(X11Connection::Window(window.winId()));
    }

public:
    explicit LinuxApplicationControl(std::function<X11Connection*()> x11) : m_x11(std::move(x11)) { }

    bool isActive() const override { return QGuiApplication::applicationState() == Qt::ApplicationActive; }
    // Qt activates per window: Foreground raises and activates the window itself.
    void activate() override { }
    void terminate() override { QCoreApplication::quit(); }

    void showOnAllDesktops(QWindow& window) override
    {
        apply(window);
        // The window manager forgets where a window goes when it is hidden: said again each time
        // it is shown, before it is mapped.
        if (!window.findChild<DesktopKeeper*>(QString(), Qt::FindDirectChildrenOnly))
            new DesktopKeeper(window, [this, w = &window] { apply(*w); });
    }

    // X11 window managers keep a window that takes no input (WM_HINTS) from the keyboard; under
    // Qt's wayland platform the compositor may need to be told.
    void showAsNotice(QWindow& window) override { showAsWaylandNotice(window); }

    bool windowsComposited() const override
    {
        if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return true;
        X11Connection* x11 = m_x11 ? m_x11() : nullptr;
        return x11 && x11->compositorRunning();
    }

private:
    std::function<X11Connection*()> m_x11;
};

// On Wayland the compositor places and sizes every toplevel; a tiling one (sway) tiles all but the
// windows whose size is fixed when they are mapped, which it floats on the output in use. The
// program's panels, dialogs and menus are meant at their own size: each is mapped with its size
// fixed, and given back its own limits once its first picture has gone to the compositor (which
// decides when it maps the window), so that the program can still resize it (a pin's zoom, the
// search panel's results). Full-screen windows (the capture panels) are left as they are.
class WaylandFloatingWindows final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            auto* window = qobject_cast<QWindow*>(watched);
            if (!window || window->parent() || !floats(window->type())) return false;
            const QSize size = window->size();
            if (size.isEmpty() || (window->windowStates() & (Qt::WindowFullScreen | Qt::WindowMaximized))) return false;
            window->setProperty(ownMinimum, window->minimumSize());
            window->setProperty(ownMaximum, window->maximumSize());
            window->setMinimumSize(size);
            window->setMaximumSize(size);
        } else if (event->type() == QEvent::Paint) {
            // The first paint of the window's widget: its picture is committed once the paint
            // returns, with the fixed size; its own limits come back after that.
            auto* widget = qobject_cast<QWidget*>(watched);
            QWindow* window = widget && widget->isWindow() ? widget->windowHandle() : nullptr;
            if (!window || !window->property(ownMinimum).isValid()) return false;
            QTimer::singleShot(0, window, [w = QPointer<QWindow>(window)] {
                if (!w || !w->property(ownMinimum).isValid()) return;
                w->setMinimumSize(w->property(ownMinimum).toSize());
                w->setMaximumSize(w->property(ownMaximum).toSize());
                w->setProperty(ownMinimum, QVariant());
                w->setProperty(ownMaximum, QVariant());
            });
        }
        return false;
    }

private:
    static constexpr const char* ownMinimum = "tovraneOwnMinimumSize";
    static constexpr const char* ownMaximum = "tovraneOwnMaximumSize";
    static bool floats(Qt::WindowType type)
    {
        return type == Qt::Tool || type == Qt::Dialog || type == Qt::Popup || type == Qt::Sheet;
    }
};

}  // namespace

void keepWaylandPanelsFloating()
{
    static WaylandFloatingWindows* filter = nullptr;
    if (filter || !qApp || !QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return;
    filter = new WaylandFloatingWindows;
    filter->setParent(qApp);
    qApp->installEventFilter(filter);
}

std::unique_ptr<Processes> makeLinuxProcesses() { return std::make_unique<LinuxProcesses>(); }
std::unique_ptr<ApplicationControl> makeLinuxApplicationControl(std::function<X11Connection*()> x11)
{
    return std::make_unique<LinuxApplicationControl>(std::move(x11));
}
