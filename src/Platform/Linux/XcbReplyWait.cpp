#include "Platform/Linux/XcbReplyWait.h"

#include <xcb/xcbext.h>

#include <poll.h>

#include <algorithm>
#include <thread>

XcbAnswer awaitXcbReply(xcb_connection_t* connection, unsigned int sequence, const XcbReplyWait& wait)
{
    using Clock = std::chrono::steady_clock;
    auto pause = std::chrono::microseconds(20);
    for (;;) {
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        if (xcb_poll_for_reply(connection, sequence, &reply, &error))
            return {XcbAnswer::End::answered, XcbOwned<void>(reply), XcbOwned<xcb_generic_error_t>(error)};
        if (xcb_connection_has_error(connection)) {
            xcb_discard_reply(connection, sequence);
            return {XcbAnswer::End::broken, nullptr, nullptr};
        }
        const auto left = wait.deadline - Clock::now();
        if (left <= Clock::duration::zero()) {
            xcb_discard_reply(connection, sequence);
            return {XcbAnswer::End::late, nullptr, nullptr};
        }
        if (wait.socketReadElsewhere) {
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::microseconds(1000));
            continue;
        }
        pollfd fd{xcb_get_file_descriptor(connection), POLLIN, 0};
        ::poll(&fd, 1, int(std::min(std::chrono::ceil<std::chrono::milliseconds>(left), wait.slice).count()));
    }
}
