#pragma once

#include "Platform/Linux/XcbOwned.h"

#include <xcb/xcb.h>

#include <chrono>

// Waiting, bounded in time, for the answer to one request sent on an xcb connection.
//
// xcb's own xcb_wait_for_reply blocks until the server answers or the connection breaks; a server
// that stops answering (a grab that never ends, a stopped display) would hold the caller forever.
// This looks for the reply without blocking and waits between the looks, until the deadline.
struct XcbReplyWait {
    std::chrono::steady_clock::time_point deadline;
    // How long one wait lasts at most: the waiter looks again at least this often.
    std::chrono::milliseconds slice{60'000};
    // Where another thread reads the connection's socket (an event thread), the reply may be taken
    // off it while the waiter waits, so it does not wait on the socket but sleeps a little, at
    // first 20 µs and twice as long each time up to a millisecond.
    bool socketReadElsewhere = false;
};

struct XcbAnswer {
    // The server answered (with a reply or an error), the connection broke, or the deadline passed.
    enum class End { answered, broken, late };
    End end = End::answered;
    XcbOwned<void> reply;  // null unless the server answered with a reply
    XcbOwned<xcb_generic_error_t> error;  // null unless it answered with an error
};

// The answer to request `sequence`, which the caller has sent (flushed where it must be). When the
// wait ends without one, the request is discarded, so that xcb drops a reply that comes later.
XcbAnswer awaitXcbReply(xcb_connection_t* connection, unsigned int sequence, const XcbReplyWait& wait);
