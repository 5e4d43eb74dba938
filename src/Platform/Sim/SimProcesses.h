#pragma once

#include "Base/Locked.h"
#include "Platform/Processes.h"

#include <vector>

// Records what the program asked to start, and starts nothing; a failure can be scripted.
class SimProcesses final : public Processes {
public:
    struct Start {
        QString program;
        QStringList arguments;
        bool operator==(const Start&) const = default;
    };

    bool startDetached(const QString& program, const QStringList& arguments) override
    {
        return m_state.withLock([&](State& s) {
            s.started.push_back({program, arguments});
            return !s.fails;
        });
    }

    // Runs are recorded as starts too; they answer what the script set (nothing by default).
    std::optional<Finished> run(const QString& program, const QStringList& arguments, std::chrono::milliseconds) override
    {
        return m_state.withLock([&](State& s) {
            s.started.push_back({program, arguments});
            return s.runAnswer;
        });
    }
    void setRunAnswer(std::optional<Finished> answer)
    {
        m_state.withLock([&](State& s) { s.runAnswer = std::move(answer); });
    }

    std::vector<Start> started() const { return m_state.read().started; }
    void setFails(bool v)
    {
        m_state.withLock([&](State& s) { s.fails = v; });
    }

private:
    struct State {
        std::vector<Start> started;
        bool fails = false;
        std::optional<Finished> runAnswer;
    };
    mutable Locked<State> m_state;
};
