#include "Capture/CaptureAXProbe.h"

#include "Base/SerialQueue.h"
#include "Capture/CaptureHitChain.h"
#include "Platform/Accessibility.h"
#include "Platform/CurrentScheduler.h"
#include "Platform/Permissions.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double probeDeadline = 0.15;
constexpr std::int64_t quickLimitMs = 151;

std::optional<QString> axString(Accessibility& ax, const AXUIElement& element, const QString& attribute)
{
    AXAnyValue value;
    if (ax.copyAttributeValue(element, attribute, value) != AXError::success) return std::nullopt;
    if (const QString* s = value.string()) return *s;
    return std::nullopt;
}

std::vector<AXUIElement> axChildren(Accessibility& ax, const AXUIElement& element, const QString& attribute)
{
    AXAnyValue value;
    std::vector<AXUIElement> out;
    if (ax.copyAttributeValue(element, attribute, value) != AXError::success) return out;
    if (const AXAnyValue::Array* array = value.array())
        for (const AXAnyValue& member : *array)
            if (const AXUIElement* e = member.element()) out.push_back(*e);
    return out;
}

}  // namespace

const std::set<QString>& CaptureAXProbe::clippingRoles()
{
    static const std::set<QString> roles{
        QStringLiteral("AXWindow"), QStringLiteral("AXScrollArea"), QStringLiteral("AXSplitGroup"), QStringLiteral("AXWebArea"),
        QStringLiteral("AXList"),   QStringLiteral("AXTable"),      QStringLiteral("AXOutline"),    QStringLiteral("AXBrowser"),
        QStringLiteral("AXSheet"),  QStringLiteral("AXDrawer")};
    return roles;
}

std::shared_ptr<CaptureAXProbe> CaptureAXProbe::make(Deliver deliver)
{
    return make(std::move(deliver), Accessibility::current(), currentScheduler(), SystemPermissions::current());
}

std::shared_ptr<CaptureAXProbe> CaptureAXProbe::make(Deliver deliver, Accessibility& accessibility, Scheduler& scheduler,
                                                     SystemPermissions& permissions)
{
    return std::shared_ptr<CaptureAXProbe>(new CaptureAXProbe(std::move(deliver), accessibility, scheduler, permissions));
}

CaptureAXProbe::CaptureAXProbe(Deliver deliver, Accessibility& accessibility, Scheduler& scheduler,
                               SystemPermissions& permissions)
    : m_deliver(std::move(deliver)), m_accessibility(accessibility), m_scheduler(scheduler), m_permissions(permissions),
      m_queue(std::make_unique<SerialQueue>(QStringLiteral("Tovrane.CaptureAXProbe"), QualityOfService::userInitiated, scheduler))
{
}

CaptureAXProbe::~CaptureAXProbe()
{
    stop();
    // The queue finishes what it holds (closures that find the probe gone), and a probe under way
    // (at most its deadline), then ends: once its owner has let it go, the probe calls neither the
    // accessibility, the scheduler nor the permissions it was given. Its closures hold no strong
    // reference, so that this always runs on the owner's thread and waits here.
    m_queue.reset();
}

double CaptureAXProbe::uptimeSeconds() const { return toSeconds(m_scheduler.uptime()); }

double CaptureAXProbe::timeoutWithin(double nominal, Duration deadline) const
{
    // The walk and the window look-up start late in a probe: their calls never wait past the
    // deadline, so that a hung application costs at most the deadline.
    return std::clamp(toSeconds(deadline - m_scheduler.uptime()), 0.001, nominal);
}

CaptureAXProbeGate CaptureAXProbe::gateSnapshot() const { return m_gateView.read(); }

