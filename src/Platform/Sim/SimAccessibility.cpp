#include "Platform/Sim/SimAccessibility.h"

#include "Platform/Displays.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimWindowServer.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QThread>
#include <QWindow>

#include <condition_variable>

// GCC 12 reports moved-from attribute values (a variant holding a string or an array) as possibly
// uninitialised; they are not.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace {

// Node ids of the program's own windows: this bit and the window number.
constexpr std::uint64_t ownWindowBit = std::uint64_t(1) << 40;

const QString kRole = QStringLiteral("AXRole");
const QString kSubrole = QStringLiteral("AXSubrole");
const QString kTitle = QStringLiteral("AXTitle");
const QString kPosition = QStringLiteral("AXPosition");
const QString kSize = QStringLiteral("AXSize");
const QString kMinimized = QStringLiteral("AXMinimized");
const QString kFullScreen = QStringLiteral("AXFullScreen");
const QString kParent = QStringLiteral("AXParent");
const QString kChildren = QStringLiteral("AXChildren");
const QString kWindow = QStringLiteral("AXWindow");
const QString kWindows = QStringLiteral("AXWindows");
const QString kFocusedWindow = QStringLiteral("AXFocusedWindow");
const QString kFocusedElement = QStringLiteral("AXFocusedUIElement");
const QString kFocusedApplication = QStringLiteral("AXFocusedApplication");
const QString kEnhanced = QStringLiteral("AXEnhancedUserInterface");
const QString kValue = QStringLiteral("AXValue");
const QString kSelectedRange = QStringLiteral("AXSelectedTextRange");
const QString kCloseButton = QStringLiteral("AXCloseButton");
const QString kWindowRole = QStringLiteral("AXWindow");

bool isTextRole(const QString& role)
{
    return role == QLatin1String("AXTextField") || role == QLatin1String("AXTextArea") ||
           role == QLatin1String("AXSearchField") || role == QLatin1String("AXComboBox");
}

bool onMainThread()
{
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Element values handed out are new handles (their own time-out), as the platform's copies are.
AXAnyValue fresh(const AXAnyValue& value)
{
    if (const AXUIElement* e = value.element()) return AXUIElement(e->processID(), e->node());
    if (const AXAnyValue::Array* a = value.array()) {
        AXAnyValue::Array copy;
        copy.reserve(a->size());
        for (const auto& member : *a) copy.push_back(fresh(member));
        return copy;
    }
    return value;
}

AXError give(AXAnyValue& out, AXAnyValue value)
{
    out = std::move(value);
    return AXError::success;
}

} // namespace

SimAccessibility::SimAccessibility(SimDesktop& desktop, Scheduler& scheduler, SimWindowServer& windows,
                                   const Displays& displays)
    : m_desktop(desktop), m_scheduler(scheduler), m_windows(windows), m_displays(displays)
{
    m_observer = m_desktop.addObserver([this](SimDesktop::Change change, const SimDesktop::Application& a) {
        if (change != SimDesktop::Change::terminated) return;
        std::lock_guard guard(m_mutex);
        m_apps.erase(a.pid);
    });
}

SimAccessibility::~SimAccessibility() { m_desktop.removeObserver(m_observer); }

int SimAccessibility::ownPID() const { return m_desktop.ownApplication().pid; }

// ---- scripting

SimAccessibility::App* SimAccessibility::app(int pid)
{
    auto it = m_apps.find(pid);
    if (it != m_apps.end()) return &it->second;
    auto known = m_desktop.application(pid);
    if (!known) return nullptr;
    App& a = m_apps[pid];
    Node& root = a.nodes[AXUIElement::applicationNode];
    root.attributes[kRole] = QStringLiteral("AXApplication");
    if (known->name) root.attributes[kTitle] = *known->name;
    return &a;
}

SimAccessibility::Node* SimAccessibility::node(int pid, std::uint64_t id)
{
    App* a = app(pid);
    if (!a) return nullptr;
    auto it = a->nodes.find(id);
    return it == a->nodes.end() ? nullptr : &it->second;
}

