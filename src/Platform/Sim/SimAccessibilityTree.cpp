// The element-tree model of the simulated accessibility: applications' trees, scripting them, and
// the tree walks that the answering layer (SimAccessibility.cpp) uses.
#include "Platform/Sim/SimAccessibility.h"

#include "Platform/Sim/SimAccessibilityNames.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimWindowServer.h"

#include <algorithm>
#include <cmath>

using namespace SimAXNames;

namespace {

bool isTextRole(const QString& role)
{
    return role == QLatin1String("AXTextField") || role == QLatin1String("AXTextArea") || role == QLatin1String("AXSearchField")
           || role == QLatin1String("AXComboBox");
}

}  // namespace

SimAccessibility::SimAccessibility(SimDesktop& desktop, Scheduler& scheduler, SimWindowServer& windows, const Displays& displays,
                                   const SimPermissions& permissions)
    : m_desktop(desktop), m_scheduler(scheduler), m_windows(windows), m_displays(displays), m_permissions(permissions)
{
    m_desktopObserver = m_desktop.addObserver([this](SimDesktop::Change change, const SimDesktop::Application& a) {
        if (change != SimDesktop::Change::terminated) return;
        std::lock_guard guard(m_mutex);
        m_apps.erase(a.pid);
    });
    // However a window moves (through accessibility, a title-bar drag, a script), its controls move with it.
    m_windowMoves = m_windows.addMoveObserver([this](std::uint32_t number, Rect from, Rect to) {
        std::lock_guard guard(m_mutex);
        moveControls(number, to.minX() - from.minX(), to.minY() - from.minY());
    });
}

SimAccessibility::~SimAccessibility() = default;

int SimAccessibility::ownPID() const { return m_desktop.ownApplication().pid; }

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
        n->movable = options.movable;
        if (n->window) m_windows.setSizeLimits(*n->window, options.minSize, options.maxSize, options.resizable);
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
        if (settable)
            n->settable.insert(attribute);
        else
            n->settable.erase(attribute);
    }
}

void SimAccessibility::refuseWrites(const AXUIElement& element, const QString& attribute, bool refuse)
{
    std::lock_guard guard(m_mutex);
    if (Node* n = node(element.processID(), element.node())) {
        if (refuse)
            n->refused.insert(attribute);
        else
            n->refused.erase(attribute);
    }
}

void SimAccessibility::erase(int pid, std::uint64_t id)
{
    Node* n = node(pid, id);
    if (!n) return;
    if (n->window) {
        // A window that goes takes the application's focus and main window with it: the focused
        // window is then the front one left.
        if (Node* root = node(pid, AXUIElement::applicationNode); root && id != AXUIElement::applicationNode) {
            const AXAnyValue self = AXUIElement(pid, id);
            for (const QString& attribute : {kFocusedWindow, QStringLiteral("AXMainWindow")})
                if (auto it = root->attributes.find(attribute); it != root->attributes.end() && it->second == self)
                    root->attributes.erase(it);
            if (auto it = root->attributes.find(kFocusedElement); it != root->attributes.end()) {
                const AXUIElement* focused = it->second.element();
                if (focused && focused->node() != AXUIElement::applicationNode && windowOf(pid, focused->node()) == id)
                    root->attributes.erase(it);
            }
        }
        n = node(pid, id);
    }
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

std::optional<AXAnyValue> SimAccessibility::attribute(const AXUIElement& element, const QString& attribute) const
{
    std::lock_guard guard(m_mutex);
    auto a = m_apps.find(element.processID());
    if (a == m_apps.end()) return std::nullopt;
    auto n = a->second.nodes.find(element.node());
    if (n == a->second.nodes.end()) return std::nullopt;
    auto it = n->second.attributes.find(attribute);
    if (it == n->second.attributes.end()) return std::nullopt;
    return it->second;
}

std::optional<std::uint32_t> SimAccessibility::listedWindow(const AXUIElement& window) const
{
    std::lock_guard guard(m_mutex);
    auto a = m_apps.find(window.processID());
    if (a == m_apps.end()) return std::nullopt;
    auto n = a->second.nodes.find(window.node());
    if (n == a->second.nodes.end()) return std::nullopt;
    return n->second.window;
}

void SimAccessibility::setResponseDelay(int pid, Duration delay)
{
    std::lock_guard guard(m_mutex);
    if (App* a = app(pid)) a->delay = delay;
}

void SimAccessibility::setWindowNumberFails(int pid, bool fails)
{
    std::lock_guard guard(m_mutex);
    if (App* a = app(pid)) a->windowNumberFails = fails;
}

void SimAccessibility::setSizeIncrement(int pid, std::optional<Size> step)
{
    std::lock_guard guard(m_mutex);
    if (App* a = app(pid)) a->sizeIncrement = step;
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
    if (pos == n->attributes.end() || size == n->attributes.end()) {
        // An element that only states its frame as one rectangle.
        const auto frame = n->attributes.find(QStringLiteral("AXFrame"));
        Rect r;
        if (frame != n->attributes.end() && frame->second.value() && frame->second.value()->get(r)) return r;
        return std::nullopt;
    }
    if (!pos->second.value() || !pos->second.value()->get(p)) return std::nullopt;
    if (!size->second.value() || !size->second.value()->get(s)) return std::nullopt;
    return Rect(p, s);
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
        if (const App* a = app(pid); a && a->sizeIncrement) {
            const Size* step = &*a->sizeIncrement;
            const auto whole = [](double v, double by) { return by > 0 ? std::max(by, std::floor(v / by) * by) : v; };
            s = {whole(s.width, step->width), whole(s.height, step->height)};
        }
        bounds.size = s;
    }
    if (origin) bounds.origin = *origin;
    m_windows.setBounds(*n->window, bounds);  // the move observer moves the controls
}

void SimAccessibility::moveControls(std::uint32_t number, double dx, double dy)
{
    if (dx == 0 && dy == 0) return;
    for (auto& [pid, a] : m_apps) {
        for (auto& [id, n] : a.nodes) {
            if (n.window != number) continue;
            std::vector<std::uint64_t> stack = n.children;
            while (!stack.empty()) {
                Node* c = node(pid, stack.back());
                stack.pop_back();
                if (!c) continue;
                Point p;
                if (auto it = c->attributes.find(kPosition);
                    it != c->attributes.end() && it->second.value() && it->second.value()->get(p))
                    it->second = AXValue::point({p.x + dx, p.y + dy});
                stack.insert(stack.end(), c->children.begin(), c->children.end());
            }
            return;
        }
    }
}

bool SimAccessibility::settable(int pid, std::uint64_t id, const QString& attribute, bool& out)
{
    Node* n = node(pid, id);
    if (!n) return false;
    if (n->window && attribute == kPosition) return out = n->movable, true;
    if (n->window && attribute == kMinimized) return out = true, true;
    if (n->window && attribute == kSize) return out = n->resizable, true;
    out = n->settable.count(attribute) > 0;
    return true;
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
