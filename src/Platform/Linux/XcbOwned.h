#pragma once

#include <cstdlib>
#include <memory>

// What xcb hands over (a reply, an error, an event, an extension's answer) is one block from
// malloc that the receiver frees; this holder frees it when it goes.
struct XcbFree {
    void operator()(void* block) const { std::free(block); }
};
template <typename T>
using XcbOwned = std::unique_ptr<T, XcbFree>;