void CaptureAXProbe::ask(const Request& request)
{
    const bool dispatch = m_state.withLock([&](SharedState& s) {
        if (s.stopped) return false;
        s.pending = request;
        if (s.running) {
            if (!s.delayedWindowID || *s.delayedWindowID == request.target.windowID) return false;
            // The waiting retry is for another window: it is dropped, this request runs now.
            s.delayedWindowID.reset();
            ++s.delayedGeneration;
            return true;
        }
        s.running = true;
        return true;
    });
    if (!dispatch) return;
    // The queue's closures run before the destructor's wait for the queue ends, so `this` is alive
    // in them; a probe that is going (no owner left) does nothing more.
    std::weak_ptr<CaptureAXProbe> weak = weak_from_this();
    m_queue->async([this, weak] {
        if (!weak.expired()) drain();
    });
}

void CaptureAXProbe::stop()
{
    m_state.withLock([](SharedState& s) {
        s.stopped = true;
        s.pending.reset();
        s.delayedWindowID.reset();
        ++s.delayedGeneration;
    });
}

void CaptureAXProbe::drain()
{
    std::weak_ptr<CaptureAXProbe> weak = weak_from_this();
    for (;;) {
        std::optional<Request> request = m_state.withLock([](SharedState& s) {
            std::optional<Request> taken;
            if (s.stopped) {
                s.running = false;
                s.pending.reset();
            } else {
                taken = std::move(s.pending);
                s.pending.reset();
                if (!taken) s.running = false;
            }
            s.delayedWindowID.reset();
            return taken;
        });
        if (!request) break;

        const std::uint32_t window = request->target.windowID;
        const auto known = m_gate.states.find(window);
        const double wait = (known == m_gate.states.end() ? 0.0 : known->second.retryAfter) - uptimeSeconds();
        if (wait > 0) {
            enum class Next { loop, paused };
            std::uint64_t generation = 0;
            const Next next = m_state.withLock([&](SharedState& s) {
                if (s.stopped) {
                    s.running = false;
                    s.pending.reset();
                    return Next::loop;
                }
                if (!s.pending) s.pending = *request;
                if (s.pending->target.windowID == window) {
                    s.delayedWindowID = window;
                    generation = ++s.delayedGeneration;
                    // Under the lock, so that stop() (and the destructor's end of the queue) comes
                    // after it.
                    m_queue->after(seconds(wait), [this, weak, generation] {
                        if (weak.expired()) return;
                        const bool resume = m_state.withLock([generation](SharedState& st) {
                            if (st.stopped || st.delayedGeneration != generation) return false;
                            st.delayedWindowID.reset();
                            return true;
                        });
                        if (resume) drain();
                    });
                    return Next::paused;
                }
                return Next::loop;  // a newer request for another window goes first; this one is dropped
            });
            if (next == Next::loop) continue;
            return;  // running stays set: the retry (or a newer request's drain) continues
        }

        Answer answer = performProbe(*request);
        const bool quick = answer.ok && answer.elapsedMs < quickLimitMs;
        const double now = uptimeSeconds();
        if (quick && !answer.localControls.empty()) {
            m_gate.states.erase(window);
        } else if (quick) {
            CaptureAXProbeGate::State& st = m_gate.states[window];
            st.emptyCount += 1;
            if (st.emptyCount > 5) {
                st.emptyCount = 6;
                st.retryAfter = now + 0.12;
            }
        } else {
            m_gate.states[window].retryAfter = now + 0.4;
        }
        m_gateView.write(m_gate);

        const bool deliver = m_state.withLock([&](SharedState& s) {
            if (s.stopped) return false;
            if (!quick && request->mayRetry && !s.pending) {
                Request again = *request;
                again.mayRetry = false;
                s.pending = again;
            }
            return true;
        });
        if (!deliver) break;
        MainQueue::async([weak, answer = std::move(answer)] {
            auto self = weak.lock();
            if (!self) return;
            if (self->m_state.withLock([](const SharedState& s) { return s.stopped; })) return;
            if (self->m_deliver) self->m_deliver(answer);
        });
    }
    m_windowCache.clear();
}

