#pragma once

#include "Base/ObserverList.h"
#include "Platform/RawInput.h"

#include <memory>

class SimEventSystem;

// The simulated machine's raw input: the taps already hold every event there, so a claim holds all
// it asks for; observers hear the user's keys, buttons and scrolling (what enters as hardware) on
// the main queue.
class SimRawInput final : public RawInput {
public:
    explicit SimRawInput(SimEventSystem& events);
    ~SimRawInput() override;

    Subscription addObserver(Observer observer) override;
    std::unique_ptr<Claim> claim(std::vector<KeyCombination> keys, std::vector<std::int64_t> buttons) override;

    // Claims alive now, for tests.
    int liveClaims() const;

    // The combinations another program of the simulated machine holds already (none at first):
    // claimTakenByAnotherClient tells of them, as a desktop whose window manager keeps a key does.
    void setTakenByAnotherClient(std::vector<KeyCombination> keys);
    bool claimTakenByAnotherClient(const KeyCombination& key) const override;
    // Whether another program holds the Command key alone (not at first), as a desktop that opens
    // its overview on the Super key does.
    void setCommandKeyHeldByAnotherProgram(bool held);
    bool commandKeyHeldByAnotherProgram() const override;

    struct Core;

private:
    std::shared_ptr<Core> d;
    Subscription m_hardware;
};
