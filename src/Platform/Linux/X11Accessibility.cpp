// Other applications' windows through the window manager's hints, and the elements inside them
// through the AT-SPI accessibility bus, answered in the accessibility interface's terms. An
// application that does not answer AT-SPI (or a desktop without the bus) has windows (each with a
// close button) and no other elements: a request for a focused element, a text value or the like
// answers as an application that exposes none would.
#include "Platform/Linux/X11Desktop.h"

#include "Base/Log.h"
#include "Platform/Accessibility.h"
#include "Platform/Linux/AtSpiElements.h"
#include "Platform/RunningApplication.h"

#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <mutex>
#include <set>
#include <thread>

#include <signal.h>
#include <unistd.h>

// Named (not anonymous): the clang check compiles the library as one translation unit, with the
// simulated accessibility.
namespace x11accessibility {

const QString kRole = QStringLiteral("AXRole");
const QString kSubrole = QStringLiteral("AXSubrole");
const QString kTitle = QStringLiteral("AXTitle");
const QString kPosition = QStringLiteral("AXPosition");
const QString kSize = QStringLiteral("AXSize");
const QString kMinimized = QStringLiteral("AXMinimized");
const QString kFullScreen = QStringLiteral("AXFullScreen");
const QString kMain = QStringLiteral("AXMain");
const QString kFocused = QStringLiteral("AXFocused");
const QString kParent = QStringLiteral("AXParent");
const QString kChildren = QStringLiteral("AXChildren");
const QString kWindow = QStringLiteral("AXWindow");
const QString kWindows = QStringLiteral("AXWindows");
const QString kCloseButton = QStringLiteral("AXCloseButton");
const QString kFocusedWindow = QStringLiteral("AXFocusedWindow");
const QString kMainWindow = QStringLiteral("AXMainWindow");
const QString kFocusedElement = QStringLiteral("AXFocusedUIElement");
const QString kFocusedApplication = QStringLiteral("AXFocusedApplication");
const QString kFrontmost = QStringLiteral("AXFrontmost");
const QString kIdentifier = QStringLiteral("AXIdentifier");
const QString kDocument = QStringLiteral("AXDocument");
const QString kDefaultButton = QStringLiteral("AXDefaultButton");
// What a window that shows a folder answers as its identifier: an open or save dialog, or a file
// manager's browser window, in the words the file search's places read.
const QString kFileDialogIdentifier = QStringLiteral("open-panel");
// A toolkit's file chooser (GTK's), whose location line opens with a key.
const QString kFileChooserIdentifier = QStringLiteral("file-chooser");
const QString kFolderWindowIdentifier = QStringLiteral("FinderWindow");

// Node numbers: a window element is its client window's id; its close button carries this bit.
constexpr std::uint64_t closeButtonBit = std::uint64_t(1) << 32;
// How long a change waits for the window manager when the element sets no time-out.
constexpr double defaultSettleSeconds = 1.0;

AXError give(AXAnyValue& out, AXAnyValue value)
{
    out = std::move(value);
    return AXError::success;
}

bool processRuns(int pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

class X11Accessibility final : public Accessibility {
public:
    X11Accessibility(std::shared_ptr<X11Desktop> desktop, Accessibility& own, std::function<Point()> origin,
                     std::function<std::optional<std::uint32_t>(std::uint32_t)> ownWindowNumber,
                     std::shared_ptr<AtSpiClient> atspi)
        : m_desktop(std::move(desktop)), m_own(own), m_origin(std::move(origin)), m_ownWindowNumber(std::move(ownWindowNumber))
    {
        if (atspi)
            m_inside = std::make_unique<AtSpiElements>(std::move(atspi), m_origin, [desktop = m_desktop](int pid) {
                std::vector<AtSpiElements::Window> windows;
                for (const auto& c : desktop->clients())
                    if (c.pid == pid && !c.hidden && !c.otherDesktop) windows.push_back({c.window, c.bounds});
                return windows;
            });
    }

    AXUIElement systemWide() override { return AXUIElement(0, AXUIElement::systemWideNode); }
    AXUIElement application(int pid) override { return AXUIElement(pid, AXUIElement::applicationNode); }

    AXError copyAttributeValue(const AXUIElement& element, const QString& attribute, AXAnyValue& value) override
    {
        value = {};
        if (!element) return AXError::illegalArgument;
        if (element.isSystemWide()) return readSystemWide(element, attribute, value);
        if (isOwn(element)) return m_own.copyAttributeValue(element, attribute, value);
        if (element.node() == AXUIElement::applicationNode) return readApplication(element, attribute, value);
        if (isInside(element)) return m_inside->read(element, attribute, value);
        const auto c = clientOf(element);
        if (!c) return AXError::invalidUIElement;
        if (element.node() & closeButtonBit) return readCloseButton(*c, attribute, value);
        return readWindow(*c, element, attribute, value);
    }

    AXError copyParameterizedAttributeValue(const AXUIElement& element, const QString& attribute, const AXAnyValue& parameter,
                                            AXAnyValue& value) override
    {
        value = {};
        if (!element || element.isSystemWide()) return AXError::illegalArgument;
        if (isOwn(element)) return m_own.copyParameterizedAttributeValue(element, attribute, parameter, value);
        if (isInside(element)) return m_inside->readParameterized(element, attribute, parameter, value);
        if (!exists(element)) return AXError::invalidUIElement;
        return AXError::attributeUnsupported;  // no text inside windows
    }

    AXError setAttributeValue(const AXUIElement& element, const QString& attribute, const AXAnyValue& value) override
    {
        if (!element || element.isSystemWide()) return AXError::illegalArgument;
        if (isOwn(element)) return m_own.setAttributeValue(element, attribute, value);
        if (element.node() == AXUIElement::applicationNode) {
            if (!processRuns(element.processID())) return AXError::invalidUIElement;
            if (attribute != kFrontmost) return AXError::attributeUnsupported;
            const bool* front = value.boolean();
            if (!front) return AXError::illegalArgument;
            if (!*front) return AXError::success;
            const auto window = focusedWindow(element.processID());
            if (!window) return AXError::cannotComplete;
            return activate(*window, element) ? AXError::success : AXError::cannotComplete;
        }
        if (isInside(element)) return m_inside->write(element, attribute, value);
        const auto c = clientOf(element);
        if (!c) return AXError::invalidUIElement;
        if (element.node() & closeButtonBit) return AXError::attributeUnsupported;
        return writeWindow(*c, element, attribute, value);
    }

    AXError isAttributeSettable(const AXUIElement& element, const QString& attribute, bool& settable) override
    {
        settable = false;
        if (!element || element.isSystemWide()) return AXError::illegalArgument;
        if (isOwn(element)) return m_own.isAttributeSettable(element, attribute, settable);
        if (element.node() == AXUIElement::applicationNode) {
            if (!processRuns(element.processID())) return AXError::invalidUIElement;
            settable = attribute == kFrontmost;
            return AXError::success;
        }
        if (isInside(element)) return m_inside->settable(element, attribute, settable);
        const auto c = clientOf(element);
        if (!c) return AXError::invalidUIElement;
        if (element.node() & closeButtonBit) return AXError::success;
        settable = attribute == kPosition || attribute == kMinimized || attribute == kMain || attribute == kFocused
                   || (attribute == kSize && !c->fixedSize);
        return AXError::success;
    }

    AXError performAction(const AXUIElement& element, const QString& action) override
    {
        if (!element || element.isSystemWide()) return AXError::illegalArgument;
        if (isOwn(element)) return m_own.performAction(element, action);
        if (element.node() == AXUIElement::applicationNode)
            return processRuns(element.processID()) ? AXError::failure : AXError::invalidUIElement;
        if (isInside(element)) return m_inside->perform(element, action);
        const auto c = clientOf(element);
        if (!c) return AXError::invalidUIElement;
        if (element.node() & closeButtonBit) {
            if (action != QLatin1String("AXPress")) return AXError::failure;
            return m_desktop->close(c->window) ? AXError::success : AXError::cannotComplete;
        }
        if (action != QLatin1String("AXRaise")) return AXError::failure;
        return activate(c->window, element) ? AXError::success : AXError::cannotComplete;
    }

    AXError elementAtPosition(const AXUIElement& root, float x, float y, AXUIElement& element) override
    {
        element = {};
        if (!root) return AXError::illegalArgument;
        if (!root.isSystemWide() && isOwn(root)) return m_own.elementAtPosition(root, x, y, element);
        const Point origin = this->origin();
        const Point p{double(x) + origin.x, double(y) + origin.y};
        for (const auto& c : m_desktop->clients()) {
            if (c.hidden || c.otherDesktop || !c.bounds.contains(p)) continue;
            if (!root.isSystemWide() && c.pid != root.processID()) continue;
            if (c.pid == 0) return AXError::noValue;  // a window no application owns
            if (c.pid == ownPID()) return m_own.elementAtPosition(m_own.application(c.pid), x, y, element);
            // The deepest element the application tells of; where it tells nothing, the window.
            if (m_inside) {
                const AXError e = m_inside->elementAt(c.pid, c.window, {double(x), double(y)}, root.messagingTimeout(), element);
                if (e != AXError::noValue) return e;
            }
            element = AXUIElement(c.pid, c.window);
            return AXError::success;
        }
        return AXError::noValue;
    }

    AXError pid(const AXUIElement& element, int& pid) override
    {
        pid = element ? element.processID() : 0;
        return element ? AXError::success : AXError::illegalArgument;
    }

    AXError windowNumber(const AXUIElement& element, std::uint32_t& number) override
    {
        number = 0;
        if (!element || element.isSystemWide()) return AXError::illegalArgument;
        if (isOwn(element)) {
            std::uint32_t own = 0;
            const AXError e = m_own.windowNumber(element, own);
            if (e != AXError::success) return e;
            // The program's windows are X windows too: the number the window list uses for them.
            const auto listed = m_ownWindowNumber ? m_ownWindowNumber(own) : std::optional<std::uint32_t>(own);
            if (!listed) return AXError::failure;
            number = *listed;
            return AXError::success;
        }
        if (element.node() == AXUIElement::applicationNode)
            return processRuns(element.processID()) ? AXError::failure : AXError::invalidUIElement;
        if (isInside(element)) return m_inside->windowNumber(element, number);
        const auto c = clientOf(element);
        if (!c) return AXError::invalidUIElement;
        number = c->window;
        return AXError::success;
    }

private:
    static int ownPID() { return int(::getpid()); }
    bool isOwn(const AXUIElement& element) const { return element.processID() == ownPID(); }
    bool isInside(const AXUIElement& element) const { return m_inside && AtSpiElements::isNode(element.node()); }
    Point origin() const { return m_origin ? m_origin() : Point{}; }

    // The managed window an element of another application stands for, while it is there and
    // still that application's.
    std::optional<X11Desktop::Client> clientOf(const AXUIElement& element) const
    {
        const std::uint64_t window = element.node() & ~closeButtonBit;
        if (window == 0 || window > 0xffffffffu || AtSpiElements::isNode(element.node())) return std::nullopt;
        auto c = m_desktop->client(static_cast<X11Connection::Window>(window));
        if (!c || c->pid != element.processID()) return std::nullopt;
        return c;
    }

    bool exists(const AXUIElement& element) const
    {
        if (element.node() == AXUIElement::applicationNode) return processRuns(element.processID());
        return clientOf(element).has_value();
    }

    std::vector<X11Desktop::Client> windowsOf(int pid) const
    {
        std::vector<X11Desktop::Client> list;
        for (auto& c : m_desktop->clients())
            if (c.pid == pid) list.push_back(std::move(c));
        return list;
    }

    // The application's focused window: the active window when it is one of the application's,
    // else its frontmost window that is not minimised.
    std::optional<X11Connection::Window> focusedWindow(int pid) const
    {
        const auto active = m_desktop->activeWindow();
        std::optional<X11Connection::Window> first;
        for (const auto& c : windowsOf(pid)) {
            if (active && c.window == *active) return c.window;
            if (!first && !c.hidden && !c.otherDesktop) first = c.window;
        }
        return first;
    }

    AXError readSystemWide(const AXUIElement& element, const QString& attribute, AXAnyValue& value)
    {
        if (attribute != kFocusedApplication && attribute != kFocusedElement) return AXError::attributeUnsupported;
        const auto front = m_desktop->frontApplication();
        if (!front) return AXError::noValue;
        if (front->pid == ownPID()) return m_own.copyAttributeValue(element, attribute, value);
        if (attribute == kFocusedApplication) return give(value, application(front->pid));
        return focusedInside(front->pid, element, value);
    }

    // The focused element inside an application's windows, where it tells of one.
    AXError focusedInside(int pid, const AXUIElement& asked, AXAnyValue& value)
    {
        if (!m_inside) return AXError::noValue;
        AXUIElement focused;
        const AXError e = m_inside->focusedElement(pid, asked.messagingTimeout(), focused);
        if (e != AXError::success) return e;
        return give(value, focused);
    }

    AXError readApplication(const AXUIElement& element, const QString& attribute, AXAnyValue& value)
    {
        const int pid = element.processID();
        if (!processRuns(pid)) return AXError::invalidUIElement;
        if (attribute == kRole) return give(value, QStringLiteral("AXApplication"));
        if (attribute == kWindows || attribute == kChildren) {
            AXAnyValue::Array list;
            for (const auto& c : windowsOf(pid)) list.push_back(AXUIElement(pid, c.window));
            return give(value, list);
        }
        if (attribute == kFocusedWindow || attribute == kMainWindow) {
            const auto window = focusedWindow(pid);
            if (!window) return AXError::noValue;
            return give(value, AXUIElement(pid, *window));
        }
        if (attribute == kFrontmost) {
            const auto front = m_desktop->frontApplication();
            return give(value, front && front->pid == pid);
        }
        if (attribute == kTitle) {
            const auto windows = windowsOf(pid);
            if (windows.empty()) return AXError::noValue;
            const auto name = m_desktop->application(windows.front()).localizedName;
            if (!name) return AXError::noValue;
            return give(value, *name);
        }
        if (attribute == kFocusedElement) return focusedInside(pid, element, value);
        return AXError::attributeUnsupported;
    }

    AXError readWindow(const X11Desktop::Client& c, const AXUIElement& element, const QString& attribute, AXAnyValue& value)
    {
        const Point origin = this->origin();
        if (attribute == kRole) return give(value, QStringLiteral("AXWindow"));
        if (attribute == kSubrole)
            return give(value, c.dialog    ? QStringLiteral("AXDialog")
                               : c.special ? QStringLiteral("AXFloatingWindow")
                                           : QStringLiteral("AXStandardWindow"));
        if (attribute == kTitle) return give(value, c.title.value_or(QString()));
        if (attribute == kPosition)
            return give(value, AXValue::point({c.bounds.origin.x - origin.x, c.bounds.origin.y - origin.y}));
        if (attribute == kSize) return give(value, AXValue::size(c.bounds.size));
        if (attribute == kMinimized) return give(value, c.hidden);
        if (attribute == kFullScreen) return give(value, c.fullScreen);
        if (attribute == kFocused) return give(value, m_desktop->activeWindow() == c.window);
        if (attribute == kMain) return give(value, focusedWindow(c.pid) == c.window);
        if (attribute == kParent) return give(value, application(c.pid));
        if (attribute == kCloseButton) return give(value, AXUIElement(c.pid, closeButtonBit | c.window));
        if (attribute == kIdentifier || attribute == kDocument || attribute == kDefaultButton)
            return readFolderView(c, element, attribute, value);
        if (attribute == kChildren) {
            AXAnyValue::Array children;
            if (m_inside) children = m_inside->windowChildren(c.pid, c.window, element.messagingTimeout());
            children.push_back(AXUIElement(c.pid, closeButtonBit | c.window));
            return give(value, std::move(children));
        }
        return AXError::attributeUnsupported;
    }

    // A file dialog's or a file manager's window: its identifier, the folder it shows (as the URL
    // of its document) and its default button. A window that tells nothing of a folder has neither; an application
    // that tells nothing at all over the accessibility bus is named in the log once.
    AXError readFolderView(const X11Desktop::Client& c, const AXUIElement& element, const QString& attribute, AXAnyValue& value)
    {
        std::optional<AtSpiFolderView> view;
        if (m_inside) view = m_inside->folderView(c.pid, c.window, element.messagingTimeout());
        if (!view) {
            silentOnce(c);
            return AXError::noValue;
        }
        if (attribute == kDefaultButton) {
            if (!view->defaultButton) return AXError::noValue;
            return give(value, m_inside->element(*view->defaultButton, c.pid));
        }
        if (attribute == kIdentifier) {
            if (view->isFileChooser) return give(value, kFileChooserIdentifier);
            if (view->isFileDialog) return give(value, kFileDialogIdentifier);
            if (view->folder) return give(value, kFolderWindowIdentifier);
            return AXError::noValue;
        }
        if (!view->folder) return AXError::noValue;
        QString path = *view->folder;
        if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
        return give(value, QUrl::fromLocalFile(path).toString());
    }

    void silentOnce(const X11Desktop::Client& c)
    {
        {
            std::lock_guard guard(m_silentMutex);
            if (!m_silent.insert(c.pid).second) return;
        }
        const auto name = m_desktop->application(c).localizedName;
        Log::app().notice(QStringLiteral("%1 没有在辅助功能总线上告知它的窗口内容：文件搜索不从它的对话框或文件夹开始")
                              .arg(name.value_or(c.instanceName)));
    }

    AXError readCloseButton(const X11Desktop::Client& c, const QString& attribute, AXAnyValue& value)
    {
        if (attribute == kRole) return give(value, QStringLiteral("AXButton"));
        if (attribute == kSubrole) return give(value, QStringLiteral("AXCloseButton"));
        if (attribute == kParent || attribute == kWindow) return give(value, AXUIElement(c.pid, c.window));
        if (attribute == kChildren) return give(value, AXAnyValue::Array{});
        return AXError::attributeUnsupported;
    }

    AXError writeWindow(const X11Desktop::Client& c, const AXUIElement& element, const QString& attribute,
                        const AXAnyValue& value)
    {
        const AXValue* box = value.value();
        if (attribute == kPosition || attribute == kSize) {
            Point p;
            Size s;
            std::optional<Point> at;
            std::optional<Size> size;
            if (attribute == kPosition && box && box->get(p)) {
                const Point origin = this->origin();
                at = Point{std::round(p.x + origin.x), std::round(p.y + origin.y)};
            } else if (attribute == kSize && box && box->get(s)) {
                if (c.fixedSize) return AXError::attributeUnsupported;
                if (!std::isfinite(s.width) || !std::isfinite(s.height)) return AXError::illegalArgument;
                size = Size{std::round(s.width), std::round(s.height)};
            } else {
                return AXError::illegalArgument;
            }
            if (at && (!std::isfinite(at->x) || !std::isfinite(at->y))) return AXError::illegalArgument;
            if (!m_desktop->moveResize(c, at, size)) return AXError::cannotComplete;
            // Answered once the window manager has done it (or done what it allows: a terminal
            // keeps whole character cells), as an application answers a write after the change.
            const Rect before = c.bounds;
            std::optional<Rect> last;
            settle(element, c.window, [&](const X11Desktop::Client& now) {
                const bool reached = (!at || (now.bounds.origin.x == at->x && now.bounds.origin.y == at->y))
                                     && (!size || now.bounds.size == *size);
                const bool steady = now.bounds != before && last == now.bounds;
                last = now.bounds;
                return reached || steady;
            });
            return AXError::success;
        }
        if (attribute == kMinimized) {
            const bool* minimized = value.boolean();
            if (!minimized) return AXError::illegalArgument;
            if (*minimized == c.hidden) return AXError::success;
            const bool sent = *minimized ? m_desktop->minimize(c.window) : m_desktop->activate(c.window);
            if (!sent) return AXError::cannotComplete;
            settle(element, c.window, [&](const X11Desktop::Client& now) { return now.hidden == *minimized; });
            return AXError::success;
        }
        if (attribute == kMain || attribute == kFocused) {
            const bool* on = value.boolean();
            if (!on) return AXError::illegalArgument;
            if (!*on) return AXError::success;
            return activate(c.window, element) ? AXError::success : AXError::cannotComplete;
        }
        return AXError::attributeUnsupported;
    }

    // Raises and focuses a window (and so its application), waiting for the window manager.
    bool activate(X11Connection::Window window, const AXUIElement& element)
    {
        if (!m_desktop->activate(window)) return false;
        // A window that takes no focus is only raised.
        settle(element, window, [&](const X11Desktop::Client& c) {
            if (c.takesFocus) return m_desktop->activeWindow() == window;
            const auto stack = m_desktop->clients();
            return !stack.empty() && stack.front().window == window;
        });
        return true;
    }

    // Waits, at most the element's time-out, until the window manager has made the change `done`
    // looks for, or the window has gone. The window manager is another process: this waits for
    // it, not for a timer of the program.
    void settle(const AXUIElement& element, X11Connection::Window window,
                const std::function<bool(const X11Desktop::Client&)>& done)
    {
        const double timeout = element.messagingTimeout() > 0 ? element.messagingTimeout() : defaultSettleSeconds;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
        for (;;) {
            const auto now = m_desktop->client(window);
            if (!now || done(*now) || m_desktop->connection().broken()) return;
            if (std::chrono::steady_clock::now() >= deadline) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    std::shared_ptr<X11Desktop> m_desktop;
    Accessibility& m_own;
    std::function<Point()> m_origin;
    std::function<std::optional<std::uint32_t>(std::uint32_t)> m_ownWindowNumber;
    std::unique_ptr<AtSpiElements> m_inside;  // none: no accessibility bus
    std::mutex m_silentMutex;
    std::set<int> m_silent;  // applications already named as telling nothing
};

}  // namespace x11accessibility

std::unique_ptr<Accessibility> makeX11Accessibility(std::shared_ptr<X11Desktop> desktop, Accessibility& own,
                                                    std::function<Point()> origin,
                                                    std::function<std::optional<std::uint32_t>(std::uint32_t)> ownWindowNumber,
                                                    std::shared_ptr<AtSpiClient> atspi)
{
    return std::make_unique<x11accessibility::X11Accessibility>(std::move(desktop), own, std::move(origin),
                                                                std::move(ownWindowNumber), std::move(atspi));
}
