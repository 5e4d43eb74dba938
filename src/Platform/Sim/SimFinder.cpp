#include "Platform/Sim/SimFinder.h"
#include "Platform/Sim/SimWorkspace.h"

#include "Platform/Pasteboard.h"
#include "Platform/Sim/SimWorld.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <filesystem>
#include <system_error>

namespace SimFinderBehaviour {

// The file manager's own key table (Mac key codes), apart from the program's.
enum : std::uint16_t { keyC = 8, keyV = 9, keyReturn = 36, keyDelete = 51, keyEscape = 53, keyDown = 125, keyUp = 126 };
constexpr EventFlags shiftFlag = 0x20000, controlFlag = 0x40000, optionFlag = 0x80000, commandFlag = 0x100000;

const QString valueAttr = QStringLiteral("AXValue");
const QString rangeAttr = QStringLiteral("AXSelectedTextRange");

// `name` in `folder`, or with the first free number before its extension: "a.txt", "a 2.txt", "a 3.txt".
QString freeName(const QString& folder, const QString& name, bool isFolder)
{
    const QDir dir(folder);
    if (!QFileInfo::exists(dir.filePath(name))) return name;
    const int dot = isFolder ? -1 : int(name.lastIndexOf(QLatin1Char('.')));
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    for (int n = 2;; ++n) {
        const QString candidate = QStringLiteral("%1 %2%3").arg(stem).arg(n).arg(extension);
        if (!QFileInfo::exists(dir.filePath(candidate))) return candidate;
    }
}

// Moves a file or folder; across file systems by copying, then removing the original.
bool moveItem(const std::filesystem::path& from, const std::filesystem::path& to)
{
    std::error_code error;
    std::filesystem::rename(from, to, error);
    if (!error) return true;
    std::filesystem::copy(from, to, std::filesystem::copy_options::recursive, error);
    if (error) return false;
    std::filesystem::remove_all(from, error);
    return true;
}

std::filesystem::path pathOf(const QString& path) { return std::filesystem::path(path.toStdString()); }

} // namespace SimFinderBehaviour

using namespace SimFinderBehaviour;

SimFinder::SimFinder(SimWorld& world, SimDesktop::Application record) : SimTextApplication(world, std::move(record))
{
    const Rect frame(80, 80, 800, 500);
    m_window = addWindow(frame, QString());
    m_list = world.accessibility.addElement(
        m_window, QStringLiteral("AXList"),
        {{QStringLiteral("AXPosition"), AXValue::point({frame.minX(), frame.minY() + SimEventSystem::titleBarHeight})},
         {QStringLiteral("AXSize"), AXValue::size({frame.width(), frame.height() - SimEventSystem::titleBarHeight})}});
    show(QDir::homePath());
    // Revealing files in the file manager: this Finder comes forward showing them selected.
    world.workspace->setRevealHandler([this](const QList<QUrl>& files) {
        const QString folder = QFileInfo(files.first().toLocalFile()).absolutePath();
        QStringList names;
        for (const QUrl& url : files)
            if (QFileInfo(url.toLocalFile()).absolutePath() == folder) names.append(QFileInfo(url.toLocalFile()).fileName());
        show(folder);
        select(names);
        m_world.desktop->activate(pid());
    });
}

SimFinder::~SimFinder()
{
    m_world.workspace->setRevealHandler({});
    m_lifetime.end();
}

std::optional<AXUIElement> SimFinder::field() const
{
    std::lock_guard guard(m_mutex);
    return m_renameField;
}

void SimFinder::show(const QString& folder)
{
    std::lock_guard guard(m_mutex);
    if (m_renameField) endRename(false);
    m_folder = QDir(folder).absolutePath();
    m_selection.clear();
    m_world.accessibility.setAttribute(m_window, QStringLiteral("AXTitle"), QFileInfo(m_folder).fileName());
    m_world.accessibility.focus(m_list);
}

QString SimFinder::folder() const
{
    std::lock_guard guard(m_mutex);
    return m_folder;
}

void SimFinder::select(const QStringList& names)
{
    std::lock_guard guard(m_mutex);
    m_selection = names;
}

QStringList SimFinder::selection() const
{
    std::lock_guard guard(m_mutex);
    return m_selection;
}

void SimFinder::setCopyDelay(Duration delay)
{
    std::lock_guard guard(m_mutex);
    m_copyDelay = delay;
}

void SimFinder::setTrash(const QString& folder)
{
    std::lock_guard guard(m_mutex);
    m_trash = folder;
}

QString SimFinder::trash() const
{
    std::lock_guard guard(m_mutex);
    return m_trash;
}

