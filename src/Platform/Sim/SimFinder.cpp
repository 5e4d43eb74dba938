#include "Platform/Sim/SimFinder.h"

#include "Platform/FileSystemEvents.h"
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

// What the system's event streams report of a change the Finder made.
void reportChange(SimWorld& world, const QString& path, bool isFolder, std::uint32_t what)
{
    world.fileSystemEvents.post(path, (isFolder ? FileSystemEvents::itemIsDir : FileSystemEvents::itemIsFile) | what);
}

// The view styles as the file manager describes them: identifier (empty: none) and role.
struct ViewLook {
    const char* identifier;
    const char* role;
};
ViewLook look(SimFinder::ViewStyle style)
{
    switch (style) {
    case SimFinder::ViewStyle::icon: return {"IconView", "AXList"};
    case SimFinder::ViewStyle::list: return {"ListView", "AXOutline"};
    case SimFinder::ViewStyle::gallery: return {"GalleryView", "AXScrollArea"};
    case SimFinder::ViewStyle::bare: return {"", "AXList"};
    }
    return {"", "AXList"};
}

// At most this many items of a folder are listed (the view's visible part and some).
constexpr int listedItemLimit = 200;

const QString identifierAttr = QStringLiteral("AXIdentifier");
const QString urlAttr = QStringLiteral("AXURL");

// The file URL of a path, folders with a trailing separator.
QUrl itemURL(const QString& path, bool isFolder)
{
    QString p = path;
    if (isFolder && !p.endsWith(QLatin1Char('/'))) p += QLatin1Char('/');
    return QUrl::fromLocalFile(p);
}

// Apple Event codes the file manager answers.
constexpr FourCharCode coreSuite = fourCharCode("core"), getData = fourCharCode("getd");
constexpr FourCharCode windowClass = fourCharCode("cwin"), propertyClass = fourCharCode("prop");
constexpr FourCharCode formByID = fourCharCode("ID  "), byProperty = fourCharCode("prop");
constexpr FourCharCode targetProperty = fourCharCode("fvtg"), urlProperty = fourCharCode("pURL");
constexpr int noSuchObject = -1728, notHandled = -1708;

// A property specifier: (class "prop", form "prop", key `property`, container) → its container.
const AEDescriptor* propertyOf(const AEDescriptor& specifier, FourCharCode property)
{
    if (specifier.type() != AEType::objectSpecifier) return nullptr;
    const AEDescriptor* want = specifier.member(AEKeyword::want);
    const AEDescriptor* form = specifier.member(AEKeyword::form);
    const AEDescriptor* key = specifier.member(AEKeyword::seld);
    if (!want || want->code() != propertyClass || !form || form->code() != byProperty || !key || key->code() != property)
        return nullptr;
    return specifier.member(AEKeyword::from);
}

}  // namespace SimFinderBehaviour

using namespace SimFinderBehaviour;

SimFinder::SimFinder(SimWorld& world, SimDesktop::Application record) : SimTextApplication(world, std::move(record))
{
    openWindow();
    show(QDir::homePath());

    // Revealing files in the file manager: this Finder comes forward showing them selected.
    world.workspace->setRevealHandler([this](const QList<QUrl>& files) {
        const QString folder = QFileInfo(files.first().toLocalFile()).absolutePath();
        QStringList names;
        for (const QUrl& url : files)
            if (QFileInfo(url.toLocalFile()).absolutePath() == folder) names.append(QFileInfo(url.toLocalFile()).fileName());
        open(folder);
        select(names);
        m_world.desktop->activate(pid());
    });
    world.appleEvents.setHandler(pid(), [this](const AppleEvent& event) { return answer(event); });
}

SimFinder::~SimFinder()
{
    m_world.appleEvents.setHandler(pid(), {});
    m_world.workspace->setRevealHandler({});
    m_lifetime.end();
}

std::optional<AXUIElement> SimFinder::field() const
{
    std::lock_guard guard(m_mutex);
    return m_renameField;
}

void SimFinder::openWindow()
{
    if (m_window && m_world.accessibility.listedWindow(m_window)) {
        if (m_renameField) endRename(false);
        m_others.insert(m_others.begin(), Browser{m_window, m_list, m_folder, m_selection});
    } else {
        m_renameField.reset();
    }
    // Each new window a little below and right of the one before, as the Mac cascades them.
    const double offset = 22.0 * double(m_others.size() % 8);
    m_window = addWindow(Rect(80 + offset, 80 + offset, 800, 500), QString());
    m_world.accessibility.setAttribute(m_window, identifierAttr, QStringLiteral("FinderWindow"));
    m_world.accessibility.setAttribute(element(), QStringLiteral("AXMainWindow"), m_window);
    m_list = AXUIElement();
    m_folder.clear();
    m_selection.clear();
}

