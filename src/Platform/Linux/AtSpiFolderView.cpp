#include "Platform/Linux/AtSpiFolderView.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <QXmlStreamReader>

#include <algorithm>

namespace atspifolderview {

// AT-SPI role numbers read here.
constexpr std::uint32_t kCheckBox = 7, kPushButton = 43, kComboBox = 11, kDialog = 16, kFileChooser = 19, kList = 31, kMenu = 33,
                        kMenuBar = 34, kMenuItem = 35, kPopupMenu = 41, kRadioButton = 44, kTable = 55, kText = 61,
                        kToggleButton = 62, kTree = 65, kTreeTable = 66, kEntry = 79, kListBox = 98, kIcon = 26, kImage = 27,
                        kLabel = 29, kProgressBar = 42, kScrollBar = 48, kSeparator = 50, kSlider = 51, kFiller = 20, kPanel = 39;

// GTK 4 gives its inner widgets no role of their own: fillers named by their widget type, among
// them the file chooser itself and its path bar.
const QLatin1String gtk4FileChooser("GtkFileChooserWidget"), gtk4PathBar("GtkPathBar");

// Objects whose children are items (files, menu entries), never a path bar or a location.
bool holdsItems(std::uint32_t role)
{
    return role == kList || role == kListBox || role == kTable || role == kTree || role == kTreeTable || role == kMenu
           || role == kMenuBar || role == kPopupMenu || role == kMenuItem;
}

// Objects that hold no path bar or location line below them (they are read as their parent's
// children): their children are never asked for.
bool isLeaf(std::uint32_t role)
{
    return role == kLabel || role == kImage || role == kIcon || role == kSeparator || role == kScrollBar || role == kSlider
           || role == kProgressBar || role == kPushButton || role == kToggleButton || role == kRadioButton || role == kCheckBox;
}

// The state of a window's default button, and of GTK 4's button of the folder shown.
constexpr int kIsDefault = 39, kPressed = 20;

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
    using Ask = AtSpiClient::Ask;
    AtSpiFolderView view;
    bool timedOut = false;
    int silent = 0;  // requests in a row that timed out
    if (complete) *complete = false;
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
    // Asks in rounds of at most `roundLimit` requests, each round once the one before answered; the
    // answers stop at an application that does not answer (the rest of them time out unasked).
    const auto ask = [&](const std::vector<Ask>& asks) {
        std::vector<AtSpiClient::Answer> answers;
        answers.reserve(asks.size());
        for (std::size_t from = 0; from < asks.size(); from += roundLimit) {
            const std::size_t to = std::min(asks.size(), from + std::size_t(roundLimit));
            std::vector<AtSpiClient::Answer> round;
            if (!stopped())
                round = client.askAll(std::vector<Ask>(asks.begin() + from, asks.begin() + to), callTimeout, deadline,
                                      silentLimit - silent);
            round.resize(to - from, AtSpiClient::Answer{AtSpiStatus::timedOut, 0, 0, {}, {}});
            for (AtSpiClient::Answer& answer : round) {
                answered(answer.status);
                answers.push_back(std::move(answer));
            }
        }
        return answers;
    };