AXUIElement SimAccessibility::addElement(const AXUIElement& parent, const QString& role, Attributes attributes)
{
    std::lock_guard guard(m_mutex);
    const int pid = parent.processID();
    App* a = app(pid);
    Node* p = node(pid, parent.node());
    if (!a || !p) return {};
    const std::uint64_t id = a->nextNode++;
    p->children.push_back(id);
    Node& n = a->nodes[id];
    n.parent = parent.node();
    n.attributes[kRole] = role;
    if (isTextRole(role)) n.settable = {kValue, kSelectedRange};
    for (auto& [name, value] : attributes) n.attributes[name] = std::move(value);
    return AXUIElement(pid, id);
}

AXUIElement SimAccessibility::addWindow(int pid, Rect frame, const QString& title, WindowOptions options)
{
    AXUIElement window;
    {
        std::lock_guard guard(m_mutex);
        if (!app(pid)) return {};
        window = addElement(application(pid), kWindowRole,
                            {{kSubrole, QStringLiteral("AXStandardWindow")}, {kFullScreen, false}});
        Node* n = node(pid, window.node());
        n->window = m_windows.addWindow(pid, frame, title, options.layer);
        n->minSize = options.minSize;
        n->maxSize = options.maxSize;
        n->resizable = options.resizable;
    }
    if (options.closeButton) {
        const AXUIElement close = addElement(window, QStringLiteral("AXButton"),
                                             {{kSubrole, QStringLiteral("AXCloseButton")},
                                              {kPosition, AXValue::point({frame.minX() + 8, frame.minY() + 4})},
                                              {kSize, AXValue::size({14, 16})}});
        setAttribute(window, kCloseButton, close);
    }
    return window;
}

AXUIElement SimAccessibility::addWindow(int pid, Rect frame, const QString& title)
{
    return addWindow(pid, frame, title, WindowOptions());
}

AXUIElement SimAccessibility::addTextField(const AXUIElement& parent, Rect frame, const QString& value, const QString& role)
{
    return addElement(parent, role,
                      {{kValue, value},
                       {kSelectedRange, AXValue::range({long(value.size()), 0})},
                       {kPosition, AXValue::point(frame.origin)},
                       {kSize, AXValue::size(frame.size)}});
}

void SimAccessibility::setAttribute(const AXUIElement& element, const QString& attribute, AXAnyValue value)
{
    std::lock_guard guard(m_mutex);
    Node* n = node(element.processID(), element.node());
    if (!n) return;
    n->removed.erase(attribute);
    if (n->window && (attribute == kPosition || attribute == kSize)) {
        Point p;
        Size s;
        if (const AXValue* v = value.value(); v && v->get(p)) moveWindow(element.processID(), element.node(), p, {});
        if (const AXValue* v = value.value(); v && v->get(s)) moveWindow(element.processID(), element.node(), {}, s);
        return;
    }
    if (n->window && attribute == kTitle && value.string()) m_windows.setTitle(*n->window, *value.string());
    if (n->window && attribute == kMinimized && value.boolean()) m_windows.setMinimized(*n->window, *value.boolean());
    n->attributes[attribute] = std::move(value);
}

void SimAccessibility::removeAttribute(const AXUIElement& element, const QString& attribute)
{
    std::lock_guard guard(m_mutex);
    if (Node* n = node(element.processID(), element.node())) {
        n->attributes.erase(attribute);
        n->removed.insert(attribute);
    }
}

void SimAccessibility::setSettable(const AXUIElement& element, const QString& attribute, bool settable)
{
    std::lock_guard guard(m_mutex);
    if (Node* n = node(element.processID(), element.node())) {
        if (settable) n->settable.insert(attribute);
        else n->settable.erase(attribute);
    }
}

void SimAccessibility::refuseWrites(const AXUIElement& element, const QString& attribute, bool refuse)
{
    std::lock_guard guard(m_mutex);
    if (Node* n = node(element.processID(), element.node())) {
        if (refuse) n->refused.insert(attribute);
        else n->refused.erase(attribute);
    }
}

void SimAccessibility::erase(int pid, std::uint64_t id)
{
    Node* n = node(pid, id);
    if (!n) return;
    const auto children = n->children;
    for (std::uint64_t child : children) erase(pid, child);
    n = node(pid, id);
    if (n->window) m_windows.removeWindow(*n->window);
    if (Node* p = node(pid, n->parent)) std::erase(p->children, id);
    m_apps[pid].nodes.erase(id);
}

