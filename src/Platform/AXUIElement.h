#pragma once

#include "Base/Geometry.h"
#include "Platform/TextRange.h"

#include <QString>
#include <QUrl>

#include <atomic>
#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

// Handles to user-interface objects of other processes and the values of their attributes, as the
// accessibility interface (Accessibility.h) hands them out and takes them: what code that reads
// elements shares.

enum class AXError {
    success,
    failure,
    illegalArgument,
    invalidUIElement,  // the object has gone
    cannotComplete,  // the process did not answer in time, or could not be reached
    attributeUnsupported,  // the object has no such attribute
    noValue,
    apiDisabled,
    notImplemented,
};
// The error's number as the system reports it (for log lines).
int axErrorCode(AXError error);

// A handle to one user-interface object (an application, a window, a control, or the system-wide
// element). Copies share the handle and its messaging time-out; holding it keeps the handle alive,
// not the object, and a handle whose object has gone fails every call. Two handles are equal when
// they name the same object.
class AXUIElement {
public:
    // The process-wide element stands for no process.
    static constexpr std::uint64_t applicationNode = 0;
    static constexpr std::uint64_t systemWideNode = ~std::uint64_t(0);

    AXUIElement() = default;
    AXUIElement(int pid, std::uint64_t node);

    bool isNull() const { return !m_handle; }
    explicit operator bool() const { return bool(m_handle); }
    int processID() const { return m_handle ? m_handle->pid : 0; }
    std::uint64_t node() const { return m_handle ? m_handle->node : 0; }
    bool isSystemWide() const { return m_handle && m_handle->node == systemWideNode; }

    // Seconds; 0 means the system's default time-out.
    void setMessagingTimeout(double seconds) const;
    double messagingTimeout() const;

    bool operator==(const AXUIElement& other) const;

private:
    struct Handle {
        int pid = 0;
        std::uint64_t node = 0;
        std::atomic<double> timeout{0};
    };
    std::shared_ptr<Handle> m_handle;
};

// The tags of a packed geometry value.
enum class AXValueType { illegal = 0, cgPoint = 1, cgSize = 2, cgRect = 3, cfRange = 4 };

// A box holding one point, size, rectangle or text range, marked with its tag.
class AXValue {
public:
    AXValue() = default;
    static AXValue point(Point p) { return AXValue(AXValueType::cgPoint, p); }
    static AXValue size(Size s) { return AXValue(AXValueType::cgSize, s); }
    static AXValue rect(Rect r) { return AXValue(AXValueType::cgRect, r); }
    static AXValue range(TextRange r) { return AXValue(AXValueType::cfRange, r); }

    AXValueType type() const { return m_type; }
    // Unpacks into `out` when the box holds that kind of value.
    bool get(Point& out) const;
    bool get(Size& out) const;
    bool get(Rect& out) const;
    bool get(TextRange& out) const;
    bool operator==(const AXValue&) const = default;

private:
    using Payload = std::variant<std::monostate, Point, Size, Rect, TextRange>;
    AXValue(AXValueType type, Payload payload) : m_type(type), m_payload(std::move(payload)) { }
    AXValueType m_type = AXValueType::illegal;
    Payload m_payload;
};

// Any attribute value: a text, a Boolean, a number, a URL, an element, a packed value or an array
// of values. `typeID()` tells the kinds apart as the platform's type identifiers do.
class AXAnyValue {
public:
    enum class TypeID { none, string, boolean, number, url, element, value, array };
    using Array = std::vector<AXAnyValue>;

    AXAnyValue() = default;
    AXAnyValue(QString s) : m_v(std::move(s)) { }
    AXAnyValue(const char* s) : m_v(QString::fromUtf8(s)) { }
    AXAnyValue(bool b) : m_v(b) { }
    AXAnyValue(double d) : m_v(d) { }
    AXAnyValue(int i) : m_v(double(i)) { }
    AXAnyValue(QUrl u) : m_v(std::move(u)) { }
    AXAnyValue(AXUIElement e) : m_v(std::move(e)) { }
    AXAnyValue(AXValue v) : m_v(std::move(v)) { }
    AXAnyValue(Array a) : m_v(std::move(a)) { }

    TypeID typeID() const { return TypeID(m_v.index()); }
    bool isNone() const { return m_v.index() == 0; }
    const QString* string() const { return std::get_if<QString>(&m_v); }
    const bool* boolean() const { return std::get_if<bool>(&m_v); }
    const double* number() const { return std::get_if<double>(&m_v); }
    const QUrl* url() const { return std::get_if<QUrl>(&m_v); }
    const AXUIElement* element() const { return std::get_if<AXUIElement>(&m_v); }
    const AXValue* value() const { return std::get_if<AXValue>(&m_v); }
    const Array* array() const { return std::get_if<Array>(&m_v); }
    bool operator==(const AXAnyValue&) const = default;

private:
    std::variant<std::monostate, QString, bool, double, QUrl, AXUIElement, AXValue, Array> m_v;
};