void SimFinder::handle(const Event& event)
{
    if (event.type() != EventType::keyDown) return;
    std::lock_guard guard(m_mutex);
    const std::uint16_t key = event.keyCode();
    const EventFlags held = event.flags() & (shiftFlag | controlFlag | optionFlag | commandFlag);
    if (m_renameField) {
        if (held == 0 && key == keyReturn) endRename(true);
        else if (held == 0 && key == keyEscape) endRename(false);
        else SimTextApplication::handle(event);
        return;
    }
    if (held == commandFlag) {
        switch (key) {
        case keyC: copySelection(); break;
        case keyV: paste(false); break;
        case keyDown: openSelection(); break;
        case keyUp: showEnclosingFolder(); break;
        case keyDelete: trashSelection(); break;
        default: break;
        }
    } else if (held == (commandFlag | optionFlag) && key == keyV) {
        paste(true);
    } else if (held == 0 && key == keyReturn) {
        startRename();
    }
}

void SimFinder::copySelection()
{
    if (m_selection.isEmpty()) return;
    std::vector<PasteboardItem> items;
    for (const QString& name : m_selection) {
        PasteboardItem item;
        item.setString(QUrl::fromLocalFile(QDir(m_folder).filePath(name)).toString(), PasteboardType::fileURL);
        items.push_back(item);
    }
    const std::shared_ptr<Pasteboard> pasteboard = m_world.pasteboard;
    m_world.scheduler.schedule(m_copyDelay, m_lifetime.guard([pasteboard, items] { pasteboard->write(items); }));
}

void SimFinder::paste(bool move)
{
    QStringList pasted;
    const QDir here(m_folder);
    for (const QUrl& url : m_world.pasteboard->fileURLs()) {
        const QFileInfo source(url.toLocalFile());
        if (!source.exists()) continue;
        const QString from = source.absoluteFilePath();
        if (move && source.absolutePath() == m_folder) {  // already here
            pasted << source.fileName();
            continue;
        }
        if (source.isDir() && (m_folder == from || m_folder.startsWith(from + QLatin1Char('/')))) continue;  // into itself
        const QString name = freeName(m_folder, source.fileName(), source.isDir());
        const auto to = pathOf(here.filePath(name));
        std::error_code error;
        if (move) {
            if (!moveItem(pathOf(from), to)) continue;
        } else {
            std::filesystem::copy(pathOf(from), to, std::filesystem::copy_options::recursive, error);
            if (error) continue;
        }
        pasted << name;
    }
    if (!pasted.isEmpty()) m_selection = pasted;
}

void SimFinder::openSelection()
{
    for (const QString& name : m_selection) {
        const QString path = QDir(m_folder).filePath(name);
        if (QFileInfo(path).isDir()) {
            show(path);
            return;
        }
    }
}

void SimFinder::showEnclosingFolder()
{
    const QFileInfo current(m_folder);
    if (current.isRoot()) return;
    const QString left = current.fileName();
    show(current.absolutePath());
    m_selection = {left};
}

void SimFinder::trashSelection()
{
    if (m_selection.isEmpty()) return;
    if (m_trash.isEmpty()) {
        m_ownTrash = std::make_unique<QTemporaryDir>();
        m_trash = m_ownTrash->path();
    }
    for (const QString& name : m_selection) {
        const QFileInfo item(QDir(m_folder).filePath(name));
        if (!item.exists()) continue;
        moveItem(pathOf(item.absoluteFilePath()), pathOf(QDir(m_trash).filePath(freeName(m_trash, name, item.isDir()))));
    }
    m_selection.clear();
}

void SimFinder::startRename()
{
    if (m_selection.size() != 1 || !QFileInfo::exists(QDir(m_folder).filePath(m_selection.front()))) return;
    m_renamed = m_selection.front();
    const bool isFolder = QFileInfo(QDir(m_folder).filePath(m_renamed)).isDir();
    const int dot = isFolder ? -1 : int(m_renamed.lastIndexOf(QLatin1Char('.')));
    m_renameField = m_world.accessibility.addTextField(m_list, Rect(100, 140, 200, 20), m_renamed);
    m_world.accessibility.setAttribute(*m_renameField, rangeAttr,
                                       AXValue::range({0, long(dot > 0 ? dot : m_renamed.size())}));
    m_world.accessibility.focus(*m_renameField);
}

void SimFinder::endRename(bool commit)
{
    if (commit) {
        const auto value = m_world.accessibility.attribute(*m_renameField, valueAttr);
        const QString name = value && value->string() ? *value->string() : QString();
        if (name != m_renamed) {
            QDir here(m_folder);
            const bool refused = name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".")
                                 || name == QLatin1String("..") || QFileInfo::exists(here.filePath(name));
            if (refused || !here.rename(m_renamed, name)) return;  // the field stays for another try
            m_selection = {name};
        }
    }
    m_world.accessibility.removeElement(*m_renameField);
    m_renameField.reset();
    m_world.accessibility.focus(m_list);
}
