#include "FileSearch/Places/FileDialogTarget.h"

#include "Platform/FileManager.h"
#include "Platform/Workspace.h"
#include "Platform/Accessibility.h"
#include "Platform/EventSystem.h"
#include "Platform/CurrentScheduler.h"
#include "Platform/Permissions.h"
#include "Shared/Synthetic.h"
#include "Shared/Text.h"
#include "Shared/Window/AXElement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString focusedWindowAttribute = QStringLiteral("AXFocusedWindow");
const QString focusedElementAttribute = QStringLiteral("AXFocusedUIElement");
const QString identifierAttribute = QStringLiteral("AXIdentifier");
const QString roleAttribute = QStringLiteral("AXRole");
const QString childrenAttribute = QStringLiteral("AXChildren");
const QString parentAttribute = QStringLiteral("AXParent");

// The element with the short time-out that every query into another application gets.
const AXUIElement& timed(const AXUIElement& element)
{
    element.setMessagingTimeout(FileDialogTarget::elementTimeout);
    return element;
}

std::optional<QString> textOf(const AXUIElement& element, const QString& attribute)
{
    return AX::value<QString>(element, attribute);
}

bool hasRole(const AXUIElement& element, const char* role)
{
    return textOf(timed(element), roleAttribute) == QString::fromLatin1(role);
}

// The path of a URL as the dialog's field takes it: without a trailing separator ("/" stays).
QString fieldPath(const QUrl& url)
{
    QString path = url.path();
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
    return path;
}

// The standardized path of a URL: "." and ".." resolved, no trailing separator.
QString standardPath(const QString& path) { return QDir::cleanPath(path); }

QString parentFolderOf(const QString& path) { return QFileInfo(path).path(); }

}  // namespace

// ---- finding the dialog

bool FileDialogTarget::isDialog(const AXUIElement& element)
{
    const auto identifier = textOf(timed(element), identifierAttribute);
    return identifier == openPanelIdentifier || identifier == savePanelIdentifier || identifier == fileChooserIdentifier;
}

bool FileDialogTarget::isFileChooser() const { return textOf(timed(panel), identifierAttribute) == fileChooserIdentifier; }

std::optional<AXUIElement> FileDialogTarget::focusedLocationLine() const
{
    const auto field = AX::axElement(application, focusedElementAttribute);
    if (!field) return std::nullopt;
    field->setMessagingTimeout(locationTimeout);
    if (textOf(*field, roleAttribute) != QLatin1String("AXTextField")) return std::nullopt;
    if (AX::axElement(*field, QStringLiteral("AXWindow")) != panel) return std::nullopt;
    return field;
}

std::optional<FileDialogTarget> FileDialogTarget::focused()
{
    if (!SystemPermissions::current().isProcessTrusted(false)) return std::nullopt;
    const auto front = Workspace::current().frontmostApplication();
    if (!front || front->pid == int(::getpid())) return std::nullopt;
    const AXUIElement app = Accessibility::current().application(front->pid);
    app.setMessagingTimeout(applicationTimeout);
    const auto window = AX::axElement(app, focusedWindowAttribute);
    if (!window) return std::nullopt;
    timed(*window);

    std::optional<AXUIElement> panel;
    if (isDialog(*window)) panel = *window;
    if (!panel) {
        for (const AXUIElement& sheet : AX::axElements(*window, QStringLiteral("AXSheets"))) {
            if (isDialog(sheet)) {
                panel = sheet;
                break;
            }
        }
    }
    if (!panel) {
        for (const AXUIElement& child : AX::axElements(*window, childrenAttribute)) {
            if (hasRole(child, "AXSheet") && isDialog(child)) {
                panel = child;
                break;
            }
        }
    }
    if (!panel) return std::nullopt;
    return FileDialogTarget{*front, app, *panel};
}