void SimFinder::followFront()
{
    SimAccessibility& ax = m_world.accessibility;
    std::erase_if(m_others, [&ax](const Browser& b) { return !ax.listedWindow(b.window); });
    const bool frontOpen = m_window && ax.listedWindow(m_window);
    if (!frontOpen) m_renameField.reset();
    for (const std::uint32_t number : m_world.windowServer.windows(pid())) {
        if (frontOpen && number == SimApplication::windowNumber(m_window)) return;
        for (std::size_t i = 0; i < m_others.size(); ++i)
            if (SimApplication::windowNumber(m_others[i].window) == number) return bringForward(i);
    }
}

void SimFinder::bringForward(std::size_t other)
{
    const Browser next = m_others[other];
    m_others.erase(m_others.begin() + std::ptrdiff_t(other));
    if (m_window && m_world.accessibility.listedWindow(m_window)) {
        if (m_renameField) endRename(false);
        m_others.insert(m_others.begin(), Browser{m_window, m_list, m_folder, m_selection});
    } else {
        m_renameField.reset();
    }
    m_window = next.window;
    m_list = next.list;
    m_folder = next.folder;
    m_selection = next.selection;
    m_world.accessibility.setAttribute(element(), QStringLiteral("AXMainWindow"), m_window);
    if (m_infoWindow) {
        if (const auto number = m_world.accessibility.listedWindow(m_window)) m_world.windowServer.orderFront(*number);
    } else if (m_list) {
        m_world.accessibility.focus(m_list);
    }
}

SimFinder::Browser SimFinder::frontShown() const
{
    SimAccessibility& ax = m_world.accessibility;
    const Browser front{m_window, m_list, m_folder, m_selection};
    for (const std::uint32_t number : m_world.windowServer.windows(pid())) {
        if (m_window && ax.listedWindow(m_window) == number) return front;
        for (const Browser& b : m_others)
            if (ax.listedWindow(b.window) == number) return b;
    }
    return front;
}

AXUIElement SimFinder::window() const
{
    std::lock_guard guard(m_mutex);
    return frontShown().window;
}

std::vector<AXUIElement> SimFinder::windows() const
{
    std::lock_guard guard(m_mutex);
    SimAccessibility& ax = m_world.accessibility;
    std::vector<AXUIElement> browsers;
    for (const std::uint32_t number : m_world.windowServer.windows(pid())) {
        if (m_window && ax.listedWindow(m_window) == number) browsers.push_back(m_window);
        for (const Browser& b : m_others)
            if (ax.listedWindow(b.window) == number) browsers.push_back(b.window);
    }
    return browsers;
}

void SimFinder::closeWindows()
{
    std::lock_guard guard(m_mutex);
    if (m_renameField) endRename(false);
    for (const Browser& b : m_others) m_world.accessibility.removeElement(b.window);
    m_others.clear();
    if (m_window) m_world.accessibility.removeElement(m_window);
}

void SimFinder::show(const QString& folder)
{
    std::lock_guard guard(m_mutex);
    followFront();
    // A folder shown after every window was closed opens a new one.
    if (!m_window || !m_world.accessibility.listedWindow(m_window)) openWindow();
    showHere(folder);
}

void SimFinder::open(const QString& folder)
{
    std::lock_guard guard(m_mutex);
    followFront();
    const QString path = QDir(folder).absolutePath();
    const bool frontOpen = m_window && m_world.accessibility.listedWindow(m_window);
    if (frontOpen && m_folder == path) {
        if (m_renameField) endRename(false);
        m_selection.clear();
        if (!m_infoWindow && m_list) m_world.accessibility.focus(m_list);
        return;
    }
    for (std::size_t i = 0; i < m_others.size(); ++i) {
        if (m_others[i].folder != path) continue;
        bringForward(i);
        m_selection.clear();
        return;
    }
    // A file manager with tabs shows a folder opened from outside in a new tab of its front window.
    if (!frontOpen || !m_opensInTabs) openWindow();
    showHere(path);
}

void SimFinder::setOpensInTabs(bool tabs)
{
    std::lock_guard guard(m_mutex);
    m_opensInTabs = tabs;
}

