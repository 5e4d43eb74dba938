#pragma once

#include "Base/ObserverList.h"
#include "Base/Scheduler.h"
#include "Platform/Accessibility.h"

#include <map>
#include <mutex>
#include <set>

class Displays;
class SimDesktop;
class SimPermissions;
class SimWindowServer;

// The accessibility trees of the simulated applications, keyed by process id and following the
// simulated desktop (an application's tree goes when it ends). Each application has its element
// (node 0) with windows, controls, a focused window and a focused element; a window element is
// bound to a window of the window server, so moving it through accessibility moves the listed
// window. The program's own Qt windows are the own application's windows; they are read and
// moved on the main thread, and a request for them from another thread fails as an unanswered one.
//
// Every request answers apiDisabled while the world's permission state denies Accessibility.
// Failure is scripted as well: an application that answers late or never (each request then costs
// the handle's messaging time-out, spent on the host scheduler — on the fake clock in tests), a
// missing attribute, a value of another type, a refused write, an element that has gone. An
// application whose "AXEnhancedUserInterface" is true animates its window moves: a frame written
// then only takes effect after `animationTime`.
class SimAccessibility final : public Accessibility {
public:
    static constexpr Duration never = Duration::max();
    // What a time-out of 0 stands for.
    static constexpr Duration defaultTimeout = std::chrono::seconds(6);
    static constexpr Duration animationTime = std::chrono::milliseconds(250);

    SimAccessibility(SimDesktop& desktop, Scheduler& scheduler, SimWindowServer& windows, const Displays& displays,
                     const SimPermissions& permissions);
    ~SimAccessibility() override;

    using Attributes = std::vector<std::pair<QString, AXAnyValue>>;

    struct WindowOptions {
        std::optional<Size> minSize;
        std::optional<Size> maxSize;
        bool resizable = true;
        // Whether "AXPosition" is settable.
        bool movable = true;
        int layer = 0;
        // A close button (subrole "AXCloseButton") in the title bar, also as "AXCloseButton".
        bool closeButton = true;
    };

    // A new window of the application, listed by the window server in front of its others.
    AXUIElement addWindow(int pid, Rect frame, const QString& title, WindowOptions options);
    AXUIElement addWindow(int pid, Rect frame, const QString& title = {});
    // A new element under `parent` (an application or any element of it). Text roles get a
    // settable "AXValue" and "AXSelectedTextRange".
    AXUIElement addElement(const AXUIElement& parent, const QString& role, Attributes attributes = {});
    // A text field (or another text role) with its value, caret at the end, and frame.
    AXUIElement addTextField(const AXUIElement& parent, Rect frame, const QString& value,
                             const QString& role = QStringLiteral("AXTextField"));

    // Gives an attribute a value (any type: ill-typed values are a failure mode of their own).
    void setAttribute(const AXUIElement& element, const QString& attribute, AXAnyValue value);
    // The element no longer has the attribute, computed ones ("AXWindow", "AXParent", …) included.
    void removeAttribute(const AXUIElement& element, const QString& attribute);
    void setSettable(const AXUIElement& element, const QString& attribute, bool settable);
    // Writes of the attribute fail and change nothing (the attribute may still claim to be settable).
    void refuseWrites(const AXUIElement& element, const QString& attribute, bool refuse = true);
    // The program's own application element answers a write of "AXFrontmost" = true by bringing
    // the program to the front, or with this error (absent: it accepts).
    void refuseOwnFrontmost(std::optional<AXError> error);
    // The element and everything under it go; a window leaves the window server.
    void removeElement(const AXUIElement& element);
    // Makes the element the application's focused element and its window the focused window.
    void focus(const AXUIElement& element);
    // The attribute's stored value as the application holds it (no request is made).
    std::optional<AXAnyValue> attribute(const AXUIElement& element, const QString& attribute) const;
    // The window-server number of a window element.
    std::optional<std::uint32_t> listedWindow(const AXUIElement& window) const;
    // How long the application takes to answer each request; `never` for a hung application.
    void setResponseDelay(int pid, Duration delay);
    // The window-number call fails for every element of the application.
    void setWindowNumberFails(int pid, bool fails);
    // The application's windows, open and to come, keep their sizes in whole steps of `step` (as a
    // terminal keeps whole character cells): a size written through accessibility is rounded down
    // to them, never below one step.
    void setSizeIncrement(int pid, std::optional<Size> step);

