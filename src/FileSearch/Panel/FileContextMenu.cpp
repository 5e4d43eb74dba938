#include "FileSearch/Panel/FileContextMenu.h"

#include "Platform/Workspace.h"
#include "Shared/DesktopWords.h"
#include "Shared/Localization.h"
#include "Shared/Text.h"
#include "Shared/UI/ActionMenuItem.h"
#include "Shared/UI/Symbol.h"

#include <QAction>
#include <QFileInfo>
#include <QIcon>
#include <QLocale>
#include <QMenu>
#include <QSet>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace {

struct OpeningApplication {
    QUrl url;
    QString name;
    bool isDefault = false;
};

QUrl fileURL(const FileSearchResult& result)
{
    QString path = result.path;
    if (result.isDirectory && !path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    return QUrl::fromLocalFile(path);
}

QUrl standardizedURL(const QUrl& url) { return url.adjusted(QUrl::NormalizePathSegments | QUrl::StripTrailingSlash); }

}  // namespace

namespace FileContextMenu {

std::unique_ptr<QMenu> make(const FileSearchResult& result, bool inFileDialog, QAction* pinItem,
                            std::function<void()> searchInside, std::function<void()> preview,
                            std::function<void(const FileAction&)> perform)
{
    auto menu = std::make_unique<QMenu>();
    QMenu* m = menu.get();
    const auto item = [m, &perform](const QString& title, const QString& symbol, FileAction action) {
        m->addAction(new ActionMenuItem(
            title, symbol, [perform, action] { perform(action); }, m));
    };
    if (inFileDialog)
        item(L("前往文件夹"), QStringLiteral("folder"), FileAction::Case::goToFolder);
    else
        item(L("打开"), QStringLiteral("arrow.up.forward.app"), FileAction::Case::open);
    if (result.canSearchInside) {
        m->addAction(new ActionMenuItem(L("在此文件夹中搜索"), QStringLiteral("folder"), std::move(searchInside), m));
        if (pinItem) {
            pinItem->setParent(m);
            m->addAction(pinItem);
        }
    }
    if (QAction* openWith = openWithItem(fileURL(result), perform, m)) m->addAction(openWith);
    m->addAction(new ActionMenuItem(L("快速查看"), QStringLiteral("eye"), std::move(preview), m));
    item(DesktopWords::revealInFileManager(), QStringLiteral("folder"), FileAction::Case::reveal);
    m->addSeparator();
    item(L("复制"), QStringLiteral("doc.on.doc"), FileAction::Case::copy);
    item(L("复制路径"), QStringLiteral("link"), FileAction::Case::copyPath);
    m->addSeparator();
    item(DesktopWords::trashText(L("移到废纸篓")), QStringLiteral("trash"), FileAction::Case::trash);
    return menu;
}

QAction* openWithItem(const QUrl& url, const std::function<void(const FileAction&)>& perform, QObject* parent)
{
    if (QFileInfo(url.adjusted(QUrl::StripTrailingSlash).path()).suffix().toLower() == QLatin1String("app")) return nullptr;
    Workspace& workspace = Workspace::current();
    const std::optional<QUrl> found = workspace.defaultApplication(url);
    const std::optional<QUrl> defaultURL = found ? std::optional(standardizedURL(*found)) : std::nullopt;

    std::vector<OpeningApplication> applications;
    for (const QUrl& application : workspace.applications(url)) {
        const QUrl standard = standardizedURL(application);
        applications.push_back(
            {standard, workspace.displayName(standard.toLocalFile(), QLocale()), defaultURL && standard == *defaultURL});
    }
    std::stable_sort(applications.begin(), applications.end(), [&](const OpeningApplication& a, const OpeningApplication& b) {
        if (a.isDefault != b.isDefault) return a.isDefault;
        return Text::localizedStandardCompare(a.name, b.name) < 0;
    });
    QSet<QString> names;
    std::erase_if(applications, [&](const OpeningApplication& application) {
        if (names.contains(application.name)) return true;
        names.insert(application.name);
        return false;
    });
    if (applications.empty()) return nullptr;

    auto* submenu = new QMenu();
    for (const OpeningApplication& application : applications) {
        const QString title = application.isDefault ? L("%@（默认）", application.name) : application.name;
        auto* entry = new ActionMenuItem(
            title, std::nullopt, [perform, target = application.url] { perform(FileAction::openWith(target)); }, submenu);
        const QIcon icon = workspace.icon(application.url.toLocalFile());
        if (!icon.isNull()) entry->setIcon(QIcon(icon.pixmap(16, 16)));
        submenu->addAction(entry);
        if (application.isDefault && applications.size() > 1) submenu->addSeparator();
    }
    auto* item = new QAction(L("打开方式"), parent);
    item->setIcon(Symbol::icon(QStringLiteral("square.grid.2x2"), 16));
    item->setMenu(submenu);
    // The submenu has no parent widget of its own: it goes with the item.
    QObject::connect(item, &QObject::destroyed, submenu, [submenu] { delete submenu; });
    return item;
}

}  // namespace FileContextMenu
