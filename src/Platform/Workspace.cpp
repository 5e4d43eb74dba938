#include "Platform/Workspace.h"

#include <QFileInfo>

Workspace::~Workspace() = default;

std::vector<Workspace::RunningApplication> Workspace::runningApplications(const QString& bundleIdentifier) const
{
    std::vector<RunningApplication> out;
    for (auto& app : runningApplications())
        if (app.bundleIdentifier == bundleIdentifier) out.push_back(std::move(app));
    return out;
}

bool Workspace::activate(int) { return false; }

Workspace::PasteKeys Workspace::pasteKeys(int) const { return {}; }

bool Workspace::setPrimarySelection(const QString&) { return false; }

std::optional<QString> Workspace::applicationLocation(const QString&) const { return std::nullopt; }

QString Workspace::displayName(const QString& location, const QLocale&) const { return QFileInfo(location).fileName(); }

QIcon Workspace::icon(const QString&) const { return {}; }

bool Workspace::activateFileViewerSelecting(const QList<QUrl>& files)
{
    if (files.isEmpty() || !files.first().isLocalFile()) return false;
    return open(QUrl::fromLocalFile(QFileInfo(files.first().toLocalFile()).absolutePath()));
}