    // GTK 4's path bar: a button for the root (its icon alone), then one for each folder down to
    // the one shown, pressed, each named by the label inside it (a home or mount button holds its
    // icon and label in a box); the bar's two scroll arrows hold nothing. None unless it starts at
    // the root and one folder is pressed, nor while the bar has no size (the chooser keeps it, with
    // its root pressed, hidden while it shows its recent files).
    const auto gtk4BarFolder = [&](const AtSpiRef& pathBar) -> std::optional<QString> {
        Rect extents;
        if (!answered(client.extents(pathBar, std::min(AtSpiClient::deadlineAfter(callTimeout), deadline), extents))
            || !(extents.width() > 0 && extents.height() > 0))
            return std::nullopt;
        const std::vector<AtSpiClient::Answer> list = ask({{Ask::children, pathBar, 0}});
        if (list[0].status != AtSpiStatus::ok) return std::nullopt;
        std::vector<AtSpiRef> buttons;
        for (const AtSpiRef& button : list[0].children)
            if (button.bus == top.bus) buttons.push_back(button);
        if (buttons.empty() || int(buttons.size()) > objectLimit) return std::nullopt;
        std::vector<Ask> asks;
        for (const AtSpiRef& button : buttons) {
            asks.push_back({Ask::role, button, 0});
            asks.push_back({Ask::states, button, 0});
            asks.push_back({Ask::children, button, 0});
        }
        const std::vector<AtSpiClient::Answer> about = ask(asks);
        // What is inside each button, and inside a box there: roles and names.
        struct Inside {
            std::size_t button;
            AtSpiRef ref;
            std::uint32_t role = 0;
            QString name;
        };
        const auto readInside = [&](std::vector<Inside>& items) {
            std::vector<Ask> reads;
            for (const Inside& item : items) {
                reads.push_back({Ask::role, item.ref, 0});
                reads.push_back({Ask::name, item.ref, 0});
            }
            const std::vector<AtSpiClient::Answer> answers = ask(reads);
            for (std::size_t k = 0; k < items.size(); ++k) {
                if (answers[2 * k].status == AtSpiStatus::ok) items[k].role = answers[2 * k].role;
                if (answers[2 * k + 1].status == AtSpiStatus::ok) items[k].name = answers[2 * k + 1].text;
            }
        };
        std::vector<Inside> inside;
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            const AtSpiClient::Answer& role = about[3 * i];
            const AtSpiClient::Answer& children = about[3 * i + 2];
            if (role.status != AtSpiStatus::ok || role.role != kPushButton || children.status != AtSpiStatus::ok) continue;
            for (const AtSpiRef& child : children.children)
                if (child.bus == top.bus) inside.push_back({i, child, 0, {}});
        }
        readInside(inside);
        asks.clear();
        std::vector<std::size_t> boxes;
        for (std::size_t k = 0; k < inside.size(); ++k)
            if (inside[k].role == kPanel) {
                asks.push_back({Ask::children, inside[k].ref, 0});
                boxes.push_back(k);
            }
        const std::vector<AtSpiClient::Answer> boxLists = ask(asks);
        std::vector<Inside> inBoxes;
        for (std::size_t b = 0; b < boxes.size(); ++b)
            if (boxLists[b].status == AtSpiStatus::ok)
                for (const AtSpiRef& child : boxLists[b].children)
                    if (child.bus == top.bus) inBoxes.push_back({inside[boxes[b]].button, child, 0, {}});
        readInside(inBoxes);
        inside.insert(inside.end(), inBoxes.begin(), inBoxes.end());

