#include "Platform/Sim/SimRawInput.h"

#include "Base/SerialQueue.h"
#include "Platform/Sim/SimEventSystem.h"

#include <algorithm>
#include <atomic>

struct SimRawInput::Core {
    ObserverList<const Event&> observers;
    std::atomic<int> claims{0};
    std::vector<RawInput::KeyCombination> takenByAnother;
    bool commandHeldByAnother = false;
};

namespace {

class SimClaim final : public RawInput::Claim {
public:
    SimClaim(std::shared_ptr<SimRawInput::Core> core, std::vector<RawInput::KeyCombination> keys,
             std::vector<std::int64_t> buttons, std::atomic<int>& count)
        : m_core(std::move(core)), m_keys(std::move(keys)), m_buttons(std::move(buttons)), m_count(count)
    {
        ++m_count;
    }
    ~SimClaim() override { --m_count; }
    std::vector<RawInput::KeyCombination> heldKeys() const override { return m_keys; }
    std::vector<std::int64_t> heldButtons() const override { return m_buttons; }

private:
    std::shared_ptr<SimRawInput::Core> m_core;  // keeps the counter alive
    std::vector<RawInput::KeyCombination> m_keys;
    std::vector<std::int64_t> m_buttons;
    std::atomic<int>& m_count;
};

}  // namespace

SimRawInput::SimRawInput(SimEventSystem& events) : d(std::make_shared<Core>())
{
    m_hardware = events.addHardwareObserver([weak = std::weak_ptr<Core>(d)](const Event& event) {
        MainQueue::async([weak, event] {
            if (const auto core = weak.lock()) core->observers.notify(event);
        });
    });
}

SimRawInput::~SimRawInput() = default;

Subscription SimRawInput::addObserver(Observer observer) { return d->observers.add(std::move(observer)); }

std::unique_ptr<RawInput::Claim> SimRawInput::claim(std::vector<KeyCombination> keys, std::vector<std::int64_t> buttons)
{
    return std::make_unique<SimClaim>(d, std::move(keys), std::move(buttons), d->claims);
}

int SimRawInput::liveClaims() const { return d->claims.load(); }

void SimRawInput::setTakenByAnotherClient(std::vector<KeyCombination> keys) { d->takenByAnother = std::move(keys); }

bool SimRawInput::claimTakenByAnotherClient(const KeyCombination& key) const
{
    const KeyCombination asked{key.keyCode, key.flags & EventFlag::modifierKeys};
    return std::find(d->takenByAnother.begin(), d->takenByAnother.end(), asked) != d->takenByAnother.end();
}

void SimRawInput::setCommandKeyHeldByAnotherProgram(bool held) { d->commandHeldByAnother = held; }

bool SimRawInput::commandKeyHeldByAnotherProgram() const { return d->commandHeldByAnother; }
