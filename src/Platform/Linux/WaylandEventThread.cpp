#include "Platform/Linux/WaylandEventThread.h"

#include <wayland-client.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

bool WaylandEventThread::start(wl_display* display, std::function<void()> broken)
{
    if (m_thread.joinable() || ::pipe2(m_wake, O_CLOEXEC) != 0) return false;
    m_broken = std::move(broken);
    m_thread = std::thread([this, display] { run(display); });
    return true;
}

void WaylandEventThread::stop()
{
    if (m_thread.joinable()) {
        const char stop = 1;
        (void)!::write(m_wake[1], &stop, 1);
        m_thread.join();
    }
    for (int& fd : m_wake)
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
}

void WaylandEventThread::run(wl_display* display)
{
    const auto brokenNow = [this] {
        if (m_broken) m_broken();
    };
    for (;;) {
        while (wl_display_prepare_read(display) != 0)
            if (wl_display_dispatch_pending(display) < 0) return brokenNow();
        wl_display_flush(display);
        pollfd fds[2] = {{wl_display_get_fd(display), POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            wl_display_cancel_read(display);
            if (errno == EINTR) continue;
            return brokenNow();
        }
        if (fds[1].revents) {
            wl_display_cancel_read(display);
            return;
        }
        if (fds[0].revents & POLLIN) {
            if (wl_display_read_events(display) < 0) return brokenNow();
        } else {
            wl_display_cancel_read(display);
            if (fds[0].revents & (POLLERR | POLLHUP)) return brokenNow();
        }
        if (wl_display_dispatch_pending(display) < 0) return brokenNow();
    }
}