std::optional<FinderSearchFolder> FileDialogTarget::shownFolder() const
{
    const auto document = textOf(timed(panel), QStringLiteral("AXDocument"));
    if (!document) return std::nullopt;
    const QUrl url(*document);
    if (!url.isValid() || !url.isLocalFile()) return std::nullopt;
    const QString path = standardPath(url.toLocalFile());
    if (!path.startsWith(QLatin1Char('/'))) return std::nullopt;
    const QString name = QFileInfo(path).fileName();
    return FinderSearchFolder{path, name.isEmpty() ? path : name, std::nullopt};
}

bool FileDialogTarget::ownerIsActive() const
{
    const auto front = Workspace::current().frontmostApplication();
    return front && front->pid == owner.pid;
}

std::optional<AXUIElement> FileDialogTarget::focusedWindow() const
{
    auto window = AX::axElement(application, focusedWindowAttribute);
    if (window) timed(*window);
    return window;
}

bool FileDialogTarget::isActive(const CancellationFlag& cancel) const
{
    if (!ownerIsActive() || cancel.isCancelled()) return false;
    const auto window = focusedWindow();
    if (!window) return false;
    if (*window == panel) return true;
    const auto parent = AX::axElement(timed(panel), parentAttribute);
    return parent && *window == *parent;
}

std::optional<int> FileDialogTarget::panelService() const
{
    Accessibility& ax = Accessibility::current();
    for (const AXUIElement& child : AX::axElements(timed(panel), childrenAttribute)) {
        if (!hasRole(child, "AXSplitGroup")) continue;
        for (const AXUIElement& member : AX::axElements(child, childrenAttribute)) {
            if (!hasRole(member, "AXSplitter")) continue;
            int pid = 0;
            if (ax.pid(member, pid) == AXError::success && pid > 0 && pid != owner.pid) return pid;
        }
    }
    return std::nullopt;
}

void FileDialogTarget::send(const KeyStroke& stroke, int pid)
{
    EventSystem& events = EventSystem::current();
    if (const auto down = Synthetic::keyEvent(stroke, true)) events.postToPid(pid, *down);
    if (const auto up = Synthetic::keyEvent(stroke, false)) events.postToPid(pid, *up);
}

// ---- the folder for a path

std::optional<QUrl> FileDialogTarget::folder(const QUrl& url, bool requiresDirectory)
{
    if (!url.isLocalFile()) return std::nullopt;
    QString base = url.toLocalFile();
    while (base.size() > 1 && base.endsWith(QLatin1Char('/'))) base.chop(1);
    if (requiresDirectory) {
        // Links resolved; a path that cannot be resolved stays as given.
        const QString resolved = QFileInfo(base).canonicalFilePath();
        if (!resolved.isEmpty()) base = resolved;
    }
    struct stat values { };
    if (::lstat(QFile::encodeName(base).constData(), &values) != 0) return std::nullopt;
    QString folder;
    if (S_ISDIR(values.st_mode)) {
        if (FileManager::current().isPackage(base)) {
            if (requiresDirectory) return std::nullopt;
            folder = parentFolderOf(base);
        } else {
            folder = base;
        }
    } else {
        if (requiresDirectory) return std::nullopt;
        folder = parentFolderOf(base);
    }
    char canonical[PATH_MAX];
    if (!::realpath(QFile::encodeName(folder).constData(), canonical)) return std::nullopt;
    QString path = QFile::decodeName(canonical);
    if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    return QUrl::fromLocalFile(path);
}

// ---- the location field

std::optional<AXUIElement> FileDialogTarget::locationField() const
{
    constexpr int maxDepth = 3;
    constexpr std::size_t maxElements = 60;
    std::vector<std::pair<AXUIElement, int>> queue{{panel, 0}};
    for (std::size_t i = 0; i < queue.size() && i < maxElements; ++i) {
        const auto [element, depth] = queue[i];
        element.setMessagingTimeout(locationTimeout);
        for (const AXUIElement& child : AX::axElements(element, childrenAttribute)) {
            child.setMessagingTimeout(locationTimeout);
            if (textOf(child, roleAttribute) == QLatin1String("AXTextField")
                && AX::value<bool>(child, QStringLiteral("AXEnabled")) != false)
                return child;
            if (depth + 1 < maxDepth) queue.emplace_back(child, depth + 1);
        }
    }
    return std::nullopt;
}

