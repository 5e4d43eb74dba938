#include "Platform/Linux/AtSpiFolderView.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <QXmlStreamReader>

#include <algorithm>
#include <deque>

namespace atspifolderview {

// AT-SPI role numbers read here.
constexpr std::uint32_t kCheckBox = 7, kPushButton = 43, kComboBox = 11, kDialog = 16, kFileChooser = 19, kList = 31, kMenu = 33,
                        kMenuBar = 34, kMenuItem = 35, kPopupMenu = 41, kRadioButton = 44, kTable = 55, kText = 61,
                        kToggleButton = 62, kTree = 65, kTreeTable = 66, kEntry = 79, kListBox = 98;

// Objects whose children are items (files, menu entries), never a path bar or a location.
bool holdsItems(std::uint32_t role)
{
    return role == kList || role == kListBox || role == kTable || role == kTree || role == kTreeTable || role == kMenu
           || role == kMenuBar || role == kPopupMenu || role == kMenuItem;
}

// The state of a window's default button.
constexpr int kIsDefault = 39;

// The longest text read from a location line.
constexpr int locationTextLimit = 4096;

}  // namespace atspifolderview

std::optional<QString> AtSpiFolderView::existingFolder(const QString& text)
{
    const QString trimmed = text.trimmed();
    QString path;
    if (trimmed.startsWith(QLatin1Char('/'))) {
        path = trimmed;
    } else if (trimmed.startsWith(QLatin1String("file://"))) {
        const QUrl url(trimmed);
        if (!url.isValid() || !url.isLocalFile()) return std::nullopt;
        path = url.toLocalFile();
    } else {
        return std::nullopt;
    }
    if (path.contains(QChar(0))) return std::nullopt;
    const QFileInfo info(path);
    if (!info.isDir()) return std::nullopt;
    return QDir::cleanPath(info.absoluteFilePath());
}

std::optional<QString> AtSpiFolderView::pathBarFolder(const std::vector<std::pair<QString, bool>>& buttons)
{
    if (buttons.empty()) return std::nullopt;
    const QLatin1String root("/");
    std::vector<std::pair<QString, bool>> bar;  // from the root down
    if (buttons.front().first == root) {
        bar = buttons;
    } else {
        bar.assign(buttons.rbegin(), buttons.rend());
        // A root of another name: only a bar of GTK 3's form, its current folder checked below
        // the root (a checked root of another name is as likely a tool button as a path bar).
        const bool checkedBelowRoot = std::any_of(buttons.begin(), buttons.end() - 1, [](const auto& b) { return b.second; });
        if (buttons.back().first != root && !checkedBelowRoot) return std::nullopt;
    }
    std::size_t last = bar.size() - 1;
    for (std::size_t i = 0; i < bar.size(); ++i)
        if (bar[i].second) {
            last = i;
            break;
        }
    QString path = root;
    for (std::size_t i = 1; i <= last; ++i) {
        const QString& name = bar[i].first;
        // A name is one folder: no separators, no climbing.
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") || name == QLatin1String(".."))
            return std::nullopt;
        if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
        path += name;
    }
    return path;
}

std::optional<QString> AtSpiFolderView::placeCrumbsFolder(const QStringList& crumbs, const QStringList& places)
{
    if (crumbs.isEmpty()) return std::nullopt;
    QString below;
    for (qsizetype i = 1; i < crumbs.size(); ++i) {
        const QString& name = crumbs[i];
        // A name is one folder: no separators, no climbing.
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") || name == QLatin1String(".."))
            return std::nullopt;
        below += QLatin1Char('/') + name;
    }
    std::optional<QString> found;
    for (const QString& place : places) {
        if (!place.startsWith(QLatin1Char('/'))) continue;
        const auto folder = existingFolder(place + below);
        if (!folder || folder == found) continue;
        if (found) return std::nullopt;  // two places would do: none is taken
        found = folder;
    }
    return found;
}