std::optional<Rect> CaptureAXProbe::elementRect(const AXUIElement& element)
{
    AXAnyValue frame;
    if (m_accessibility.copyAttributeValue(element, QStringLiteral("AXFrame"), frame) == AXError::success) {
        Rect r;
        if (const AXValue* v = frame.value();
            v && v->type() == AXValueType::cgRect && v->get(r) && !r.isNull() && r.width() > 0 && r.height() > 0)
            return r;
    }
    AXAnyValue position, size;
    if (m_accessibility.copyAttributeValue(element, QStringLiteral("AXPosition"), position) != AXError::success)
        return std::nullopt;
    if (m_accessibility.copyAttributeValue(element, QStringLiteral("AXSize"), size) != AXError::success) return std::nullopt;
    Point p;
    Size s;
    const AXValue* pv = position.value();
    const AXValue* sv = size.value();
    if (!pv || !sv || pv->type() != AXValueType::cgPoint || sv->type() != AXValueType::cgSize || !pv->get(p) || !sv->get(s)
        || !(s.width > 0) || !(s.height > 0))
        return std::nullopt;
    return Rect(p.x, p.y, s.width, s.height);
}

CaptureAXProbe::Answer CaptureAXProbe::performProbe(const Request& request)
{
    Answer answer;
    answer.displayID = request.displayID;
    answer.windowID = request.target.windowID;
    answer.cell = request.cell;
    const Duration start = m_scheduler.uptime();
    if (!m_permissions.isProcessTrusted(false)) return answer;
    const Duration deadline = start + seconds(probeDeadline);

    std::optional<std::vector<Rect>> rects = probeViaHitTest(request, deadline);
    if (rects) {
        answer.ok = true;
    } else if (deadline - m_scheduler.uptime() > seconds(0.025)) {
        rects = probeViaTopDownWalk(request, deadline);
        answer.ok = rects.has_value();
    }
    answer.elapsedMs = std::llround(toSeconds(m_scheduler.uptime() - start) * 1000.0);

    const Rect s = request.screenAXFrame;
    std::vector<Rect> local;
    if (rects)
        for (const Rect& r : *rects) {
            const Rect i = r.intersection(s);
            if (i.isNull() || i.isEmpty()) continue;
            local.push_back(Rect(i.minX() - s.minX(), s.maxY() - i.maxY(), i.width(), i.height()));
        }
    answer.localControls = CaptureHitChain::sanitizeControls(local, request.target.localRect);
    return answer;
}

std::optional<std::vector<Rect>> CaptureAXProbe::probeViaHitTest(const Request& request, Duration deadline)
{
    const CaptureWindowTarget& target = request.target;
    const AXUIElement app = m_accessibility.application(target.ownerPID);
    if (!app) return std::nullopt;
    const double left = toSeconds(deadline - m_scheduler.uptime());
    app.setMessagingTimeout(std::clamp(left, 0.03, 0.12));
    AXUIElement hit;
    if (m_accessibility.elementAtPosition(app, float(request.axPoint.x), float(request.axPoint.y), hit) != AXError::success
        || !hit)
        return std::nullopt;

    std::vector<Recorded> recorded;
    std::optional<std::uint32_t> windowSeen;
    AXUIElement element = hit;
    for (int examined = 0; examined < 32 && m_scheduler.uptime() < deadline; ++examined) {
        element.setMessagingTimeout(0.05);
        std::uint32_t number = 0;
        if (m_accessibility.windowNumber(element, number) == AXError::success && number != 0) windowSeen = number;
        const QString role = axString(m_accessibility, element, QStringLiteral("AXRole")).value_or(QString());
        if (const auto r = elementRect(element)) recorded.push_back({*r, role});
        if (role == QLatin1String("AXWindow") || role == QLatin1String("AXApplication")
            || (target.isDock && role == QLatin1String("AXList")))
            break;
        AXAnyValue parent;
        if (m_accessibility.copyAttributeValue(element, QStringLiteral("AXParent"), parent) != AXError::success
            || !parent.element() || !*parent.element())
            break;
        element = *parent.element();
    }
    if (!target.isDock && windowSeen && *windowSeen != target.windowID) return std::nullopt;
    if (recorded.empty()) return std::nullopt;

    Rect clip = target.axFrame;
    std::vector<Rect> result;
    for (auto it = recorded.rbegin(); it != recorded.rend(); ++it) {
        const Rect i = it->rect.intersection(clip);
        if (i.isNull() || i.isEmpty()) continue;
        const bool holdsPoint = i.contains(request.axPoint);
        if (holdsPoint && clippingRoles().count(it->role)) clip = i;
        if (holdsPoint) result.push_back(i);
    }
    return result;
}