    // What an application received, in order.
    struct Request {
        enum class Kind { read, write, settable, action, hitTest };
        Kind kind = Kind::read;
        AXUIElement element;
        QString attribute;
        AXAnyValue value;
        bool operator==(const Request&) const = default;
    };
    std::vector<Request> requests(int pid) const;
    void clearRequests(int pid);
    // Called after each accepted write through the accessibility interface (not the script's own
    // setAttribute), outside the lock, on the writer's thread: the application learns of it as a
    // real one does.
    using WriteObserver = std::function<void(const AXUIElement& element, const QString& attribute)>;
    [[nodiscard]] Subscription addWriteObserver(WriteObserver observer) { return m_writeObservers.add(std::move(observer)); }

    AXUIElement systemWide() override;
    AXUIElement application(int pid) override;
    AXError copyAttributeValue(const AXUIElement& element, const QString& attribute, AXAnyValue& value) override;
    AXError copyParameterizedAttributeValue(const AXUIElement& element, const QString& attribute, const AXAnyValue& parameter,
                                            AXAnyValue& value) override;
    AXError setAttributeValue(const AXUIElement& element, const QString& attribute, const AXAnyValue& value) override;
    AXError isAttributeSettable(const AXUIElement& element, const QString& attribute, bool& settable) override;
    AXError performAction(const AXUIElement& element, const QString& action) override;
    AXError elementAtPosition(const AXUIElement& root, float x, float y, AXUIElement& element) override;
    AXError pid(const AXUIElement& element, int& pid) override;
    AXError windowNumber(const AXUIElement& element, std::uint32_t& number) override;

private:
    struct Node {
        std::uint64_t parent = 0;
        std::vector<std::uint64_t> children;
        std::map<QString, AXAnyValue> attributes;
        std::set<QString> settable;
        std::set<QString> refused;
        std::set<QString> removed;
        std::optional<std::uint32_t> window;
        std::optional<Size> minSize;
        std::optional<Size> maxSize;
        bool resizable = true;
        bool movable = true;
    };
    struct App {
        std::map<std::uint64_t, Node> nodes;
        Duration delay{0};
        std::vector<Request> requests;
        std::uint64_t nextNode = 1;
        bool windowNumberFails = false;
        std::optional<Size> sizeIncrement;
    };

    // Waits for the application to answer a request made through `via`; fails after the handle's
    // time-out, or at once when the application has gone.
    AXError reach(const AXUIElement& via, int pid);
    bool denied() const;
    App* app(int pid);
    Node* node(int pid, std::uint64_t id);
    void record(int pid, Request::Kind kind, const AXUIElement& element, const QString& attribute, const AXAnyValue& value = {});
    AXError read(int pid, std::uint64_t id, const QString& attribute, AXAnyValue& out);
    AXError readOwn(std::uint64_t id, const QString& attribute, AXAnyValue& out);
    AXError write(int pid, std::uint64_t id, const QString& attribute, const AXAnyValue& value);
    AXError writeOwn(std::uint64_t id, const QString& attribute, const AXAnyValue& value);
    bool settable(int pid, std::uint64_t id, const QString& attribute, bool& out);
    std::optional<Rect> frameOf(int pid, std::uint64_t id);
    std::optional<std::uint64_t> windowOf(int pid, std::uint64_t id);
    void moveWindow(int pid, std::uint64_t id, std::optional<Point> origin, std::optional<Size> size);
    void moveControls(std::uint32_t window, double dx, double dy);
    void erase(int pid, std::uint64_t id);
    std::uint64_t deepestAt(int pid, std::uint64_t id, Point p);
    int ownPID() const;

    SimDesktop& m_desktop;
    Scheduler& m_scheduler;
    SimWindowServer& m_windows;
    const Displays& m_displays;
    const SimPermissions& m_permissions;
    mutable std::recursive_mutex m_mutex;
    std::map<int, App> m_apps;
    std::optional<AXError> m_ownFrontmostRefusal;
    ObserverList<const AXUIElement&, const QString&> m_writeObservers;
    Subscription m_desktopObserver;  // last: end first
    Subscription m_windowMoves;
    Lifetime m_lifetime;  // animated moves run only while it lasts
};