QStringList AtSpiFolderView::placeFolders(const QString& title)
{
    // The places the user keeps (KDE's list of them), those of this title first; then the home
    // folder and the root, where the list has none.
    QStringList titled;
    QFile file(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/user-places.xbel"));
    if (file.size() < 1024 * 1024 && file.open(QIODevice::ReadOnly)) {
        QXmlStreamReader xml(&file);
        QString href;
        while (!xml.atEnd() && !xml.hasError()) {
            xml.readNext();
            if (!xml.isStartElement()) continue;
            if (xml.name() == QLatin1String("bookmark")) {
                href = xml.attributes().value(QLatin1String("href")).toString();
            } else if (xml.name() == QLatin1String("title") && !href.isEmpty()) {
                const QUrl url(href);
                if (url.isLocalFile() && xml.readElementText() == title) titled << QDir::cleanPath(url.toLocalFile());
                href.clear();
            }
        }
    }
    if (!titled.isEmpty()) return titled;
    return {QDir::homePath(), QStringLiteral("/")};
}

AtSpiFolderView AtSpiFolderView::read(AtSpiClient& client, const AtSpiRef& top, double callTimeout,
                                      AtSpiClient::Deadline deadline, bool* complete)
{
    using namespace atspifolderview;
    AtSpiFolderView view;
    bool timedOut = false;
    int silent = 0;  // requests in a row that timed out
    if (complete) *complete = false;
    // The deadline of the next request, and whether an answer came in time.
    const auto next = [&] { return std::min(AtSpiClient::deadlineAfter(callTimeout), deadline); };
    const auto answered = [&](AtSpiStatus status) {
        if (status == AtSpiStatus::timedOut) {
            timedOut = true;
            ++silent;
        } else {
            silent = 0;
        }
        return status == AtSpiStatus::ok;
    };
    const auto stopped = [&] { return silent >= silentLimit || AtSpiClient::Deadline::clock::now() >= deadline; };
    std::uint32_t topRole = 0;
    if (!answered(client.role(top, next(), topRole))) return view;
    view.isFileDialog = view.isFileChooser = topRole == kFileChooser;

    std::optional<QString> fromBar, fromBox, fromLine;
    struct Visit {
        AtSpiRef ref;
        int depth;
    };
    std::deque<Visit> queue{{top, 0}};
    int visited = 0;
    while (!queue.empty() && visited < objectLimit && !stopped()) {
        const Visit visit = queue.front();
        queue.pop_front();
        ++visited;
        std::vector<AtSpiRef> children;
        if (!answered(client.children(visit.ref, next(), children))) continue;
        // A run of toggle or radio buttons among the children is a path bar when it begins at "/".
        std::vector<std::pair<QString, bool>> buttons;
        // KDE's location bar: its editable box, the check box that switches to it, then a button
        // for the place the folder is in and one for each folder below.
        bool sawBox = false, sawSwitch = false;
        QStringList crumbs;
        for (const AtSpiRef& child : children) {
            if (stopped()) break;
            if (child.bus != top.bus) continue;
            std::uint32_t role = 0;
            if (!answered(client.role(child, next(), role))) continue;
            if (role == kFileChooser) view.isFileDialog = view.isFileChooser = true;
            if (role == kToggleButton || role == kRadioButton) {
                QString name;
                std::uint64_t states = 0;
                if (answered(client.name(child, next(), name)) && answered(client.states(child, next(), states)))
                    buttons.emplace_back(name, AtSpiState::has(states, AtSpiState::checked));
                continue;
            }
            if (role == kPushButton && !view.defaultButton) {
                std::uint64_t states = 0;
                if (answered(client.states(child, next(), states)) && AtSpiState::has(states, kIsDefault))
                    view.defaultButton = child;
            }
            if (role == kPushButton && sawSwitch && !fromBar) {
                QString name;
                if (answered(client.name(child, next(), name)) && !name.isEmpty()) crumbs << name;
            }
            if (role == kCheckBox && sawBox) sawSwitch = true;
            if (role == kComboBox) sawBox = true;
            if (role == kComboBox && !fromBox) {
                QString name;
                if (answered(client.name(child, next(), name))) fromBox = existingFolder(name);
            }
            if ((role == kText || role == kEntry) && !fromLine) {
                QString text;
                if (answered(client.text(child, 0, locationTextLimit, next(), text))) fromLine = existingFolder(text);
            }
            if (!holdsItems(role) && visit.depth + 1 < depthLimit) queue.push_back({child, visit.depth + 1});
        }
        if (!fromBar && !buttons.empty())
            if (const auto bar = pathBarFolder(buttons)) fromBar = existingFolder(*bar);
        if (!fromBar && !crumbs.isEmpty()) fromBar = placeCrumbsFolder(crumbs, placeFolders(crumbs.front()));
        // A path bar is the best a window tells; a dialog that has told its folder and its
        // default button has told all that is read here.
        if (fromBar) break;
        if ((view.isFileDialog || (topRole == kDialog && fromBox)) && (fromBox || fromLine) && view.defaultButton) break;
    }
    if (complete) *complete = !timedOut && AtSpiClient::Deadline::clock::now() < deadline;
    // A file chooser's line holds what is typed into it, not the folder it shows.
    if (view.isFileChooser) fromLine.reset();
    view.folder = fromBar ? fromBar : fromBox ? fromBox : fromLine;
    // Qt's own file dialog has no role of its own: a dialog whose "look in" box names its folder.
    if (topRole == kDialog && fromBox) view.isFileDialog = true;
    return view;
}