void SimAccessibility::removeElement(const AXUIElement& element)
{
    std::lock_guard guard(m_mutex);
    if (element.node() == AXUIElement::applicationNode) return;
    erase(element.processID(), element.node());
}

void SimAccessibility::focus(const AXUIElement& element)
{
    std::lock_guard guard(m_mutex);
    const int pid = element.processID();
    Node* root = node(pid, AXUIElement::applicationNode);
    if (!root || !node(pid, element.node())) return;
    root->attributes[kFocusedElement] = element;
    if (auto window = windowOf(pid, element.node())) {
        root->attributes[kFocusedWindow] = AXUIElement(pid, *window);
        if (auto number = node(pid, *window)->window) m_windows.orderFront(*number);
    }
}

void SimAccessibility::setResponseDelay(int pid, Duration delay)
{
    std::lock_guard guard(m_mutex);
    if (App* a = app(pid)) a->delay = delay;
}

std::vector<SimAccessibility::Request> SimAccessibility::requests(int pid) const
{
    std::lock_guard guard(m_mutex);
    auto it = m_apps.find(pid);
    return it == m_apps.end() ? std::vector<Request>{} : it->second.requests;
}

void SimAccessibility::clearRequests(int pid)
{
    std::lock_guard guard(m_mutex);
    if (auto it = m_apps.find(pid); it != m_apps.end()) it->second.requests.clear();
}

// ---- answering

void SimAccessibility::pass(Duration d)
{
    if (d <= Duration::zero()) return;
    // The simulated world lets the time go by: on the fake clock by moving it, on the real one by
    // waiting for a timer.
    if (auto* fake = dynamic_cast<FakeScheduler*>(&m_scheduler)) {
        fake->advance(d);
        return;
    }
    auto state = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
    auto done = std::make_shared<bool>(false);
    m_scheduler.schedule(d, [state, done] {
        std::lock_guard guard(state->first);
        *done = true;
        state->second.notify_all();
    });
    std::unique_lock lock(state->first);
    state->second.wait(lock, [&] { return *done; });
}

AXError SimAccessibility::reach(const AXUIElement& via, int pid)
{
    Duration delay;
    {
        std::lock_guard guard(m_mutex);
        App* a = app(pid);
        if (!a) return AXError::invalidUIElement;
        delay = a->delay;
    }
    const double t = via.messagingTimeout();
    const Duration timeout = t > 0 ? seconds(t) : defaultTimeout;
    if (delay >= timeout) {
        pass(timeout);
        return AXError::cannotComplete;
    }
    pass(delay);
    std::lock_guard guard(m_mutex);
    return app(pid) ? AXError::success : AXError::invalidUIElement;
}

void SimAccessibility::record(int pid, Request::Kind kind, const AXUIElement& element, const QString& attribute,
                              const AXAnyValue& value)
{
    if (App* a = app(pid)) a->requests.push_back({kind, AXUIElement(element.processID(), element.node()), attribute, value});
}

std::optional<std::uint64_t> SimAccessibility::windowOf(int pid, std::uint64_t id)
{
    for (int steps = 0; steps < 1000; ++steps) {
        Node* n = node(pid, id);
        if (!n || id == AXUIElement::applicationNode) return std::nullopt;
        if (n->window) return id;
        id = n->parent;
    }
    return std::nullopt;
}

std::optional<Rect> SimAccessibility::frameOf(int pid, std::uint64_t id)
{
    Node* n = node(pid, id);
    if (!n) return std::nullopt;
    if (n->window) {
        if (auto w = m_windows.window(*n->window)) return w->bounds;
        return std::nullopt;
    }
    Point p;
    Size s;
    auto pos = n->attributes.find(kPosition);
    auto size = n->attributes.find(kSize);
    if (pos == n->attributes.end() || size == n->attributes.end()) return std::nullopt;
    if (!pos->second.value() || !pos->second.value()->get(p)) return std::nullopt;
    if (!size->second.value() || !size->second.value()->get(s)) return std::nullopt;
    return Rect(p, s);
}