// ---- the go-to sheet

bool FileDialogTarget::isPathSheet(const AXUIElement& window) const
{
    if (textOf(timed(window), identifierAttribute) != goToSheetIdentifier) return false;
    const auto parent = AX::axElement(window, parentAttribute);
    if (!parent) return false;
    if (*parent == panel) return true;
    const auto panelParent = AX::axElement(timed(panel), parentAttribute);
    return panelParent && *parent == *panelParent;
}

std::optional<AXUIElement> FileDialogTarget::exactRow(const AXUIElement& sheet, const QUrl& url)
{
    const QString target = standardPath(url.path());
    std::optional<AXUIElement> scrollArea;
    for (const AXUIElement& child : AX::axElements(timed(sheet), childrenAttribute))
        if (hasRole(child, "AXScrollArea")) {
            scrollArea = child;
            break;
        }
    if (!scrollArea) return std::nullopt;
    std::optional<AXUIElement> table;
    for (const AXUIElement& child : AX::axElements(*scrollArea, childrenAttribute))
        if (hasRole(child, "AXTable")) {
            table = child;
            break;
        }
    if (!table) return std::nullopt;
    const auto standsForTarget = [&](const AXUIElement& element) {
        const auto identifier = textOf(timed(element), identifierAttribute);
        if (!identifier || !identifier->startsWith(QLatin1Char('/'))) return false;
        return Text::equal(standardPath(QUrl::fromLocalFile(*identifier).path()), target);
    };
    const std::vector<AXUIElement> rows = AX::axElements(timed(*table), QStringLiteral("AXRows"));
    const std::size_t examined = std::min(rows.size(), std::size_t(examinedRows));
    for (std::size_t i = 0; i < examined; ++i) {
        const AXUIElement& row = rows[i];
        if (standsForTarget(row)) return row;
        for (const AXUIElement& child : AX::axElements(row, childrenAttribute)) {
            if (standsForTarget(child)) return row;
            for (const AXUIElement& grandchild : AX::axElements(child, childrenAttribute))
                if (standsForTarget(grandchild)) return row;
        }
    }
    return std::nullopt;
}

void FileDialogTarget::waitForPathField(const CancellationFlag& cancel, std::function<void(std::optional<PathField>)> done) const
{
    struct Wait {
        FileDialogTarget target;
        CancellationFlag cancel;
        std::function<void(std::optional<PathField>)> done;
        Duration deadline;
    };
    Scheduler& scheduler = currentScheduler();
    auto wait = std::make_shared<Wait>(Wait{*this, cancel, std::move(done), scheduler.uptime() + fieldDeadline});
    // One attempt: an answer, or nothing to try again after the poll interval.
    const auto attempt = [](const Wait& w) -> std::optional<std::optional<PathField>> {
        const FileDialogTarget& t = w.target;
        if (!t.ownerIsActive() || w.cancel.isCancelled()) return std::optional<PathField>();
        const auto window = t.focusedWindow();
        if (!window) return std::nullopt;
        if (t.isPathSheet(*window)) {
            const auto field = AX::axElement(t.application, focusedElementAttribute);
            if (!field) return std::nullopt;
            timed(*field);
            if (textOf(*field, identifierAttribute) != pathFieldIdentifier) return std::nullopt;
            for (const AXUIElement& child : AX::axElements(*window, childrenAttribute))
                if (child == *field) return std::optional<PathField>(PathField{*window, *field});
            return std::nullopt;
        }
        if (*window == t.panel) return std::nullopt;
        const auto parent = AX::axElement(timed(t.panel), parentAttribute);
        if (!parent || *window != *parent) return std::optional<PathField>();  // the focus went elsewhere
        return std::nullopt;
    };
    auto step = std::make_shared<std::function<void()>>();
    *step = [wait, attempt, weakStep = std::weak_ptr<std::function<void()>>(step)] {
        if (auto answer = attempt(*wait)) {
            wait->done(*answer);
            return;
        }
        Scheduler& scheduler = currentScheduler();
        auto next = weakStep.lock();
        MainQueue::after(
            pollInterval,
            [wait, next] {
                if (currentScheduler().uptime() >= wait->deadline) {
                    wait->done(std::nullopt);
                    return;
                }
                (*next)();
            },
            scheduler);
    };
    (*step)();
}

