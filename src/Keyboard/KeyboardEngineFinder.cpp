// Finder cut and paste of the keyboard engine. Finder has no cut for files: Ctrl+X copies with ⌘C
// and marks the pasteboard's change count at which that copy landed; Ctrl+V moves with ⌘⌥V while
// the pasteboard still holds it, and copies with ⌘V otherwise. Everything here runs on the main
// thread; a generation number makes the checks of a cut that was replaced do nothing.
#include "Keyboard/KeyboardEngine.h"

#include "Base/SerialQueue.h"
#include "Platform/CurrentScheduler.h"
#include "Platform/Pasteboard.h"
#include "Shared/Synthetic.h"

namespace FinderCutPaste {

// Checks of the pasteboard after a cut starts, each counted from the one before.
const std::vector<double> pollDelays{0.04, 0.08, 0.18, 0.3};
// A paste right after a cut waits for its copy in steps, for less than pasteWaitLimit after the cut.
constexpr double pasteWaitStep = 0.025;
constexpr double pasteWaitLimit = 0.15;

constexpr std::uint16_t keyC = 8, keyV = 9;
const KeyStroke copyStroke{keyC, EventFlag::command};
const KeyStroke pasteStroke{keyV, EventFlag::command};
const KeyStroke moveStroke{keyV, EventFlag::command | EventFlag::option};

double uptime() { return toSeconds(currentScheduler().uptime()); }
std::int64_t changeCount() { return Pasteboard::current().changeCount(); }
void post(const KeyStroke& stroke) { Synthetic::tap(stroke, EventTapLocation::session); }

}  // namespace FinderCutPaste

using namespace FinderCutPaste;

void KeyboardEngine::onMainAfter(double delay, std::function<void()> work)
{
    MainQueue::after(seconds(delay), m_lifetime.guard(std::move(work)), currentScheduler());
}

void KeyboardEngine::startFinderCutOnMain()
{
    cancelFinderCutOnMain();
    const std::uint64_t generation = m_finderCutGeneration;
    const std::int64_t before = changeCount();
    m_finderCutPending = FinderCutPending{generation, before, uptime()};
    post(copyStroke);
    pollFinderCutOnMain(generation, before, pollDelays);
}

void KeyboardEngine::cancelFinderCutOnMain()
{
    ++m_finderCutGeneration;
    if (m_finderCutPollWork) *m_finderCutPollWork = true;
    m_finderCutPollWork.reset();
    m_finderCutPending.reset();
    m_finderCutChangeCount.reset();
}

void KeyboardEngine::pollFinderCutOnMain(std::uint64_t generation, std::int64_t before, std::vector<double> remainingDelays)
{
    if (remainingDelays.empty()) {
        if (generation != m_finderCutGeneration) return;
        m_finderCutPending.reset();  // given up: a later paste copies
        m_finderCutPollWork.reset();
        return;
    }
    const double delay = remainingDelays.front();
    remainingDelays.erase(remainingDelays.begin());
    auto cancelled = std::make_shared<bool>(false);
    m_finderCutPollWork = cancelled;
    onMainAfter(delay, [this, cancelled, generation, before, remainingDelays] {
        if (*cancelled || generation != m_finderCutGeneration) return;
        const std::int64_t count = changeCount();
        if (count == before) {
            pollFinderCutOnMain(generation, before, remainingDelays);
            return;
        }
        m_finderCutChangeCount = count;  // the copy landed
        m_finderCutPending.reset();
        m_finderCutPollWork.reset();
    });
}

void KeyboardEngine::performFinderPasteOnMain(bool isRepeat, int waitRemaining)
{
    bool move = false;
    if (!isRepeat) {
        const std::int64_t count = changeCount();
        if (m_finderCutPending && count == m_finderCutPending->before && waitRemaining > 0
            && uptime() - m_finderCutPending->startedAt < pasteWaitLimit) {
            // The copy may still be on its way.
            const std::uint64_t generation = m_finderCutPending->generation;
            onMainAfter(pasteWaitStep, [this, generation, waitRemaining] {
                if (generation == m_finderCutGeneration)
                    performFinderPasteOnMain(false, waitRemaining - 1);
                else
                    post(pasteStroke);
            });
            return;
        }
        move = (m_finderCutChangeCount && *m_finderCutChangeCount == count)
               || (m_finderCutPending && count != m_finderCutPending->before);
    }
    cancelFinderCutOnMain();
    post(move ? moveStroke : pasteStroke);
}