AXError SimAccessibility::read(int pid, std::uint64_t id, const QString& attribute, AXAnyValue& out)
{
    if (pid == ownPID() && (id & ownWindowBit || (id == AXUIElement::applicationNode &&
                                                   (attribute == kWindows || attribute == kFocusedWindow))))
        return readOwn(id, attribute, out);
    Node* n = node(pid, id);
    if (!n) return AXError::invalidUIElement;
    if (n->removed.count(attribute)) return AXError::attributeUnsupported;

    if (n->window) {
        const auto w = m_windows.window(*n->window);
        if (!w) return AXError::invalidUIElement;
        if (attribute == kPosition) return give(out, AXValue::point(w->bounds.origin));
        if (attribute == kSize) return give(out, AXValue::size(w->bounds.size));
        if (attribute == kMinimized) return give(out, w->minimized);
        if (attribute == kTitle) return give(out, w->title.value_or(QString()));
    }
    if (auto it = n->attributes.find(attribute); it != n->attributes.end()) {
        out = fresh(it->second);
        return AXError::success;
    }
    if (attribute == kChildren) {
        AXAnyValue::Array list;
        for (std::uint64_t child : n->children) list.push_back(AXUIElement(pid, child));
        return give(out, list);
    }
    if (attribute == kWindows && id == AXUIElement::applicationNode) {
        AXAnyValue::Array list;
        for (std::uint64_t child : n->children)
            if (Node* c = node(pid, child); c && c->window) list.push_back(AXUIElement(pid, child));
        return give(out, list);
    }
    if (attribute == kParent && id != AXUIElement::applicationNode) return give(out, AXUIElement(pid, n->parent));
    if (attribute == kWindow && id != AXUIElement::applicationNode && !n->window) {
        if (auto window = windowOf(pid, id)) return give(out, AXUIElement(pid, *window));
    }
    if (attribute == kFocusedWindow && id == AXUIElement::applicationNode) {
        for (std::uint32_t number : m_windows.windows(pid)) {
            if (m_windows.window(number)->minimized) continue;
            for (const auto& [nodeID, candidate] : m_apps[pid].nodes)
                if (candidate.window == number) return give(out, AXUIElement(pid, nodeID));
        }
        return AXError::noValue;
    }
    return AXError::attributeUnsupported;
}

AXError SimAccessibility::readOwn(std::uint64_t id, const QString& attribute, AXAnyValue& out)
{
    if (!onMainThread()) return AXError::cannotComplete;
    const int own = ownPID();
    if (id == AXUIElement::applicationNode) {
        if (attribute == kWindows) {
            AXAnyValue::Array list;
            for (std::uint32_t number : m_windows.ownWindowNumbers()) list.push_back(AXUIElement(own, ownWindowBit | number));
            return give(out, list);
        }
        QWindow* focus = QGuiApplication::focusWindow();
        auto number = focus ? m_windows.windowNumber(*focus) : std::nullopt;
        if (!number) return AXError::noValue;
        return give(out, AXUIElement(own, ownWindowBit | std::uint64_t(*number)));
    }
    QWindow* window = m_windows.ownWindow(std::uint32_t(id & ~ownWindowBit));
    if (!window) return AXError::invalidUIElement;
    const Point origin = m_displays.qtOrigin();
    const QRect frame = window->frameGeometry();
    if (attribute == kRole) return give(out, kWindowRole);
    if (attribute == kSubrole) return give(out, QStringLiteral("AXStandardWindow"));
    if (attribute == kTitle) return give(out, window->title());
    if (attribute == kPosition) return give(out, AXValue::point({frame.x() - origin.x, frame.y() - origin.y}));
    if (attribute == kSize) return give(out, AXValue::size({double(frame.width()), double(frame.height())}));
    if (attribute == kMinimized) return give(out, bool(window->windowStates() & Qt::WindowMinimized));
    if (attribute == kFullScreen) return give(out, bool(window->windowStates() & Qt::WindowFullScreen));
    if (attribute == kParent) return give(out, AXUIElement(own, AXUIElement::applicationNode));
    return AXError::attributeUnsupported;
}

