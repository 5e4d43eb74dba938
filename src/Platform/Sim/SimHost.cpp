#include "Platform/Sim/SimHost.h"

SimHost::SimHost(Options options) : m_world(m_clock, std::move(options)) { m_world.describe(m); }

SimHost::~SimHost() = default;

SimHost::Scope::Scope(Options options)
{
    auto host = std::make_unique<SimHost>(std::move(options));
    m_host = host.get();
    m_previous = Host::install(std::move(host));
}

SimHost::Scope::~Scope() { Host::install(std::move(m_previous)); }
