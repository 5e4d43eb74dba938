#pragma once

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// Keeps an observation alive; dropping it (or cancel()) ends it. Move-only.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : m_cancel(std::move(cancel)) { }
    Subscription(Subscription&& other) noexcept : m_cancel(std::exchange(other.m_cancel, {})) { }
    Subscription& operator=(Subscription&& other) noexcept
    {
        if (this != &other) {
            cancel();
            m_cancel = std::exchange(other.m_cancel, {});
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { cancel(); }

    void cancel()
    {
        if (m_cancel) std::exchange(m_cancel, {})();
    }
    explicit operator bool() const { return bool(m_cancel); }

private:
    std::function<void()> m_cancel;
};

// The observers of a facility. notify() calls them on the thread that made the change, outside any
// lock of the list, in the order they subscribed; an observer added during a notification is not
// called by it. Cancelling a subscription waits for a call of that observer already running on
// another thread (not for one running on the cancelling thread itself), so once cancel() returns
// the observer never runs again and its owner may go. An observer must therefore not wait for a
// thread that is cancelling it. The list may be destroyed before its subscriptions.
template <typename... Args>
class ObserverList {
public:
    using Observer = std::function<void(Args...)>;

    ObserverList() = default;
    ObserverList(const ObserverList&) = delete;
    ObserverList& operator=(const ObserverList&) = delete;

    [[nodiscard]] Subscription add(Observer observer)
    {
        auto entry = std::make_shared<Entry>();
        entry->observer = std::move(observer);
        {
            std::lock_guard guard(m_state->mutex);
            m_state->entries.push_back(entry);
        }
        return Subscription([weakState = std::weak_ptr<State>(m_state), weakEntry = std::weak_ptr<Entry>(entry)] {
            auto state = weakState.lock();
            auto entry = weakEntry.lock();
            if (!state || !entry) return;
            std::unique_lock lock(state->mutex);
            entry->removed = true;
            std::erase(state->entries, entry);
            const auto self = std::this_thread::get_id();
            // Calls of this observer on other threads end before the cancellation does.
            state->idle.wait(lock, [&] {
                for (const auto& id : entry->running)
                    if (id != self) return false;
                return true;
            });
        });
    }

    void notify(Args... args) const
    {
        const std::shared_ptr<State> state = m_state;
        std::vector<std::shared_ptr<Entry>> entries;
        {
            std::lock_guard guard(state->mutex);
            entries = state->entries;
        }
        const auto self = std::this_thread::get_id();
        for (const auto& entry : entries) {
            {
                std::lock_guard guard(state->mutex);
                if (entry->removed) continue;
                entry->running.push_back(self);
            }
            struct Done {
                State& state;
                Entry& entry;
                std::thread::id self;
                ~Done()
                {
                    {
                        std::lock_guard guard(state.mutex);
                        auto it = std::find(entry.running.begin(), entry.running.end(), self);
                        if (it != entry.running.end()) entry.running.erase(it);
                    }
                    state.idle.notify_all();
                }
            } done{*state, *entry, self};
            entry->observer(args...);
        }
    }

    bool empty() const
    {
        std::lock_guard guard(m_state->mutex);
        return m_state->entries.empty();
    }

private:
    struct Entry {
        Observer observer;
        bool removed = false;
        std::vector<std::thread::id> running;  // threads inside this observer now
    };
    struct State {
        std::mutex mutex;
        std::condition_variable idle;
        std::vector<std::shared_ptr<Entry>> entries;
    };
    // Shared with the subscriptions, which may outlive the list; notify() keeps it alive while it runs.
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// Lets delayed work (a timer, a block queued to another thread) run only while its owner lives.
// The owner declares it last among its members, so that it ends first, or calls end() first thing
// in its destructor; ending waits for guarded work already running on another thread.
class Lifetime {
public:
    Lifetime() = default;
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;
    ~Lifetime() { end(); }

    void end()
    {
        std::lock_guard guard(m_state->mutex);
        m_state->alive = false;
    }

    // `work` wrapped so that it does nothing once the lifetime has ended.
    template <typename F>
    std::function<void()> guard(F work) const
    {
        return [weak = std::weak_ptr<State>(m_state), work = std::move(work)]() mutable {
            auto state = weak.lock();
            if (!state) return;
            std::lock_guard guard(state->mutex);
            if (state->alive) work();
        };
    }

private:
    struct State {
        std::recursive_mutex mutex;
        bool alive = true;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};
