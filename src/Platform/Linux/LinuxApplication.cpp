#include "Platform/Linux/LinuxFacilities.h"

#include "Platform/ApplicationControl.h"
#include "Platform/Processes.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>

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
    bool isActive() const override { return QGuiApplication::applicationState() == Qt::ApplicationActive; }
    // Qt activates per window: Foreground raises and activates the window itself.
    void activate() override {}
    void terminate() override { QCoreApplication::quit(); }
};

} // namespace

std::unique_ptr<Processes> makeLinuxProcesses() { return std::make_unique<LinuxProcesses>(); }
std::unique_ptr<ApplicationControl> makeLinuxApplicationControl() { return std::make_unique<LinuxApplicationControl>(); }
