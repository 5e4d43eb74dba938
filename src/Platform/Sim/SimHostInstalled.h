#pragma once

#include "Platform/Host.h"
#include "Platform/Sim/SimHost.h"

// A SimHost as the program reaches it: the Host that owns the simulated machine, its facilities
// the machine's. A test that puts a real facility in place of a simulated one derives from it,
// points the facility in its constructor (m.workspace = …) and installs the host itself; every
// other test has a SimHost::Scope make and install one.
class SimHost::Installed : public Host {
public:
    using Options = SimHost::Options;

    explicit Installed(Options options = {});
    ~Installed() override;

    SimHost& sim() { return m_sim; }

private:
    friend class SimHost;
    SimHost m_sim;
};
