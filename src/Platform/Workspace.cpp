#include "Platform/Workspace.h"

Workspace::~Workspace() = default;

std::vector<Workspace::RunningApplication> Workspace::runningApplications(const QString& bundleIdentifier) const
{
    std::vector<RunningApplication> out;
    for (auto& app : runningApplications())
        if (app.bundleIdentifier == bundleIdentifier) out.push_back(std::move(app));
    return out;
}
