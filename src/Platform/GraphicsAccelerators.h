#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The registry of graphics accelerators and the performance statistics each publishes. A handle
// found by search() is held until release(); it may leave the registry meanwhile (a device that
// was removed). Called from one worker thread at a time.
class GraphicsAccelerators {
public:
    // The installed host's, as Host::current().graphicsAccelerators() is, for code that uses this facility only.
    static GraphicsAccelerators& current();

    using Handle = std::uint64_t;

    // One entry of an accelerator's statistics: a string key with a number or some other value.
    // The key refers to storage of the facility that stays valid until the next call.
    struct Statistic {
        std::string_view key;
        std::optional<double> number;  // absent for a value that is not a number
    };
    using Statistics = std::vector<Statistic>;

    virtual ~GraphicsAccelerators() = default;

    // Every accelerator in registry order, each handle to be released; nothing when the search fails.
    virtual std::optional<std::vector<Handle>> search() = 0;
    // Whether the accelerator behind `handle` is still in the registry.
    virtual bool inRegistry(Handle handle) = 0;
    // Fills `into` (emptied first) with the accelerator's statistics; false when it has none.
    virtual bool statistics(Handle handle, Statistics& into) = 0;
    virtual void release(Handle handle) = 0;
};
