#pragma once

#include "Base/Geometry.h"
#include "Platform/AXUIElement.h"
#include "Platform/Linux/AtSpiClient.h"
#include "Platform/Linux/AtSpiFolderView.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// The elements inside other applications' windows, reached through AT-SPI and answered in the
// accessibility interface's terms. An element is a handle whose node carries `nodeBit` and a
// number this object gives the AT-SPI object; an application's top-level AT-SPI object is
// answered as the element of its X window (the window level's own), so that climbing from a
// control ends at a window as it does on a Mac.
//
// Every request goes to another process: each waits at most the element's messaging time-out
// (0.5 s when it sets none) and answers `cannotComplete` after it. Numbers are given to at most
// `nodeLimit` objects; beyond that the old numbers stop answering (`invalidUIElement`).
class AtSpiElements {
public:
    static constexpr std::uint64_t nodeBit = std::uint64_t(1) << 48;
    static constexpr std::size_t nodeLimit = 20000;
    static constexpr double defaultTimeout = 0.5;
    // How far a climb or a search goes.
    static constexpr int depthLimit = 32;
    static constexpr int searchLimit = 400;

    static bool isNode(std::uint64_t node) { return (node & nodeBit) != 0 && node != AXUIElement::systemWideNode; }

    // One X window of an application, as the window level knows it (bounds in root coordinates,
    // with the frame).
    struct Window {
        std::uint32_t number = 0;
        Rect bounds;
    };
    AtSpiElements(std::shared_ptr<AtSpiClient> client, std::function<Point()> origin,
                  std::function<std::vector<Window>(int pid)> windowsOf);

    AXError read(const AXUIElement& element, const QString& attribute, AXAnyValue& value);
    AXError readParameterized(const AXUIElement& element, const QString& attribute, const AXAnyValue& parameter,
                              AXAnyValue& value);
    AXError write(const AXUIElement& element, const QString& attribute, const AXAnyValue& value);
    AXError settable(const AXUIElement& element, const QString& attribute, bool& settable);
    AXError perform(const AXUIElement& element, const QString& action);
    AXError windowNumber(const AXUIElement& element, std::uint32_t& number);

    // The application's element with the keyboard focus; `noValue` when it has none or does not
    // answer AT-SPI.
    AXError focusedElement(int pid, double timeout, AXUIElement& element);
    // The deepest element at a point (accessibility coordinates) of one of the application's X
    // windows; `noValue` when the application does not answer AT-SPI there.
    AXError elementAt(int pid, std::uint32_t window, Point point, double timeout, AXUIElement& element);
    // The elements inside one of the application's X windows (none when it does not answer).
    AXAnyValue::Array windowChildren(int pid, std::uint32_t window, double timeout);
    // What one of the application's X windows tells of the folder it shows; none when the
    // application does not answer AT-SPI for that window. A window read less than `folderViewReuse` ago is answered from that read, so
    // that the several attributes asked in one look cost one walk.
    // Each request waits at most `timeout`; the walk as a whole at most `folderWalkBudget`.
    std::optional<AtSpiFolderView> folderView(int pid, std::uint32_t window, double timeout);
    static constexpr double folderWalkBudget = 2.0;
    static constexpr std::chrono::milliseconds folderViewReuse{500};
    // The element of an object of the application's (for what folderView() found).
    AXUIElement element(const AtSpiRef& ref, int pid) { return elementOf(ref, pid); }

private:
    using Deadline = AtSpiClient::Deadline;
    static Deadline deadlineOf(const AXUIElement& element);
    static Deadline deadlineAfter(double timeout);

    std::optional<AtSpiRef> refOf(const AXUIElement& element);
    AXUIElement elementOf(const AtSpiRef& ref, int pid);
    // The element for an object that may be an application's top-level object (its X window).
    AXUIElement elementOrWindow(const AtSpiRef& ref, int pid, Deadline deadline);
    // The application's top-level AT-SPI object shown in an X window.
    // Each request waits until `deadline`, or `callTimeout` seconds when that comes first.
    std::optional<AtSpiRef> topLevelOf(int pid, std::uint32_t window, Deadline deadline, AtSpiStatus& status,
                                       double callTimeout = 0);
    // The X window showing a top-level object.
    std::optional<std::uint32_t> windowOfTopLevel(const AtSpiRef& top, int pid, Deadline deadline);
    // The top-level object above an element (itself when it is one).
    std::optional<AtSpiRef> topLevelAbove(const AtSpiRef& ref, Deadline deadline, AtSpiStatus& status);
    Point origin() const { return m_origin ? m_origin() : Point{}; }

    // Text offsets: the application's own and UTF-16 ones (what ranges count here).
    AtSpiStatus toUtf16(const AtSpiRef& ref, int offset, Deadline deadline, long& out);
    AtSpiStatus fromUtf16(const AtSpiRef& ref, long offset, Deadline deadline, int& out);
    AtSpiStatus selectedRange(const AtSpiRef& ref, Deadline deadline, int& start, int& end);
    AtSpiStatus roleOf(const AXUIElement& element, const AtSpiRef& ref, Deadline deadline, std::uint32_t& role);
    AtSpiStatus wholeText(const AtSpiRef& ref, Deadline deadline, QString& text);

    std::shared_ptr<AtSpiClient> m_client;
    std::function<Point()> m_origin;
    std::function<std::vector<Window>(int)> m_windowsOf;

    std::mutex m_mutex;
    std::uint64_t m_next = 1;
    std::unordered_map<std::uint64_t, AtSpiRef> m_refs;
    std::unordered_map<std::string, std::uint64_t> m_numbers;
    std::unordered_map<std::uint64_t, std::uint32_t> m_roles;
    struct LastFolderView {
        int pid = 0;
        std::uint32_t window = 0;
        AtSpiClient::Deadline at;
        std::optional<AtSpiFolderView> view;
    };
    std::optional<LastFolderView> m_lastFolderView;
};