// ---- navigation

struct FileDialogTarget::Run : std::enable_shared_from_this<Run> {
    FileDialogTarget target;
    QUrl url;
    QString path;  // as the field takes it
    CancellationFlag cancel;
    std::function<void(Navigation)> done;
    int targetPID = 0;
    PathField sheet;
    Duration deadline{0};

    void finish(Navigation result)
    {
        if (!done) return;
        auto call = std::move(done);
        done = nullptr;
        call(result);
    }

    void start()
    {
        if (target.isFileChooser()) return startInLocationLine();
        if (target.shownFolder()) return startInLocationField();
        const std::optional<int> service = target.panelService();
        if (!target.isActive(cancel)) return finish(Navigation::failed);
        targetPID = service.value_or(target.owner.pid);
        if (cancel.isCancelled()) return finish(Navigation::failed);
        send(goToFolderStroke, targetPID);
        target.waitForPathField(cancel, [self = shared_from_this()](std::optional<PathField> found) { self->sheetReady(found); });
    }

    void sheetReady(const std::optional<PathField>& found)
    {
        if (!found) return finish(Navigation::failed);
        sheet = *found;
        if (Accessibility::current().setAttributeValue(sheet.second, QStringLiteral("AXValue"), path) != AXError::success)
            return finish(Navigation::failed);
        deadline = currentScheduler().uptime() + rowDeadline;
        poll();
    }

    void poll()
    {
        MainQueue::after(
            pollInterval, [self = shared_from_this()] { self->check(); }, currentScheduler());
    }

    // Whether the owner is in front with the sheet focused, and the task goes on.
    bool sheetHasFocus() const
    {
        if (!target.ownerIsActive() || cancel.isCancelled()) return false;
        const auto window = target.focusedWindow();
        return window && *window == sheet.first;
    }

    void check()
    {
        if (!sheetHasFocus()) return finish(Navigation::failed);
        const auto focusedElement = AX::axElement(target.application, focusedElementAttribute);
        if (!focusedElement || *focusedElement != sheet.second) return finish(Navigation::failed);
        if (textOf(timed(sheet.second), QStringLiteral("AXValue")) != path) return finish(Navigation::failed);

        if (const auto row = exactRow(sheet.first, url)) {
            if (AX::value<bool>(timed(*row), QStringLiteral("AXSelected")) == true) {
                if (!sheetHasFocus()) return finish(Navigation::failed);
                send(confirmStroke, targetPID);
                return finish(Navigation::confirmed);
            }
        }
        if (currentScheduler().uptime() < deadline) return poll();
        finish(Navigation::entered);
    }

    // ---- a dialog that tells its folder: the location field and the default button

    AXUIElement field;
    std::optional<QString> previousText;
    bool raised = false;  // the dialog raised once
    int strokes = 0;  // location keys pressed
    std::optional<AXUIElement> lineBefore;  // the field focused before the last key
    std::optional<AXUIElement> chooserButton;  // the chooser's default button, once pressed
    QString typed;  // the path in its line
    int presses = 0;
    Duration nextPress{0};
    Duration strokeAt{0};

    void startInLocationLine();
    bool chooserHasKeyboard() const;
    void awaitChooser();
    void openLocationLine();
    void checkLocationLine();
    void enterInLocationLine(const AXUIElement& line);

    // The search panel that asked for this may have had the keyboard focus (on a desktop where
    // it takes it): the dialog gets it back when the panel hides, which the navigation waits for,
    // up to the field deadline.
    void startInLocationField()
    {
        deadline = currentScheduler().uptime() + fieldDeadline;
        awaitDialog();
    }

    void awaitDialog()
    {
        if (cancel.isCancelled()) return finish(Navigation::failed);
        if (target.isActive(cancel)) return enterInLocationField();
        if (currentScheduler().uptime() >= deadline) return finish(Navigation::failed);
        MainQueue::after(
            pollInterval, [self = shared_from_this()] { self->awaitDialog(); }, currentScheduler());
    }

