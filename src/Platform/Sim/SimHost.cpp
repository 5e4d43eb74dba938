#include "Platform/Sim/SimHost.h"

#include "Platform/MachineIdentity.h"

SimHost::SimHost(Options options) : m_world(m_clock, std::move(options))
{
    m_world.describe(m);
    registerMachineIdentity(m_world.services, std::make_shared<ScriptedMachineIdentity>());
    m_world.workspace->setOpenHandler([this](const QUrl& url) {
        SimSystemSettings::handleOpen(m_world, url, m_settingsBehaviour.read());
    });
}

std::shared_ptr<SimSystemSettings> SimHost::systemSettings()
{
    const auto running = m_world.desktop->applicationWithBundleID(SimSystemSettings::defaultBundleID());
    if (!running) return nullptr;
    return std::dynamic_pointer_cast<SimSystemSettings>(m_world.application(running->pid));
}

SimHost::~SimHost() = default;

SimHost::Scope::Scope(Options options)
{
    auto host = std::make_unique<SimHost>(std::move(options));
    m_host = host.get();
    m_previous = Host::install(std::move(host));
}

SimHost::Scope::~Scope() { Host::install(std::move(m_previous)); }
