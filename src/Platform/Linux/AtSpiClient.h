#pragma once

#include "Base/Geometry.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVariant>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class QDBusMessage;

// One object on the accessibility bus: the connection that serves it and its object path.
struct AtSpiRef {
    QString bus;
    QString path;
    // No object: an empty reference or the bus's null path.
    bool isNull() const;
    // The application object of its connection.
    bool isApplicationRoot() const;
    bool operator==(const AtSpiRef&) const = default;
};

enum class AtSpiStatus {
    ok,
    gone,  // the object or its application is no longer there
    unsupported,  // the object has no such interface, method or property
    timedOut,  // the application did not answer in time
    failed,  // any other error, or an answer of the wrong shape
};

// The AT-SPI states this program reads (bit numbers in the state set).
namespace AtSpiState {
inline constexpr int active = 1, checked = 4, editable = 7, enabled = 8, focusable = 11, focused = 12, multiLine = 17,
                     selected = 23, sensitive = 24, showing = 25, singleLine = 26, managesDescendants = 31;
inline bool has(std::uint64_t states, int state) { return (states >> state) & 1; }
}  // namespace AtSpiState

class AtSpiEventReceiver;

// A client of the AT-SPI 2 accessibility bus through its D-Bus interfaces. Every request waits at
// most until the deadline it is given and answers `timedOut` after it, so that an application
// that hangs never holds its caller longer. Values from the applications are outside input: texts
// are cut to a bound, children lists are cut to a bound, and rectangles that are not plausible
// screen rectangles are refused. Any thread may call it.
class AtSpiClient {
public:
    using Deadline = std::chrono::steady_clock::time_point;
    static Deadline deadlineAfter(double seconds);

    // Texts longer than these are cut (names and descriptions; values and ranges of text).
    static constexpr int nameLimit = 4096;
    static constexpr int textLimit = 1 << 20;
    // Children beyond this many are not listed.
    static constexpr int childLimit = 1000;

    // The session's accessibility bus, found as applications find it: AT_SPI_BUS_ADDRESS when
    // set, else `displayAddress` (the X root window's AT_SPI_BUS property) when given, else the
    // address that org.a11y.Bus on the session bus gives. None when there is none (`why` says why).
    static std::unique_ptr<AtSpiClient> connect(QString* why, const QString& displayAddress = {});
    static std::unique_ptr<AtSpiClient> connectTo(const QString& address, QString* why);
    ~AtSpiClient();
    AtSpiClient(const AtSpiClient&) = delete;
    AtSpiClient& operator=(const AtSpiClient&) = delete;

    // A method call; `out` holds the reply's arguments.
    AtSpiStatus call(const AtSpiRef& ref, const QString& interface, const QString& method, const QVariantList& arguments,
                     Deadline deadline, QVariantList& out);
    // A property (unwrapped from its variant), and its change.
    AtSpiStatus property(const AtSpiRef& ref, const QString& interface, const QString& name, Deadline deadline, QVariant& out);
    AtSpiStatus setProperty(const AtSpiRef& ref, const QString& interface, const QString& name, const QVariant& value,
                            Deadline deadline);

    AtSpiStatus role(const AtSpiRef& ref, Deadline deadline, std::uint32_t& role);
    AtSpiStatus states(const AtSpiRef& ref, Deadline deadline, std::uint64_t& states);
    AtSpiStatus interfaces(const AtSpiRef& ref, Deadline deadline, QStringList& interfaces);
    AtSpiStatus name(const AtSpiRef& ref, Deadline deadline, QString& name);
    AtSpiStatus description(const AtSpiRef& ref, Deadline deadline, QString& description);
    AtSpiStatus parent(const AtSpiRef& ref, Deadline deadline, AtSpiRef& parent);
    AtSpiStatus children(const AtSpiRef& ref, Deadline deadline, std::vector<AtSpiRef>& children);
    // In screen coordinates (the X root window's).
    AtSpiStatus extents(const AtSpiRef& ref, Deadline deadline, Rect& extents);
    AtSpiStatus accessibleAtPoint(const AtSpiRef& ref, int x, int y, Deadline deadline, AtSpiRef& found);
    AtSpiStatus grabFocus(const AtSpiRef& ref, Deadline deadline);