    void enterInLocationField()
    {
        Accessibility& ax = Accessibility::current();
        const auto location = target.locationField();
        AXUIElement window = target.panel;
        window.setMessagingTimeout(locationTimeout);
        const auto button = AX::axElement(window, QStringLiteral("AXDefaultButton"));
        if (!location || !button) return finish(Navigation::failed);
        field = *location;
        previousText = textOf(timed(field), QStringLiteral("AXValue"));
        if (ax.setAttributeValue(field, QStringLiteral("AXValue"), path) != AXError::success) return finish(Navigation::failed);
        if (!target.isActive(cancel)) return finish(Navigation::failed);
        button->setMessagingTimeout(locationTimeout);
        if (ax.performAction(*button, QStringLiteral("AXPress")) != AXError::success) return finish(Navigation::failed);
        deadline = currentScheduler().uptime() + rowDeadline;
        pollShown();
    }

    void pollShown()
    {
        MainQueue::after(
            pollInterval, [self = shared_from_this()] { self->checkShown(); }, currentScheduler());
    }

    void checkShown()
    {
        if (!target.isActive(cancel)) return finish(Navigation::failed);
        const auto shown = target.shownFolder();
        // Compared as real paths: the dialog may name the folder through a link.
        const auto real = [](const QString& path) {
            const QString canonical = QFileInfo(path).canonicalFilePath();
            return canonical.isEmpty() ? standardPath(path) : canonical;
        };
        if (shown && shown->path && Text::equal(real(*shown->path), real(url.path()))) {
            // A file name the user had typed is given back to the field, which took the location.
            if (previousText && !previousText->isEmpty() && !previousText->startsWith(QLatin1Char('/')))
                Accessibility::current().setAttributeValue(field, QStringLiteral("AXValue"), *previousText);
            return finish(Navigation::confirmed);
        }
        if (chooserButton || confirmsInLine) pressAgain();
        if (currentScheduler().uptime() < deadline) return pollShown();
        finish(Navigation::entered);
    }

    // A chooser's line takes the path once it has read the folder it names, which it does after
    // the text changed, on its own time (GTK loads it for its completion), and a press before that
    // does nothing: while the line still holds the path and the dialog shows another folder, its
    // default button is pressed again, up to the deadline.
    void pressAgain()
    {
        const Duration now = currentScheduler().uptime();
        if (presses >= locationPresses || now < nextPress) return;
        if (textOf(timed(field), QStringLiteral("AXValue")) != typed) return;
        if (!target.isActive(cancel)) return;
        ++presses;
        nextPress = now + pressInterval;
        if (chooserButton)
            Accessibility::current().performAction(*chooserButton, QStringLiteral("AXPress"));
        else
            confirmInLine();
    }

    bool confirmsInLine = false;  // a chooser that tells no default button: Return in its line
    bool confirmInLine();
};

// ---- a file chooser: its location line, opened by a key

void FileDialogTarget::Run::startInLocationLine()
{
    deadline = currentScheduler().uptime() + fieldDeadline;
    awaitChooser();
}

// Whether the dialog has the keyboard: its owner in front with the dialog its focused window, and
// the dialog the window with the keyboard focus as the window system tells it now (the front
// application the program knows of may lag behind a change).
bool FileDialogTarget::Run::chooserHasKeyboard() const
{
    return target.isActive(cancel) && AX::value<bool>(timed(target.panel), QStringLiteral("AXFocused")) == true;
}

// The chooser gets the focus back when the panel hides, or its owner's window under it does (a
// window manager gives it to the dialog's parent): then the dialog is raised, once.
void FileDialogTarget::Run::awaitChooser()
{
    if (cancel.isCancelled()) return finish(Navigation::failed);
    if (chooserHasKeyboard()) return openLocationLine();
    if (!raised && target.ownerIsActive() && !target.isActive(cancel)) {
        raised = true;
        AXUIElement window = target.panel;
        window.setMessagingTimeout(locationTimeout);
        Accessibility::current().performAction(window, QStringLiteral("AXRaise"));
        if (chooserHasKeyboard()) return openLocationLine();
    }
    if (currentScheduler().uptime() >= deadline) return finish(Navigation::failed);
    MainQueue::after(
        pollInterval, [self = shared_from_this()] { self->awaitChooser(); }, currentScheduler());
}