void SimFinder::showHere(const QString& folder)
{
    if (m_renameField) endRename(false);
    m_folder = QDir(folder).absolutePath();
    m_selection.clear();
    const QString name = QFileInfo(m_folder).fileName();
    m_world.accessibility.setAttribute(m_window, QStringLiteral("AXTitle"), name.isEmpty() ? m_folder : name);
    if (m_documentShown)
        m_world.accessibility.setAttribute(m_window, QStringLiteral("AXDocument"), itemURL(m_folder, true).toString());
    buildView();
}

void SimFinder::buildView()
{
    SimAccessibility& ax = m_world.accessibility;
    if (m_list) ax.removeElement(m_list);
    Rect bounds(80, 80, 800, 500);
    if (const auto number = ax.listedWindow(m_window))
        if (const auto w = m_world.windowServer.window(*number)) bounds = w->bounds;
    const Rect frame(bounds.minX(), bounds.minY() + SimEventSystem::titleBarHeight, bounds.width(),
                     bounds.height() - SimEventSystem::titleBarHeight);
    const ViewLook l = look(m_style);
    SimAccessibility::Attributes attributes{{QStringLiteral("AXPosition"), AXValue::point(frame.origin)},
                                            {QStringLiteral("AXSize"), AXValue::size(frame.size)}};
    if (*l.identifier) attributes.emplace_back(identifierAttr, QString::fromLatin1(l.identifier));
    m_list = ax.addElement(m_window, QString::fromLatin1(l.role), attributes);

    QList<QUrl> items;
    if (m_listedItems) {
        items = *m_listedItems;
    } else {
        const QDir dir(m_folder);
        const auto entries = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo& entry : entries) {
            if (items.size() >= listedItemLimit) break;
            items.append(itemURL(entry.absoluteFilePath(), entry.isDir()));
        }
    }
    AXUIElement container = m_list;
    if (m_style == ViewStyle::gallery) container = ax.addElement(m_list, QStringLiteral("AXGroup"));
    for (const QUrl& url : items) {
        const QString name = QFileInfo(url.path().endsWith(QLatin1Char('/')) ? url.path().chopped(1) : url.path()).fileName();
        AXUIElement holder = container;
        if (m_style == ViewStyle::list) holder = ax.addElement(container, QStringLiteral("AXRow"));
        const AXUIElement item = ax.addElement(
            holder, m_style == ViewStyle::list ? QStringLiteral("AXCell") : QStringLiteral("AXGroup"), {{urlAttr, url}});
        ax.addElement(item, QStringLiteral("AXImage"));
        ax.addElement(item, QStringLiteral("AXStaticText"), {{QStringLiteral("AXValue"), name}});
    }
    if (!m_infoWindow) ax.focus(m_list);
}

AXUIElement SimFinder::fileList() const
{
    std::lock_guard guard(m_mutex);
    return m_list;
}

void SimFinder::setViewStyle(ViewStyle style)
{
    std::lock_guard guard(m_mutex);
    if (m_renameField) endRename(false);
    m_style = style;
    buildView();
}

void SimFinder::setDocumentShown(bool shown)
{
    std::lock_guard guard(m_mutex);
    m_documentShown = shown;
    if (shown)
        m_world.accessibility.setAttribute(m_window, QStringLiteral("AXDocument"), itemURL(m_folder, true).toString());
    else
        m_world.accessibility.removeAttribute(m_window, QStringLiteral("AXDocument"));
}

void SimFinder::setListedItems(std::optional<QList<QUrl>> items)
{
    std::lock_guard guard(m_mutex);
    if (m_renameField) endRename(false);
    m_listedItems = std::move(items);
    buildView();
}

void SimFinder::showInfoWindow()
{
    std::lock_guard guard(m_mutex);
    if (m_infoWindow) return;
    SimAccessibility& ax = m_world.accessibility;
    m_infoWindow = addWindow(Rect(900, 100, 280, 420), QFileInfo(m_folder).fileName() + QStringLiteral(" Info"));
    ax.setAttribute(*m_infoWindow, identifierAttr, QStringLiteral("InfoWindow"));
    const AXUIElement nameField = ax.addTextField(*m_infoWindow, Rect(910, 160, 260, 22), QFileInfo(m_folder).fileName());
    ax.focus(nameField);
}

void SimFinder::closeInfoWindow()
{
    std::lock_guard guard(m_mutex);
    if (!m_infoWindow) return;
    m_world.accessibility.removeElement(*m_infoWindow);
    m_infoWindow.reset();
    m_world.accessibility.focus(m_list);
}