    // Text, with the application's own offsets.
    AtSpiStatus characterCount(const AtSpiRef& ref, Deadline deadline, int& count);
    AtSpiStatus caretOffset(const AtSpiRef& ref, Deadline deadline, int& offset);
    AtSpiStatus text(const AtSpiRef& ref, int start, int end, Deadline deadline, QString& text);
    // The first selection; absent (with ok) when nothing is selected.
    AtSpiStatus selection(const AtSpiRef& ref, Deadline deadline, std::optional<std::pair<int, int>>& range);
    AtSpiStatus setSelection(const AtSpiRef& ref, int start, int end, Deadline deadline);
    AtSpiStatus setCaretOffset(const AtSpiRef& ref, int offset, Deadline deadline);
    AtSpiStatus characterExtents(const AtSpiRef& ref, int offset, Deadline deadline, Rect& extents);
    AtSpiStatus rangeExtents(const AtSpiRef& ref, int start, int end, Deadline deadline, Rect& extents);
    AtSpiStatus setTextContents(const AtSpiRef& ref, const QString& text, Deadline deadline);
    AtSpiStatus actionNames(const AtSpiRef& ref, Deadline deadline, QStringList& names);
    AtSpiStatus doAction(const AtSpiRef& ref, int index, Deadline deadline);

    // Many objects asked at once, for a walk of a window: every request goes out together and the
    // answers are taken in order, so that a walk waits for the application once per round, not
    // once per object. The n-th request (from 1) waits at most n times `each` seconds after they
    // went out (no request waits longer than it would have asked alone, one after another), and
    // none past `deadline`. After `silentLimit` answers in a row that timed out (when given), the
    // rest are not waited for: they time out too.
    struct Ask {
        enum Kind { role, children, name, states, text } kind = role;
        AtSpiRef ref;
        int textEnd = 0;  // text: the characters from 0 to here
    };
    struct Answer {
        AtSpiStatus status = AtSpiStatus::failed;
        std::uint32_t role = 0;
        std::uint64_t states = 0;
        QString text;  // the name or the text
        std::vector<AtSpiRef> children;
    };
    std::vector<Answer> askAll(const std::vector<Ask>& asks, double each, Deadline deadline, int silentLimit = 0);

    // Whether the application's text offsets count UTF-16 units (Qt does) rather than characters.
    bool countsUtf16(const QString& bus, Deadline deadline);
    // The process behind a connection; cached.
    std::optional<int> processOf(const QString& bus, Deadline deadline);
    // The application objects registered on the bus of the process with that id; of one the
    // registry does not list yet, the roots of its connections to the bus.
    std::vector<AtSpiRef> applicationsOf(int pid, Deadline deadline);
    // The object that last told the bus it got the keyboard focus (and has not lost it since).
    std::optional<AtSpiRef> lastFocused() const;
    // The object of one application that last got the keyboard focus, also when it has lost it
    // since with its window (the application's focus when its window is active again).
    std::optional<AtSpiRef> lastFocusedOf(const QString& bus) const;

    // A plausible rectangle from the four numbers an application gave, or none.
    static std::optional<Rect> plausibleRect(qint64 x, qint64 y, qint64 width, qint64 height);
    // A text cut to `limit` UTF-16 units without splitting a surrogate pair.
    static QString bounded(QString text, int limit);

private:
    friend class AtSpiEventReceiver;
    explicit AtSpiClient(const QDBusConnection& bus);
    void startListening();
    void focusChanged(const AtSpiRef& ref, bool focused);

    QDBusConnection m_bus;
    QString m_connectionName;
    std::unique_ptr<QThread> m_thread;
    AtSpiEventReceiver* m_receiver = nullptr;  // lives on m_thread

    mutable std::mutex m_mutex;
    std::optional<AtSpiRef> m_focused;
    std::unordered_map<std::string, AtSpiRef> m_focusedByBus;
    std::unordered_map<std::string, int> m_pids;
    std::unordered_map<std::string, bool> m_utf16;
};

// Hears the focus events of the accessibility bus on the client's own thread.
class AtSpiEventReceiver : public QObject {
    Q_OBJECT
public:
    explicit AtSpiEventReceiver(AtSpiClient& client) : m_client(client) { }

public Q_SLOTS:
    void stateChanged(const QDBusMessage& message);

private:
    AtSpiClient& m_client;
};
