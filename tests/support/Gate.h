#pragma once

#include <condition_variable>
#include <mutex>

// Holds a thread inside a call until the test lets it go: the thread calls pass(), the test
// waits for it with awaitArrival() and lets it go with open().
class Gate {
public:
    void pass()
    {
        std::unique_lock lock(m_mutex);
        m_arrived = true;
        m_wake.notify_all();
        m_wake.wait(lock, [&] { return m_open; });
    }
    void awaitArrival()
    {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [&] { return m_arrived; });
    }
    void open()
    {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_wake.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_arrived = false;
    bool m_open = false;
};