AXUIElement SimFinder::infoWindow() const
{
    std::lock_guard guard(m_mutex);
    return m_infoWindow.value_or(AXUIElement());
}

void SimFinder::setAnswersAppleEvents(bool answers)
{
    std::lock_guard guard(m_mutex);
    m_answersAppleEvents = answers;
}

void SimFinder::setAppleEventReply(std::optional<QString> text)
{
    std::lock_guard guard(m_mutex);
    m_appleEventReply = std::move(text);
}

SimAppleEvents::Answer SimFinder::answer(const AppleEvent& event)
{
    std::lock_guard guard(m_mutex);
    if (!m_answersAppleEvents) return {false, 0, {}};
    if (event.eventClass != coreSuite || event.eventID != getData) return {true, notHandled, {}};
    // The URL of the target folder of a window: pURL of fvtg of window id N.
    const AEDescriptor* direct = event.parameter(AEKeyword::directObject);
    const AEDescriptor* target = direct ? propertyOf(*direct, urlProperty) : nullptr;
    const AEDescriptor* window = target ? propertyOf(*target, targetProperty) : nullptr;
    if (!window || window->type() != AEType::objectSpecifier) return {true, noSuchObject, {}};
    const AEDescriptor* want = window->member(AEKeyword::want);
    const AEDescriptor* form = window->member(AEKeyword::form);
    const AEDescriptor* key = window->member(AEKeyword::seld);
    const bool isWindow = want && want->code() == windowClass && form && form->code() == formByID;
    const auto number = key ? key->integerValue() : std::nullopt;
    if (!isWindow || !number) return {true, noSuchObject, {}};
    std::optional<QString> shown;
    if (m_window && std::uint32_t(*number) == SimApplication::windowNumber(m_window)) shown = m_folder;
    for (const Browser& b : m_others)
        if (!shown && std::uint32_t(*number) == SimApplication::windowNumber(b.window)) shown = b.folder;
    if (!shown) return {true, noSuchObject, {}};
    const QString reply = m_appleEventReply.value_or(itemURL(*shown, true).toString());
    return {true, 0, {{AEKeyword::directObject, AEDescriptor::text(reply)}}};
}

QString SimFinder::folder() const
{
    std::lock_guard guard(m_mutex);
    return frontShown().folder;
}

void SimFinder::select(const QStringList& names)
{
    std::lock_guard guard(m_mutex);
    followFront();
    m_selection = names;
}

QStringList SimFinder::selection() const
{
    std::lock_guard guard(m_mutex);
    return frontShown().selection;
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
    followFront();
    if (!m_window || !m_world.accessibility.listedWindow(m_window)) return;
    const std::uint16_t key = event.keyCode();
    const EventFlags held = event.flags() & (shiftFlag | controlFlag | optionFlag | commandFlag);
    if (m_renameField) {
        if (held == 0 && key == keyReturn)
            endRename(true);
        else if (held == 0 && key == keyEscape)
            endRename(false);
        else
            SimTextApplication::handle(event);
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
            reportChange(m_world, from, source.isDir(), FileSystemEvents::itemRenamed);
            reportChange(m_world, here.filePath(name), source.isDir(), FileSystemEvents::itemRenamed);
        } else {
            std::filesystem::copy(pathOf(from), to, std::filesystem::copy_options::recursive, error);
            if (error) continue;
            reportChange(m_world, here.filePath(name), source.isDir(), FileSystemEvents::itemCreated);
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
        const QString to = QDir(m_trash).filePath(freeName(m_trash, name, item.isDir()));
        if (!moveItem(pathOf(item.absoluteFilePath()), pathOf(to))) continue;
        reportChange(m_world, item.absoluteFilePath(), item.isDir(), FileSystemEvents::itemRenamed);
        reportChange(m_world, to, item.isDir(), FileSystemEvents::itemRenamed);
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
    m_world.accessibility.setAttribute(*m_renameField, rangeAttr, AXValue::range({0, long(dot > 0 ? dot : m_renamed.size())}));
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
            const bool isFolder = QFileInfo(here.filePath(name)).isDir();
            reportChange(m_world, here.filePath(m_renamed), isFolder, FileSystemEvents::itemRenamed);
            reportChange(m_world, here.filePath(name), isFolder, FileSystemEvents::itemRenamed);
            m_selection = {name};
        }
    }
    m_world.accessibility.removeElement(*m_renameField);
    m_renameField.reset();
    m_world.accessibility.focus(m_list);
}
