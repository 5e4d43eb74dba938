#include "Platform/Workspace.h"

#include "Platform/PasteKeys.h"
#include "Platform/RunningApplication.h"

#include <QFileInfo>

Workspace::~Workspace() = default;

bool Workspace::RunningApplication::operator==(const RunningApplication& other) const
{
    return pid == other.pid && bundleIdentifier == other.bundleIdentifier && localizedName == other.localizedName;
}

std::vector<Workspace::RunningApplication> Workspace::runningApplications(const QString& bundleIdentifier) const
{
    std::vector<RunningApplication> out;
    for (auto& app : runningApplications())
        if (app.bundleIdentifier == bundleIdentifier) out.push_back(std::move(app));
    return out;
}

bool Workspace::activate(int) { return false; }

bool Workspace::terminate(int) { return false; }

bool Workspace::accessibilityDisplayShouldReduceMotion() const { return false; }

Subscription Workspace::addAccessibilityDisplayObserver(std::function<void()>) { return {}; }

Subscription Workspace::addActiveSpaceObserver(std::function<void()>) { return {}; }

Workspace::PasteKeys Workspace::pasteKeys(int) const { return {}; }

bool Workspace::isFileManager(const RunningApplication& application) const
{
    return application.bundleIdentifier == QStringLiteral("com.apple.finder");
}

bool Workspace::setPrimarySelection(const QString&) { return false; }

std::optional<QString> Workspace::applicationLocation(const QString&) const { return std::nullopt; }

QString Workspace::displayName(const QString& location, const QLocale&) const { return QFileInfo(location).fileName(); }

std::optional<QString> Workspace::applicationIdentifier(const QString&) const { return std::nullopt; }

QIcon Workspace::icon(const QString&) const { return {}; }

QIcon Workspace::iconForContentType(const QString&) const { return {}; }

std::optional<QString> Workspace::contentType(const QString&) const { return std::nullopt; }

QString Workspace::folderContentType() const { return QStringLiteral("public.folder"); }

QString Workspace::dataContentType() const { return QStringLiteral("public.data"); }

std::optional<QUrl> Workspace::defaultApplication(const QUrl&) const { return std::nullopt; }

std::vector<QUrl> Workspace::applications(const QUrl&) const { return {}; }

bool Workspace::open(const QUrl&, const QUrl&) { return false; }

bool Workspace::hasSystemPlace(const QUrl&) const { return true; }

void Workspace::recycle(const QList<QUrl>& urls, RecycleCompletion completion)
{
    std::vector<Recycled> out;
    for (const QUrl& url : urls)
        out.push_back({url, std::nullopt, RecycleError{RecycleError::Code::noTrash, QStringLiteral("没有废纸篓")}});
    if (completion) completion(out);
}

bool Workspace::activateFileViewerSelecting(const QList<QUrl>& files)
{
    if (files.isEmpty() || !files.first().isLocalFile()) return false;
    return open(QUrl::fromLocalFile(QFileInfo(files.first().toLocalFile()).absolutePath()));
}

bool Workspace::hide(int) { return false; }

bool Workspace::unhide(int) { return false; }

bool Workspace::isActive(int pid) const
{
    const std::optional<RunningApplication> front = frontmostApplication();
    return front && front->pid == pid;
}