std::optional<std::vector<Rect>> CaptureAXProbe::probeViaTopDownWalk(const Request& request, Duration deadline)
{
    if (request.target.isDock) return std::nullopt;
    const std::optional<AXUIElement> window = cachedWindowElement(request.target, deadline);
    if (!window) return std::nullopt;

    int budget = 400;
    std::vector<Rect> current, best;
    const auto measure = [](const std::vector<Rect>& path) {
        std::optional<double> smallest;
        for (const Rect& r : path)
            if (r.width() >= 8 && r.height() >= 8) {
                const double area = r.width() * r.height();
                if (!smallest || area < *smallest) smallest = area;
            }
        return smallest;
    };
    const auto consider = [&] {
        if (best.empty()) {
            best = current;
            return;
        }
        const auto c = measure(current), b = measure(best);
        const bool smaller = c && (!b || *c < *b);
        const bool equal = (!c && !b) || (c && b && *c == *b);
        if (smaller || (equal && current.size() > best.size())) best = current;
    };
    std::function<void(const AXUIElement&, const Rect&, int)> dive = [&](const AXUIElement& element, const Rect& clip,
                                                                         int depth) {
        if (depth > 31 || budget <= 0 || m_scheduler.uptime() >= deadline) return;
        element.setMessagingTimeout(timeoutWithin(0.06, deadline));
        const std::vector<AXUIElement> children = axChildren(m_accessibility, element, QStringLiteral("AXChildren"));
        std::vector<std::pair<AXUIElement, Rect>> hits;
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            if (budget <= 0 || m_scheduler.uptime() >= deadline) break;
            --budget;
            it->setMessagingTimeout(timeoutWithin(0.04, deadline));
            const auto r = elementRect(*it);
            if (!r) continue;
            const Rect i = r->intersection(clip);
            if (i.isNull() || i.isEmpty() || !i.contains(request.axPoint)) continue;
            hits.emplace_back(*it, i);
        }
        for (const auto& [child, i] : hits) {
            current.push_back(i);
            consider();
            dive(child, i, depth + 1);
            current.pop_back();
        }
    };
    dive(*window, request.target.axFrame, 0);
    return best;
}

std::optional<AXUIElement> CaptureAXProbe::cachedWindowElement(const CaptureWindowTarget& target, Duration deadline)
{
    if (const auto it = m_windowCache.find(target.windowID); it != m_windowCache.end()) return it->second;
    if (m_scheduler.uptime() >= deadline) return std::nullopt;
    const AXUIElement app = m_accessibility.application(target.ownerPID);
    if (!app) return std::nullopt;
    app.setMessagingTimeout(timeoutWithin(0.08, deadline));
    for (const AXUIElement& window : axChildren(m_accessibility, app, QStringLiteral("AXWindows"))) {
        if (m_scheduler.uptime() >= deadline) return std::nullopt;
        std::uint32_t number = 0;
        if (m_accessibility.windowNumber(window, number) == AXError::success && number == target.windowID) {
            m_windowCache[target.windowID] = window;
            return window;
        }
    }
    return std::nullopt;
}
