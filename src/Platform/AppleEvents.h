#pragma once

#include "Base/Scheduler.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

// Inter-application messages in the Mac's terms: events named by a class and an id (four-character
// codes), addressed to an application by its bundle identifier, carrying descriptors (typed values
// and records, object specifiers among them), under the automation permission that the system
// keeps per target application.

using FourCharCode = std::uint32_t;

// "core" → 0x636F7265.
constexpr FourCharCode fourCharCode(const char (&code)[5])
{
    return (FourCharCode(std::uint8_t(code[0])) << 24) | (FourCharCode(std::uint8_t(code[1])) << 16)
           | (FourCharCode(std::uint8_t(code[2])) << 8) | FourCharCode(std::uint8_t(code[3]));
}
QString fourCharCodeText(FourCharCode code);

namespace AEType {
inline constexpr FourCharCode null = fourCharCode("null");
inline constexpr FourCharCode integer = fourCharCode("long");
inline constexpr FourCharCode type = fourCharCode("type");
inline constexpr FourCharCode enumerated = fourCharCode("enum");
inline constexpr FourCharCode text = fourCharCode("utxt");
inline constexpr FourCharCode record = fourCharCode("reco");
inline constexpr FourCharCode objectSpecifier = fourCharCode("obj ");
}  // namespace AEType

namespace AEKeyword {
inline constexpr FourCharCode directObject = fourCharCode("----");
inline constexpr FourCharCode want = fourCharCode("want");
inline constexpr FourCharCode form = fourCharCode("form");
inline constexpr FourCharCode seld = fourCharCode("seld");
inline constexpr FourCharCode from = fourCharCode("from");
inline constexpr FourCharCode errorNumber = fourCharCode("errn");
}  // namespace AEKeyword

// Statuses as the system reports them.
namespace AEStatus {
inline constexpr int noErr = 0;
inline constexpr int procNotFound = -600;  // no such application is running
inline constexpr int timeout = -1712;  // no reply in time
inline constexpr int noSuchObject = -1728;  // the object specifier names nothing
inline constexpr int notPermitted = -1743;  // the user refused automation
inline constexpr int wouldRequireConsent = -1744;  // consent needed, asking was not allowed
}  // namespace AEStatus

// One value: nothing, a 32-bit integer, a type or enumeration code, a text, or a record of
// keyword → value (an object specifier is a record of the type "obj ").
class AEDescriptor {
public:
    using Record = std::vector<std::pair<FourCharCode, AEDescriptor>>;

    AEDescriptor() = default;
    static AEDescriptor null() { return {}; }
    static AEDescriptor integer(std::int32_t value) { return AEDescriptor(AEType::integer, value); }
    static AEDescriptor typeCode(FourCharCode code) { return AEDescriptor(AEType::type, code); }
    static AEDescriptor enumerated(FourCharCode code) { return AEDescriptor(AEType::enumerated, code); }
    static AEDescriptor text(const QString& value) { return AEDescriptor(AEType::text, value); }
    static AEDescriptor record(Record members) { return AEDescriptor(AEType::record, std::move(members)); }

    FourCharCode type() const { return m_type; }
    bool isNull() const { return m_type == AEType::null; }
    // The value when the descriptor holds that kind of value.
    std::optional<std::int32_t> integerValue() const;
    // The code of a type or enumeration descriptor.
    std::optional<FourCharCode> code() const;
    std::optional<QString> textValue() const;
    // The member under `keyword` of a record (of any record type), or null.
    const AEDescriptor* member(FourCharCode keyword) const;
    const Record* members() const { return std::get_if<Record>(&m_value); }

    // The same value as another type, or nothing where no coercion exists: a record coerces to any
    // record type ("obj " included), a value to its own type, an integer to text.
    std::optional<AEDescriptor> coerced(FourCharCode type) const;

    bool operator==(const AEDescriptor&) const = default;

private:
    using Value = std::variant<std::monostate, std::int32_t, FourCharCode, QString, Record>;
    AEDescriptor(FourCharCode type, Value value) : m_type(type), m_value(std::move(value)) { }
    FourCharCode m_type = AEType::null;
    Value m_value;
};

// One event: its class and id, the target application, and its parameters by keyword.
struct AppleEvent {
    FourCharCode eventClass = 0;
    FourCharCode eventID = 0;
    QString targetBundleID;
    std::int32_t returnID = -1;
    std::int32_t transactionID = 0;
    AEDescriptor::Record parameters;

    const AEDescriptor* parameter(FourCharCode keyword) const;
    void setParameter(FourCharCode keyword, AEDescriptor value);
    bool operator==(const AppleEvent&) const = default;
};

// The reply to a sent event; its error number, when the target answered with an error, is the
// status of the send.
struct AppleEventReply {
    int status = AEStatus::noErr;
    AEDescriptor::Record parameters;
    const AEDescriptor* parameter(FourCharCode keyword) const;
};

class AppleEvents {
public:
    // The installed host's, as Host::current().appleEvents() is, for code that uses this facility only.
    static AppleEvents& current();

    // Send modes as the system numbers them.
    static constexpr int noReply = 0x1;
    static constexpr int queueReply = 0x2;
    static constexpr int waitReply = 0x3;
    static constexpr int replyModes = 0x3;
    static constexpr int neverInteract = 0x10;

    virtual ~AppleEvents() = default;

    // Whether this program may send the target (a bundle identifier) events of that class and id:
    // 0, notPermitted when the user refused, wouldRequireConsent when the user was never asked and
    // `askUserIfNeeded` is false, procNotFound when the target is not running. With
    // `askUserIfNeeded` the system asks the user when no choice was made yet, and waits for it.
    virtual int determinePermissionToAutomateTarget(const QString& bundleID, FourCharCode eventClass, FourCharCode eventID,
                                                    bool askUserIfNeeded)
        = 0;
    // Sends the event and waits at most `timeout` for the reply; the reply's status is the send's.
    // Any thread; it blocks the calling thread.
    virtual AppleEventReply send(const AppleEvent& event, int sendMode, Duration timeout) = 0;
};