void SimAccessibility::moveWindow(int pid, std::uint64_t id, std::optional<Point> origin, std::optional<Size> size)
{
    Node* n = node(pid, id);
    if (!n || !n->window) return;
    auto w = m_windows.window(*n->window);
    if (!w) return;
    Rect bounds = w->bounds;
    if (size) {
        Size s = *size;
        if (n->minSize) s = {std::max(s.width, n->minSize->width), std::max(s.height, n->minSize->height)};
        if (n->maxSize) s = {std::min(s.width, n->maxSize->width), std::min(s.height, n->maxSize->height)};
        bounds.size = s;
    }
    if (origin) bounds.origin = *origin;
    m_windows.setBounds(*n->window, bounds);
    // Controls move with their window.
    const double dx = bounds.minX() - w->bounds.minX(), dy = bounds.minY() - w->bounds.minY();
    if (dx == 0 && dy == 0) return;
    std::vector<std::uint64_t> stack = n->children;
    while (!stack.empty()) {
        Node* c = node(pid, stack.back());
        stack.pop_back();
        if (!c) continue;
        Point p;
        if (auto it = c->attributes.find(kPosition); it != c->attributes.end() && it->second.value() && it->second.value()->get(p))
            it->second = AXValue::point({p.x + dx, p.y + dy});
        stack.insert(stack.end(), c->children.begin(), c->children.end());
    }
}

bool SimAccessibility::settable(int pid, std::uint64_t id, const QString& attribute, bool& out)
{
    Node* n = node(pid, id);
    if (!n) return false;
    if (n->window && (attribute == kPosition || attribute == kMinimized)) return out = true, true;
    if (n->window && attribute == kSize) return out = n->resizable, true;
    out = n->settable.count(attribute) > 0;
    return true;
}

AXError SimAccessibility::write(int pid, std::uint64_t id, const QString& attribute, const AXAnyValue& value)
{
    if (pid == ownPID() && (id & ownWindowBit)) return writeOwn(id, attribute, value);
    Node* n = node(pid, id);
    if (!n) return AXError::invalidUIElement;
    bool canSet = false;
    settable(pid, id, attribute, canSet);
    if (!canSet) return AXError::attributeUnsupported;
    if (n->refused.count(attribute)) return AXError::cannotComplete;

    if (n->window && (attribute == kPosition || attribute == kSize)) {
        Point p;
        Size s;
        std::optional<Point> origin;
        std::optional<Size> size;
        const AXValue* box = value.value();
        if (attribute == kPosition && box && box->get(p)) origin = p;
        else if (attribute == kSize && box && box->get(s)) size = s;
        else return AXError::illegalArgument;
        const AXAnyValue* enhanced = nullptr;
        if (Node* root = node(pid, AXUIElement::applicationNode))
            if (auto it = root->attributes.find(kEnhanced); it != root->attributes.end()) enhanced = &it->second;
        if (enhanced && enhanced->boolean() && *enhanced->boolean()) {
            // An animated move: the window gets there later.
            std::weak_ptr<int> alive = m_alive;
            m_scheduler.schedule(animationTime, [this, alive, pid, id, origin, size] {
                if (alive.expired()) return;
                std::lock_guard guard(m_mutex);
                moveWindow(pid, id, origin, size);
            });
        } else {
            moveWindow(pid, id, origin, size);
        }
        return AXError::success;
    }
    if (n->window && attribute == kMinimized) {
        if (!value.boolean()) return AXError::illegalArgument;
        m_windows.setMinimized(*n->window, *value.boolean());
        return AXError::success;
    }
    n->attributes[attribute] = value;
    return AXError::success;
}

AXError SimAccessibility::writeOwn(std::uint64_t id, const QString& attribute, const AXAnyValue& value)
{
    if (!onMainThread()) return AXError::cannotComplete;
    QWindow* window = m_windows.ownWindow(std::uint32_t(id & ~ownWindowBit));
    if (!window) return AXError::invalidUIElement;
    const Point origin = m_displays.qtOrigin();
    Point p;
    Size s;
    const AXValue* box = value.value();
    if (attribute == kPosition && box && box->get(p)) {
        window->setFramePosition(QPoint(qRound(p.x + origin.x), qRound(p.y + origin.y)));
        return AXError::success;
    }
    if (attribute == kSize && box && box->get(s)) {
        const QMargins m = window->frameMargins();
        window->resize(qRound(s.width) - m.left() - m.right(), qRound(s.height) - m.top() - m.bottom());
        return AXError::success;
    }
    if (attribute == kMinimized && value.boolean()) {
        if (*value.boolean()) window->showMinimized();
        else window->showNormal();
        return AXError::success;
    }
    return AXError::attributeUnsupported;
}

