#pragma once

#include "App/PermissionKind.h"
#include "App/TestRun.h"
#include "Base/Geometry.h"
#include "Base/ObserverList.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class AXUIElement;
class AppState;
class PermissionGuide;
struct RunningApplication;

// The guided permission test: walks the real permission guide against System Settings and checks
// its panel step by step. It changes no permission: the guide asks the test, through its override,
// whether a permission counts as granted. One run per process, main thread only; every wait polls
// on the host's scheduler, so the program keeps handling its own events meanwhile, and once the
// object is gone no step of it runs any more.
class GuideTest : public TestRun {
public:
    using Next = std::function<void()>;
    using Answer = std::function<void(bool)>;

    // `shotDir` is where the guide panel's pictures go; by default "Tovrane引导自测" in the
    // program's private temporary folder.
    GuideTest(std::function<void()> openSettings, AppState& state, std::optional<QString> shotDir = std::nullopt);
    ~GuideTest() override;
    GuideTest(const GuideTest&) = delete;
    GuideTest& operator=(const GuideTest&) = delete;

    static inline const QString switchName = QStringLiteral("--guide-test");
    // Whether the process's arguments ask for this test (an argument equal to the switch).
    static bool isRequested(const QStringList& arguments);
    static bool isRequested();

    // Runs the whole test, prints the summary and the line for tools, then calls `done` with the
    // number of failures.
    void run(std::function<void(int failures)> done) override;

    void check(const QString& name, bool ok, const QString& detail);
    void say(const QString& line);
    void finish();
    void snapshot(const QString& baseName);

    int passed() const { return m_passed; }
    int failed() const { return m_failed; }
    const QString& shotDir() const { return m_shotDir; }
    const std::set<PermissionKind>& missing() const { return m_missing; }

    // "(x, y, w×h)", each number with its fraction dropped.
    static QString describe(const Rect& rect);
    // The accepted titles of System Settings' window for each kind.
    static const std::map<PermissionKind, std::vector<QString>>& paneTitles();
    // The first running System Settings.
    static std::optional<RunningApplication> systemSettings();
    // System Settings' focused window.
    static std::optional<AXUIElement> settingsAXWindow();
    static std::optional<QString> string(const AXUIElement& element, const QString& attribute);
    // The texts of the element's subtree ("AXValue", "AXTitle", "AXDescription"), depth first with
    // the last child first, without repeats, visiting at most 4,000 elements.
    static std::vector<QString> texts(const AXUIElement& root);
    static bool containsText(const AXUIElement& root, const QString& text);
    // The side of the System Settings window `settings` where the panel `panel` lies.
    static QString side(const Rect& settings, const Rect& panel);

private:
    void sleep(double secondsToWait, Next then);
    // Polls every 0.1 s until the condition holds or the limit passes; with `againAtLimit` a
    // condition still false at the limit is evaluated once more.
    void waitUntil(double limit, std::function<bool()> condition, bool againAtLimit, Answer then);
    void checkStep(PermissionKind kind, int step, int total, Next then);
    void listingNotes(PermissionKind kind, bool listed, const std::optional<AXUIElement>& window);
    // Steps 11 to 17 of the run, after the whole guide.
    void afterWholeGuide(bool openBefore);
    void end();
    bool panelShown() const;
    void installOverride();
    void clearOverride();

    std::function<void()> m_openSettings;
    PermissionGuide& m_guide;
    AppState& m_state;
    std::set<PermissionKind> m_missing;
    int m_passed = 0;
    int m_failed = 0;
    QString m_shotDir;
    std::vector<PermissionKind> m_plan;
    std::function<void(int)> m_done;
    // What the guide's override reaches the test through, without keeping it alive.
    std::shared_ptr<GuideTest*> m_anchor;
    bool m_overrideInstalled = false;
    Lifetime m_lifetime;  // last: no step runs once the test is gone
};
