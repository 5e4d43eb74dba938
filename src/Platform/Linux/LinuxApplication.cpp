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

    std::optional<Finished> run(const QString& program, const QStringList& arguments,
                                std::chrono::milliseconds timeout) override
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

class LinuxApplicationControl final : public ApplicationControl {
public:
    explicit LinuxApplicationControl(std::function<X11Connection*()> x11) : m_x11(std::move(x11)) {}

    bool isActive() const override { return QGuiApplication::applicationState() == Qt::ApplicationActive; }
    // Qt activates per window: Foreground raises and activates the window itself.
    void activate() override {}
    void terminate() override { QCoreApplication::quit(); }

    void showOnAllDesktops(QWindow& window) override
    {
        X11Connection* x11 = m_x11 ? m_x11() : nullptr;
        if (x11 && !x11->broken()) x11->showOnAllDesktops(X11Connection::Window(window.winId()));
    }

    bool windowsComposited() const override
    {
        if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return true;
        X11Connection* x11 = m_x11 ? m_x11() : nullptr;
        return x11 && x11->compositorRunning();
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
