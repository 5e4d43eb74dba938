#pragma once

#include <QString>

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class HIDEventSystemClient;

// Functions of the system that no public interface declares, looked up by name at run time in a
// library (by its path) or in the running process, as dlopen and dlsym would. A lookup answers the
// function, or nothing when the library or the symbol is missing; each function has its typed
// signature below.
class PrivateFunctions {
public:
    // The installed host's, as Host::current().privateFunctions() is, for code that uses this facility only.
    static PrivateFunctions& current();

    enum class Binding { lazy, immediate };

    // The function signatures, by symbol.
    using CoreDockSendNotification = std::function<void(const QString& name, int option)>;
    using SACLockScreenImmediate = std::function<void()>;
    using TISSetRomanSwitchState = std::function<void(bool)>;
    // Takes the allocator (null: the default one); answers a client or nothing.
    using IOHIDEventSystemClientCreate = std::function<std::shared_ptr<HIDEventSystemClient>(const void* allocator)>;
    using CGSMainConnectionID = std::function<std::int32_t()>;
    using CGSGetCursorScale = std::function<std::int32_t(std::int32_t connection, float* scale)>;
    using CGSSetCursorScale = std::function<std::int32_t(std::int32_t connection, float scale)>;

    virtual ~PrivateFunctions() = default;

    // `library`: a path, or nothing for the running process. The answer holds the std::function of
    // that symbol's signature, or is empty.
    virtual std::any lookup(const std::optional<QString>& library, const QString& symbol, Binding binding) = 0;

    template <typename Fn>
    std::optional<Fn> find(const std::optional<QString>& library, const QString& symbol, Binding binding)
    {
        std::any found = lookup(library, symbol, binding);
        if (auto* fn = std::any_cast<Fn>(&found)) return *fn;
        return std::nullopt;
    }
};
