#pragma once

#include "Base/Locked.h"
#include "Platform/LoginItem.h"

// A scripted login item: its status, failing calls, and a system that leaves the item awaiting
// the user's approval after registering. Any thread.
class SimLoginItem final : public LoginItem {
public:
    struct State {
        Status status = Status::notRegistered;
        std::optional<Error> registerFails;
        std::optional<Error> unregisterFails;
        bool needsApproval = false;  // register() leaves the item at requiresApproval
        int registerCalls = 0;
        int unregisterCalls = 0;
    };

    Status status() const override { return m_state.read().status; }
    std::optional<Error> registerItem() override
    {
        return m_state.withLock([](State& s) -> std::optional<Error> {
            ++s.registerCalls;
            if (s.registerFails) return s.registerFails;
            s.status = s.needsApproval ? Status::requiresApproval : Status::enabled;
            return std::nullopt;
        });
    }
    std::optional<Error> unregisterItem() override
    {
        return m_state.withLock([](State& s) -> std::optional<Error> {
            ++s.unregisterCalls;
            if (s.unregisterFails) return s.unregisterFails;
            s.status = Status::notRegistered;
            return std::nullopt;
        });
    }

    State state() const { return m_state.read(); }
    template <typename F>
    void script(F&& body)
    {
        m_state.withLock(std::forward<F>(body));
    }
    void setStatus(Status v)
    {
        script([&](State& s) { s.status = v; });
    }

private:
    mutable Locked<State> m_state;
};
