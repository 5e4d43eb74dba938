#pragma once

#include "Base/Locked.h"
#include "Platform/Permissions.h"

#include <map>

// The one permission state of the simulated world: Accessibility, Input Monitoring, Screen
// Recording, Full Disk Access and the pasteboard's access behaviour. The facility answers from it,
// and the rest of the world consults it: tap creation follows Accessibility (a listen-only tap
// for key events Input Monitoring too), opening HID managers follows Input Monitoring, and every
// accessibility request answers apiDisabled while Accessibility is denied. Everything starts
// granted, on a system that guards nothing beyond what it knows (macOS 14.0, default pasteboard
// behaviour). Safe to use from any thread.
class SimPermissions : public SystemPermissions {
public:
    // The user's choice about the program automating one application (Apple Events).
    enum class Automation { undetermined, allowed, refused };

    struct State {
        bool accessibility = true;
        bool inputMonitoring = true;
        bool screenRecording = true;
        bool fullDiskAccess = true;
        // Whether the system offers its access preflight, and an answer scripted in place of the
        // one the grants above give (0 granted, anything else not).
        bool preflightOffered = true;
        std::optional<int> preflightAnswer;
        QString homeDirectory;
        int pasteboardAccessBehavior = pasteboardDefault;
        OperatingSystemVersion operatingSystemVersion{14, 0, 0};
        // False for a system that guards nothing, so that no grant can change (Linux).
        bool userCanChange = true;
        // What the program asked for: Accessibility prompts shown, listen requests, preflight
        // calls and the service of the last one.
        int accessibilityPrompts = 0;
        int listenEventRequests = 0;
        int preflightCalls = 0;
        QString lastPreflightService;
        // Automation by target bundle identifier (absent: undetermined), what the user answers
        // when the system asks (undetermined: the user dismisses the question), and how often it
        // asked for each target.
        std::map<QString, Automation> automation;
        Automation automationAnswer = Automation::allowed;
        std::map<QString, int> automationPrompts;
    };

    bool isProcessTrusted(bool prompt = false) override;
    bool preflightListenEventAccess() const override;
    bool requestListenEventAccess() override;
    std::optional<int> accessPreflight(const QString& service) const override;
    QString homeDirectory() const override;
    int pasteboardAccessBehavior() const override;
    OperatingSystemVersion operatingSystemVersion() const override;
    bool userCanChange() const override { return state().userCanChange; }

    State state() const { return m_state.read(); }
    bool accessibility() const { return state().accessibility; }
    bool inputMonitoring() const { return state().inputMonitoring; }

    void setAccessibility(bool v)
    {
        change([&](State& s) { s.accessibility = v; });
    }
    void setInputMonitoring(bool v)
    {
        change([&](State& s) { s.inputMonitoring = v; });
    }
    void setScreenRecording(bool v)
    {
        change([&](State& s) { s.screenRecording = v; });
    }
    void setFullDiskAccess(bool v)
    {
        change([&](State& s) { s.fullDiskAccess = v; });
    }
    // A raw preflight answer, or absent for a system without the preflight.
    void setAccessPreflight(std::optional<int> v)
    {
        change([&](State& s) {
            s.preflightOffered = v.has_value();
            s.preflightAnswer = v;
        });
    }
    void setHomeDirectory(const QString& v)
    {
        change([&](State& s) { s.homeDirectory = v; });
    }
    void setPasteboardAccessBehavior(int v)
    {
        change([&](State& s) { s.pasteboardAccessBehavior = v; });
    }
    void setOperatingSystemVersion(OperatingSystemVersion v)
    {
        change([&](State& s) { s.operatingSystemVersion = v; });
    }
    void setUserCanChange(bool v)
    {
        change([&](State& s) { s.userCanChange = v; });
    }
    void setAutomation(const QString& target, Automation v)
    {
        change([&](State& s) { s.automation[target] = v; });
    }
    void setAutomationAnswer(Automation v)
    {
        change([&](State& s) { s.automationAnswer = v; });
    }
    // The choice for automating `target`; while undetermined and `ask`, the system asks the user,
    // whose scripted answer becomes the choice.
    Automation automation(const QString& target, bool ask);

private:
    template <typename F>
    void change(F&& body)
    {
        m_state.withLock(std::forward<F>(body));
    }

    mutable Locked<State> m_state;
};
