#pragma once

#include <functional>
#include <thread>

struct wl_display;

// Reads and dispatches the events of one Wayland connection on a thread of its own, until stopped
// or the connection breaks (then `broken` is called there, once). Other threads only send requests
// on that connection (and flush it), never dispatch.
class WaylandEventThread {
public:
    WaylandEventThread() = default;
    ~WaylandEventThread() { stop(); }
    WaylandEventThread(const WaylandEventThread&) = delete;
    WaylandEventThread& operator=(const WaylandEventThread&) = delete;

    // False when the thread could not be made ready.
    bool start(wl_display* display, std::function<void()> broken);
    // Ends the thread and waits for it (its last dispatch finished).
    void stop();

private:
    void run(wl_display* display);
    std::thread m_thread;
    std::function<void()> m_broken;
    int m_wake[2] = {-1, -1};
};