        std::vector<std::pair<QString, bool>> bar;
        bool anyPressed = false;
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            bool holds = false;
            std::optional<QString> label;
            for (const Inside& item : inside) {
                if (item.button != i) continue;
                holds = true;
                if (item.role == kLabel && !label) label = item.name;
            }
            if (!holds) continue;  // a scroll arrow
            if (about[3 * i + 1].status != AtSpiStatus::ok) return std::nullopt;
            const std::uint64_t states = about[3 * i + 1].states;
            const bool pressed = AtSpiState::has(states, kPressed) || AtSpiState::has(states, AtSpiState::checked);
            anyPressed = anyPressed || pressed;
            if (!label) {
                if (!bar.empty()) return std::nullopt;  // an icon alone stands for the root only
                bar.emplace_back(QStringLiteral("/"), pressed);
                continue;
            }
            if (bar.empty()) return std::nullopt;  // a bar that does not start at the root
            bar.emplace_back(*label, pressed);
        }
        if (!anyPressed) return std::nullopt;
        const auto path = pathBarFolder(bar);
        return path ? existingFolder(*path) : std::nullopt;
    };

    std::uint32_t topRole = 0;
    if (!answered(client.role(top, std::min(AtSpiClient::deadlineAfter(callTimeout), deadline), topRole))) return view;
    view.isFileDialog = view.isFileChooser = topRole == kFileChooser;

    std::optional<QString> fromBar, fromBox, fromLine;
    // The walk goes down a level at a time: the children of every object of a level are asked
    // together, then the roles of all of them, then what their roles call for.
    std::vector<AtSpiRef> level{top};
    int depth = 0, visited = 0;
    bool done = false;
    while (!level.empty() && visited < objectLimit && !stopped() && !done) {
        if (int(level.size()) > objectLimit - visited) level.resize(std::size_t(objectLimit - visited));
        visited += int(level.size());
        std::vector<Ask> asks;
        for (const AtSpiRef& ref : level) asks.push_back({Ask::children, ref, 0});
        const std::vector<AtSpiClient::Answer> lists = ask(asks);

        struct Child {
            AtSpiRef ref;
            std::size_t parent;
            std::uint32_t role = 0;
            bool known = false;
            std::optional<AtSpiClient::Answer> name, states, text;
        };
        std::vector<Child> children;
        for (std::size_t i = 0; i < lists.size(); ++i)
            if (lists[i].status == AtSpiStatus::ok)
                for (const AtSpiRef& child : lists[i].children)
                    if (child.bus == top.bus) children.push_back({child, i, 0, false, {}, {}, {}});
        asks.clear();
        for (const Child& child : children) asks.push_back({Ask::role, child.ref, 0});
        const std::vector<AtSpiClient::Answer> roles = ask(asks);
        for (std::size_t i = 0; i < children.size(); ++i)
            if ((children[i].known = roles[i].status == AtSpiStatus::ok)) children[i].role = roles[i].role;

        // What each child's role calls for: a button's name and state, a box's name, a line's text.
        // KDE's location bar: its editable box, the check box that switches to it, then a button
        // for the place the folder is in and one for each folder below.
        asks.clear();
        std::vector<std::pair<std::size_t, Ask::Kind>> wanted;
        const auto want = [&](std::size_t i, Ask::Kind kind) {
            asks.push_back({kind, children[i].ref, locationTextLimit});
            wanted.emplace_back(i, kind);
        };
        bool sawBox = false, sawSwitch = false;
        for (std::size_t i = 0, parent = std::size_t(-1); i < children.size(); ++i) {
            if (children[i].parent != parent) {
                parent = children[i].parent;
                sawBox = sawSwitch = false;
            }
            if (!children[i].known) continue;
            const std::uint32_t role = children[i].role;
            if (role == kToggleButton || role == kRadioButton) {
                want(i, Ask::name);
                want(i, Ask::states);
                continue;
            }
            if (role == kPushButton) want(i, Ask::states);
            if (role == kPushButton && sawSwitch) want(i, Ask::name);
            if (role == kCheckBox && sawBox) sawSwitch = true;
            if (role == kComboBox) {
                sawBox = true;
                want(i, Ask::name);
            }
            if (role == kText || role == kEntry) want(i, Ask::text);
            if (role == kFiller) want(i, Ask::name);
        }
        const std::vector<AtSpiClient::Answer> reads = ask(asks);
        for (std::size_t k = 0; k < reads.size(); ++k) {
            Child& child = children[wanted[k].first];
            std::optional<AtSpiClient::Answer>& slot = wanted[k].second == Ask::name     ? child.name
                                                       : wanted[k].second == Ask::states ? child.states
                                                                                         : child.text;
            if (reads[k].status == AtSpiStatus::ok) slot = reads[k];
        }

        // Each object of the level in turn, as its children tell.
        std::vector<AtSpiRef> next;
        std::size_t c = 0;
        for (std::size_t i = 0; i < level.size() && !done; ++i) {
            std::vector<std::pair<QString, bool>> buttons;
            QStringList crumbs;
            for (; c < children.size() && children[c].parent == i; ++c) {
                const Child& child = children[c];
                if (!child.known) continue;
                const std::uint32_t role = child.role;
                if (role == kFileChooser) view.isFileDialog = view.isFileChooser = true;
                if (role == kFiller && child.name && child.name->text == gtk4FileChooser)
                    view.isFileDialog = view.isFileChooser = true;
                if (role == kFiller && child.name && child.name->text == gtk4PathBar) {
                    if (!fromBar) fromBar = gtk4BarFolder(child.ref);
                    continue;
                }
                if (role == kToggleButton || role == kRadioButton) {
                    if (child.name && child.states)
                        buttons.emplace_back(child.name->text, AtSpiState::has(child.states->states, AtSpiState::checked));
                    continue;
                }
                if (role == kPushButton && !view.defaultButton && child.states
                    && AtSpiState::has(child.states->states, kIsDefault))
                    view.defaultButton = child.ref;
                if (role == kPushButton && !fromBar && child.name && !child.name->text.isEmpty()) crumbs << child.name->text;
                if (role == kComboBox && !fromBox && child.name) fromBox = existingFolder(child.name->text);
                if ((role == kText || role == kEntry) && !fromLine && child.text) fromLine = existingFolder(child.text->text);
                if (!holdsItems(role) && !isLeaf(role) && depth + 1 < depthLimit) next.push_back(child.ref);
            }
            if (!fromBar && !buttons.empty())
                if (const auto bar = pathBarFolder(buttons)) fromBar = existingFolder(*bar);
            if (!fromBar && !crumbs.isEmpty()) fromBar = placeCrumbsFolder(crumbs, placeFolders(crumbs.front()));
            // A path bar is the best a window tells; a dialog that has told its folder and its
            // default button has told all that is read here.
            if (fromBar) done = true;
            if ((view.isFileDialog || (topRole == kDialog && fromBox)) && (fromBox || fromLine) && view.defaultButton)
                done = true;
        }
        level = std::move(next);
        ++depth;
    }
    if (complete) *complete = !timedOut && AtSpiClient::Deadline::clock::now() < deadline;
    // A file chooser's line holds what is typed into it, not the folder it shows.
    if (view.isFileChooser) fromLine.reset();
    view.folder = fromBar ? fromBar : fromBox ? fromBox : fromLine;
    // Qt's own file dialog has no role of its own: a dialog whose "look in" box names its folder.
    if (topRole == kDialog && fromBox) view.isFileDialog = true;
    return view;
}
