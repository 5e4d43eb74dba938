#include "Platform/ApplicationControl.h"
#include "Platform/Sim/SimAccessibility.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimHost.h"
#include "Shared/Window/FocusInspector.h"

#include <gtest/gtest.h>

// Named, not anonymous: the test classes that derive from the fixture live outside it.
namespace FocusInspectorTestsFixtures {

const QString kValue = QStringLiteral("AXValue");
const QString kRange = QStringLiteral("AXSelectedTextRange");

class FocusInspectorTest : public ::testing::Test {
protected:
    FocusInspectorTest()
    {
        app = sim->desktop().launch(QStringLiteral("com.example.Browser"), QStringLiteral("Browser")).pid;
        window = ax().addWindow(app, {0, 25, 1200, 800}, QStringLiteral("Page"));
        sim->desktop().activate(app);
    }
    SimAccessibility& ax() { return sim->simAccessibility(); }

    // The kind the keyboard engine would see: unknown when nothing has the focus.
    FocusKind focusedKind()
    {
        const auto element = FocusInspector().focusedElement();
        return element ? FocusInspector::focusKind(*element) : FocusKind::unknown;
    }
    AXUIElement focusOn(const QString& role, std::set<QString> settable = {})
    {
        const AXUIElement element = ax().addElement(window, role);
        for (const QString& attribute : {kValue, kRange}) ax().setSettable(element, attribute, settable.count(attribute) > 0);
        ax().focus(element);
        return element;
    }
    bool askedSettable()
    {
        for (const auto& r : ax().requests(app))
            if (r.kind == SimAccessibility::Request::Kind::settable) return true;
        return false;
    }

    SimHost::Scope sim;
    int app = 0;
    AXUIElement window;
};

}  // namespace FocusInspectorTestsFixtures

using namespace FocusInspectorTestsFixtures;

TEST_F(FocusInspectorTest, SortsTheFocusedElement)
{
    struct Case {
        const char* role;
        std::set<QString> settable;
        FocusKind expected;
    };
    const Case cases[] = {
        {"AXTextField", {kValue, kRange}, FocusKind::text},
        {"AXSearchField", {}, FocusKind::text},
        {"AXComboBox", {}, FocusKind::text},
        {"AXTable", {kValue, kRange}, FocusKind::browsing},
        {"AXOutline", {}, FocusKind::browsing},
        {"AXWebArea", {kValue, kRange}, FocusKind::text},
        {"AXWebArea", {kRange}, FocusKind::browsing},
        {"AXWebArea", {}, FocusKind::browsing},
        {"AXGroup", {kValue, kRange}, FocusKind::text},
        {"AXScrollArea", {}, FocusKind::browsing},
        {"AXButton", {}, FocusKind::other},
        {"AXButton", {kValue, kRange}, FocusKind::text},
        {"AXSearchFieldish", {}, FocusKind::other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.role) + " with " + std::to_string(c.settable.size()) + " settable");
        focusOn(QString::fromUtf8(c.role), c.settable);
        EXPECT_EQ(focusedKind(), c.expected);
    }
}

TEST_F(FocusInspectorTest, ATextRoleNeedsNoSettabilityTest)
{
    focusOn(QStringLiteral("AXSearchField"));
    ax().clearRequests(app);
    EXPECT_EQ(focusedKind(), FocusKind::text);
    EXPECT_FALSE(askedSettable());
}

TEST_F(FocusInspectorTest, AnUnreadableRoleIsUnknown)
{
    const AXUIElement element = focusOn(QStringLiteral("AXGroup"));
    ax().removeAttribute(element, QStringLiteral("AXRole"));
    EXPECT_EQ(focusedKind(), FocusKind::unknown);
    ax().setAttribute(element, QStringLiteral("AXRole"), 3);
    EXPECT_EQ(focusedKind(), FocusKind::unknown);
}

TEST_F(FocusInspectorTest, NothingFocusedGivesNoElement)
{
    EXPECT_EQ(FocusInspector().focusedElement(), std::nullopt);
    EXPECT_EQ(focusedKind(), FocusKind::unknown);

    // A focused "element" that is not one.
    ax().setAttribute(ax().application(app), QStringLiteral("AXFocusedUIElement"), QStringLiteral("field"));
    EXPECT_EQ(FocusInspector().focusedElement(), std::nullopt);
}

TEST_F(FocusInspectorTest, AnApplicationThatDoesNotAnswerCostsTheShortTimeOuts)
{
    focusOn(QStringLiteral("AXTextField"), {kValue, kRange});
    ax().setResponseDelay(app, SimAccessibility::never);
    const Duration start = sim->clock().uptime();
    EXPECT_EQ(FocusInspector().focusedElement(), std::nullopt);
    EXPECT_EQ(focusedKind(), FocusKind::unknown);
    EXPECT_NEAR(toSeconds(sim->clock().uptime() - start), 2 * FocusInspector::systemWideTimeout, 1e-9);

    // Answering within the system-wide time-out but not within the focused element's: the element
    // comes back and its role cannot be read.
    ax().setResponseDelay(app, std::chrono::milliseconds(90));
    const auto element = FocusInspector().focusedElement();
    ASSERT_TRUE(element);
    EXPECT_EQ(element->messagingTimeout(), FocusInspector::focusedElementTimeout);
    const Duration before = sim->clock().uptime();
    EXPECT_EQ(FocusInspector::focusKind(*element), FocusKind::unknown);
    EXPECT_NEAR(toSeconds(sim->clock().uptime() - before), FocusInspector::focusedElementTimeout, 1e-9);
}

TEST_F(FocusInspectorTest, ReadsTexts)
{
    const AXUIElement field = ax().addTextField(window, {10, 40, 200, 24}, QStringLiteral("hello"));
    EXPECT_EQ(FocusInspector::string(field, kValue), QStringLiteral("hello"));
    EXPECT_EQ(FocusInspector::string(field, kRange), std::nullopt);
    EXPECT_TRUE(FocusInspector::isEditable(field));
    ax().refuseWrites(field, kValue);  // claims to be settable still
    EXPECT_TRUE(FocusInspector::isEditable(field));
    ax().setSettable(field, kValue, false);
    EXPECT_FALSE(FocusInspector::isEditable(field));
}
