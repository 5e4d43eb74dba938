#pragma once

#include "Base/SerialQueue.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

// Observers of a simulated facility, notified on the main thread: at once when the change is made
// there, otherwise queued to it. An observer removed before a queued notification is delivered is
// not called, and nothing is delivered once the registry is gone.
template <typename Fn>
class ObserverRegistry {
public:
    int add(Fn observer)
    {
        std::lock_guard guard(m_state->mutex);
        m_state->observers.emplace_back(m_state->next, std::move(observer));
        return m_state->next++;
    }

    void remove(int id)
    {
        std::lock_guard guard(m_state->mutex);
        std::erase_if(m_state->observers, [&](const auto& entry) { return entry.first == id; });
    }

    template <typename... Args>
    void notifyOnMain(Args... args)
    {
        std::vector<int> ids;
        {
            std::lock_guard guard(m_state->mutex);
            for (const auto& entry : m_state->observers) ids.push_back(entry.first);
        }
        std::weak_ptr<State> weak = m_state;
        auto deliver = [weak, ids, args...] {
            for (int id : ids) {
                auto state = weak.lock();
                if (!state) return;
                Fn observer;
                {
                    std::lock_guard guard(state->mutex);
                    auto it = std::find_if(state->observers.begin(), state->observers.end(),
                                           [&](const auto& entry) { return entry.first == id; });
                    if (it == state->observers.end()) continue;
                    observer = it->second;
                }
                state.reset();
                observer(args...);
            }
        };
        if (MainQueue::isCurrent())
            deliver();
        else
            MainQueue::async(std::move(deliver));
    }

private:
    struct State {
        std::mutex mutex;
        std::vector<std::pair<int, Fn>> observers;
        int next = 1;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};