// The key goes to the window with the keyboard focus: only while that is the dialog.
void FileDialogTarget::Run::openLocationLine()
{
    if (strokes >= locationStrokes || !chooserHasKeyboard()) return finish(Navigation::failed);
    ++strokes;
    lineBefore = target.focusedLocationLine();
    Synthetic::tap(locationStroke, EventTapLocation::session);
    strokeAt = currentScheduler().uptime();
    deadline = strokeAt + fieldDeadline;
    MainQueue::after(
        pollInterval, [self = shared_from_this()] { self->checkLocationLine(); }, currentScheduler());
}

// A field that had the focus before the key is another (a search field), the line itself, which
// the key closes, or a save dialog's name line, which the key leaves focused: the line is the field
// that has the focus after the key, or, once strokeWait has passed, the one that kept it.
void FileDialogTarget::Run::checkLocationLine()
{
    if (!target.isActive(cancel)) return finish(Navigation::failed);
    const auto line = target.focusedLocationLine();
    const Duration now = currentScheduler().uptime();
    const bool atDeadline = now >= deadline;
    if (line && (!lineBefore || *line != *lineBefore || now >= strokeAt + strokeWait)) return enterInLocationLine(*line);
    if (!line && lineBefore && AX::axElement(target.application, focusedElementAttribute)) return openLocationLine();
    // A key that came before the dialog had the keyboard (the window manager tells the active
    // window a moment before the dialog takes the focus) opened nothing: once more.
    if (!line && !lineBefore && now >= strokeAt + strokeWait) return openLocationLine();
    if (atDeadline) return finish(Navigation::failed);
    MainQueue::after(
        pollInterval, [self = shared_from_this()] { self->checkLocationLine(); }, currentScheduler());
}

// Return goes to the window with the keyboard focus: only while that is the dialog and the line
// that holds the path has the focus in it.
bool FileDialogTarget::Run::confirmInLine()
{
    if (!chooserHasKeyboard() || target.focusedLocationLine() != field) return false;
    Synthetic::tap(confirmStroke, EventTapLocation::session);
    return true;
}

// The path, as a folder, goes into the line, and the dialog's default button takes it (GTK 4's
// chooser tells none: Return in the line does): the chooser shows that folder. Confirmed once it
// tells it.
void FileDialogTarget::Run::enterInLocationLine(const AXUIElement& line)
{
    Accessibility& ax = Accessibility::current();
    AXUIElement window = target.panel;
    window.setMessagingTimeout(locationTimeout);
    const auto button = AX::axElement(window, QStringLiteral("AXDefaultButton"));
    field = line;
    previousText = textOf(timed(field), QStringLiteral("AXValue"));
    typed = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
    if (ax.setAttributeValue(field, QStringLiteral("AXValue"), typed) != AXError::success) return finish(Navigation::failed);
    if (!target.isActive(cancel)) return finish(Navigation::failed);
    if (button) {
        button->setMessagingTimeout(locationTimeout);
        if (ax.performAction(*button, QStringLiteral("AXPress")) != AXError::success) return finish(Navigation::failed);
        chooserButton = *button;
    } else {
        if (textOf(timed(field), QStringLiteral("AXValue")) != typed || !confirmInLine()) return finish(Navigation::failed);
        confirmsInLine = true;
    }
    presses = 1;
    deadline = currentScheduler().uptime() + rowDeadline;
    nextPress = currentScheduler().uptime() + pressInterval;
    pollShown();
}

void FileDialogTarget::navigate(const QUrl& to, std::function<void(Navigation)> done, CancellationFlag cancel) const
{
    auto run = std::make_shared<Run>();
    run->target = *this;
    run->url = to;
    run->path = fieldPath(to);
    run->cancel = std::move(cancel);
    run->done = std::move(done);
    run->start();
}
