#include "Platform/Linux/LinuxFacilities.h"

#include "Platform/ApplicationControl.h"
#include "Platform/Linux/X11Connection.h"
#include "Platform/Processes.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QWindow>

namespace {

class LinuxProcesses final : public Processes {
public:
    bool startDetached(const QString& program, const QStringList& arguments) override
    {
        return QProcess::startDetached(program, arguments);
    }
};

class LinuxApplicationControl final : public ApplicationControl {
public:
    explicit LinuxApplicationControl(std::function<X11Connection*()> x11) : m_x11(std::move(x11)) {}

    bool isActive() const override { return QGuiApplication::applicationState() == Qt::ApplicationActive; }
    // Qt activates per window: Foreground raises and activates the window itself.
    void activate() override {}
    void terminate() override { QCoreApplication::quit(); }

    // The desktop number "all" as the window manager's hint: set on the window for a window
    // manager that has not taken it up yet, and asked of the root for one that has.
    void showOnAllDesktops(QWindow& window) override
    {
        X11Connection* x11 = m_x11 ? m_x11() : nullptr;
        if (!x11 || x11->broken()) return;
        const auto id = X11Connection::Window(window.winId());
        const std::uint32_t all = 0xFFFFFFFF;
        x11->setCardinal(id, x11->atoms().wmDesktop, all);
        const std::uint32_t data[5] = {all, 1 /* a normal application */, 0, 0, 0};
        x11->sendRootMessage(id, x11->atoms().wmDesktop, data);
    }

private:
    std::function<X11Connection*()> m_x11;
};

} // namespace

std::unique_ptr<Processes> makeLinuxProcesses() { return std::make_unique<LinuxProcesses>(); }
std::unique_ptr<ApplicationControl> makeLinuxApplicationControl(std::function<X11Connection*()> x11)
{
    return std::make_unique<LinuxApplicationControl>(std::move(x11));
}
