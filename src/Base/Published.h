#pragma once

#include "Base/ObserverList.h"

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

// An observable value. Setting it notifies every subscriber with the new value *before* the value
// is stored (a subscriber that reads value() during the call still sees the old one); a new
// subscriber is called at once with the current value. Used on one thread (the owner's).
template <typename T>
class Published {
public:
    using Handler = std::function<void(const T&)>;

    // Keeps a subscription alive; dropping it unsubscribes.
    using Subscription = ::Subscription;

    explicit Published(T initial = T{}) : m_state(std::make_shared<State>(std::move(initial))) { }
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    const T& value() const { return m_state->value; }

    void set(T newValue)
    {
        // Handlers may subscribe or unsubscribe while being called: iterate over a snapshot of ids.
        std::vector<int> ids;
        ids.reserve(m_state->handlers.size());
        for (const auto& entry : m_state->handlers) ids.push_back(entry.first);
        for (int id : ids) {
            auto it = m_state->handlers.find(id);
            if (it == m_state->handlers.end()) continue;
            Handler handler = it->second;  // a handler may cancel itself while running
            handler(newValue);
        }
        m_state->value = std::move(newValue);
    }

    Published& operator=(T newValue)
    {
        set(std::move(newValue));
        return *this;
    }

    [[nodiscard]] Subscription subscribe(Handler handler)
    {
        const int id = m_state->nextId++;
        m_state->handlers.emplace(id, handler);
        handler(m_state->value);
        std::weak_ptr<State> weak = m_state;
        return Subscription([weak, id] {
            if (auto state = weak.lock()) state->handlers.erase(id);
        });
    }

private:
    struct State {
        explicit State(T v) : value(std::move(v)) { }
        T value;
        std::map<int, Handler> handlers;
        int nextId = 0;
    };
    std::shared_ptr<State> m_state;
};