// ---- the interface

AXUIElement SimAccessibility::systemWide() { return AXUIElement(0, AXUIElement::systemWideNode); }

AXUIElement SimAccessibility::application(int pid) { return AXUIElement(pid, AXUIElement::applicationNode); }

AXError SimAccessibility::copyAttributeValue(const AXUIElement& element, const QString& attribute, AXAnyValue& value)
{
    value = {};
    if (!element) return AXError::illegalArgument;
    if (element.isSystemWide()) {
        const auto front = m_desktop.frontApplication();
        if (!front) return AXError::noValue;
        if (attribute != kFocusedApplication && attribute != kFocusedElement) return AXError::attributeUnsupported;
        if (AXError e = reach(element, front->pid); e != AXError::success) return e;
        std::lock_guard guard(m_mutex);
        record(front->pid, Request::Kind::read, element, attribute);
        if (attribute == kFocusedApplication) return give(value, application(front->pid));
        const AXError e = read(front->pid, AXUIElement::applicationNode, attribute, value);
        return e == AXError::attributeUnsupported ? AXError::noValue : e;
    }
    const int pid = element.processID();
    if (AXError e = reach(element, pid); e != AXError::success) return e;
    std::lock_guard guard(m_mutex);
    record(pid, Request::Kind::read, element, attribute);
    return read(pid, element.node(), attribute, value);
}

AXError SimAccessibility::copyParameterizedAttributeValue(const AXUIElement& element, const QString& attribute,
                                                          const AXAnyValue& parameter, AXAnyValue& value)
{
    value = {};
    if (!element || element.isSystemWide()) return AXError::illegalArgument;
    const int pid = element.processID();
    if (AXError e = reach(element, pid); e != AXError::success) return e;
    std::lock_guard guard(m_mutex);
    record(pid, Request::Kind::read, element, attribute, parameter);
    Node* n = node(pid, element.node());
    if (!n) return AXError::invalidUIElement;
    auto text = n->attributes.find(kValue);
    TextRange range;
    if (text == n->attributes.end() || !text->second.string()) return AXError::attributeUnsupported;
    if (!parameter.value() || !parameter.value()->get(range)) return AXError::illegalArgument;
    const QString& s = *text->second.string();
    if (range.location < 0 || range.length < 0 || range.location + range.length > s.size()) return AXError::illegalArgument;
    if (attribute == QLatin1String("AXStringForRange"))
        return give(value, s.mid(range.location, range.length));
    if (attribute == QLatin1String("AXBoundsForRange")) {
        // A fixed advance of 8 points a character after a 4-point inset.
        const auto frame = frameOf(pid, element.node());
        if (!frame) return AXError::noValue;
        const Rect bounds(frame->minX() + 4 + 8.0 * range.location, frame->minY() + 2, 8.0 * range.length,
                          std::max(0.0, frame->height() - 4));
        return give(value, AXValue::rect(bounds));
    }
    return AXError::attributeUnsupported;
}

AXError SimAccessibility::setAttributeValue(const AXUIElement& element, const QString& attribute, const AXAnyValue& value)
{
    if (!element || element.isSystemWide()) return AXError::illegalArgument;
    const int pid = element.processID();
    if (AXError e = reach(element, pid); e != AXError::success) return e;
    std::lock_guard guard(m_mutex);
    record(pid, Request::Kind::write, element, attribute, value);
    return write(pid, element.node(), attribute, value);
}

