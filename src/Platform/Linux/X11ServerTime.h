#pragma once

#include <cstdint>
#include <optional>

// The times an X server gives its input events (milliseconds of its own clock, wrapping after
// about 49 days) as times of the program's uptime clock (nanoseconds). An event is never read before
// it happened, so the smallest gap seen between reading an event and its server time is the
// offset of the two clocks; an event read late (a busy computer, a thread that waited for the
// server) keeps the time it happened at. Not thread-safe: the reader of one connection owns it.
class X11ServerTime {
public:
    // The uptime at which an event of server time `server` happened, given the uptime `read` at
    // which it was read; never later than `read`.
    std::int64_t uptimeOf(std::uint32_t server, std::int64_t read)
    {
        if (!m_last) {
            m_extended = server;
        } else {
            // Server times run on; a step back of less than half the range is an event older than
            // the last one, not a wrap.
            m_extended += std::int32_t(server - *m_last);
        }
        m_last = server;
        const std::int64_t at = m_extended * 1'000'000;
        if (!m_offset || read - at < *m_offset) m_offset = read - at;
        return at + *m_offset;
    }

private:
    std::optional<std::uint32_t> m_last;
    std::int64_t m_extended = 0;
    std::optional<std::int64_t> m_offset;
};