AXError SimAccessibility::isAttributeSettable(const AXUIElement& element, const QString& attribute, bool& settableOut)
{
    settableOut = false;
    if (!element || element.isSystemWide()) return AXError::illegalArgument;
    const int pid = element.processID();
    if (AXError e = reach(element, pid); e != AXError::success) return e;
    std::lock_guard guard(m_mutex);
    record(pid, Request::Kind::settable, element, attribute);
    if (pid == ownPID() && (element.node() & ownWindowBit)) {
        settableOut = attribute == kPosition || attribute == kSize || attribute == kMinimized;
        return AXError::success;
    }
    Node* n = node(pid, element.node());
    if (!n) return AXError::invalidUIElement;
    if (n->removed.count(attribute)) return AXError::attributeUnsupported;
    settable(pid, element.node(), attribute, settableOut);
    return AXError::success;
}

AXError SimAccessibility::performAction(const AXUIElement& element, const QString& action)
{
    if (!element || element.isSystemWide()) return AXError::illegalArgument;
    const int pid = element.processID();
    if (AXError e = reach(element, pid); e != AXError::success) return e;
    std::lock_guard guard(m_mutex);
    record(pid, Request::Kind::action, element, action);
    Node* n = node(pid, element.node());
    if (!n) return AXError::invalidUIElement;
    auto subrole = n->attributes.find(kSubrole);
    const bool isClose = subrole != n->attributes.end() && subrole->second == AXAnyValue(QStringLiteral("AXCloseButton"));
    if (action == QLatin1String("AXPress") && isClose) {
        if (auto window = windowOf(pid, element.node())) erase(pid, *window);
        return AXError::success;
    }
    if (action == QLatin1String("AXRaise") && n->window) {
        m_windows.orderFront(*n->window);
        return AXError::success;
    }
    if (action == QLatin1String("AXPress")) return AXError::success;
    return AXError::failure;
}

std::uint64_t SimAccessibility::deepestAt(int pid, std::uint64_t id, Point p)
{
    Node* n = node(pid, id);
    if (!n) return id;
    // Later children lie on top of earlier ones.
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) {
        const auto frame = frameOf(pid, *it);
        if (frame && frame->contains(p)) return deepestAt(pid, *it, p);
    }
    return id;
}

AXError SimAccessibility::elementAtPosition(const AXUIElement& root, float x, float y, AXUIElement& element)
{
    element = {};
    if (!root) return AXError::illegalArgument;
    const Point p{double(x), double(y)};
    std::optional<WindowServer::WindowInfo> hit;
    if (root.isSystemWide()) {
        hit = m_windows.windowAt(p);
    } else {
        for (const auto& w : m_windows.onScreenWindows())
            if (w.ownerPID == root.processID() && w.bounds.contains(p)) {
                hit = w;
                break;
            }
    }
    if (!hit) return AXError::noValue;
    const int pid = hit->ownerPID;
    if (AXError e = reach(root, pid); e != AXError::success) return e;
    std::lock_guard guard(m_mutex);
    record(pid, Request::Kind::hitTest, root, QString(), AXValue::point(p));
    if (pid == ownPID()) {
        element = AXUIElement(pid, ownWindowBit | hit->number);
        return AXError::success;
    }
    App* a = app(pid);
    if (!a) return AXError::invalidUIElement;
    for (const auto& [id, n] : a->nodes) {
        if (n.window != hit->number) continue;
        element = AXUIElement(pid, deepestAt(pid, id, p));
        return AXError::success;
    }
    return AXError::noValue;
}

AXError SimAccessibility::pid(const AXUIElement& element, int& pid)
{
    pid = 0;
    if (!element) return AXError::illegalArgument;
    pid = element.processID();
    return AXError::success;
}

AXError SimAccessibility::windowNumber(const AXUIElement& element, std::uint32_t& number)
{
    number = 0;
    if (!element || element.isSystemWide()) return AXError::illegalArgument;
    std::lock_guard guard(m_mutex);
    const int pid = element.processID();
    if (pid == ownPID() && (element.node() & ownWindowBit)) {
        number = std::uint32_t(element.node() & ~ownWindowBit);
        return AXError::success;
    }
    if (!node(pid, element.node())) return AXError::invalidUIElement;
    auto window = windowOf(pid, element.node());
    if (!window) return AXError::failure;
    number = *node(pid, *window)->window;
    return AXError::success;
}
