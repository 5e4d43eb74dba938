// The simulated open and save dialogs, observed as a user and an accessibility client would:
// keys on the simulated keyboard or posted to a process, results read through accessibility.

#include "Platform/Accessibility.h"
#include "Platform/AppleEvents.h"
#include "Platform/ApplicationControl.h"
#include "Platform/Host.h"
#include "Platform/Linux/LinuxFacilities.h"
#include "Platform/Sim/SimAppleEvents.h"
#include "Platform/Sim/SimEventSystem.h"
#include "Platform/Sim/SimFileDialogApplication.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimPermissions.h"
#include "support/TempFolder.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

namespace DialogKeys {
constexpr std::uint16_t command = 55, shift = 56, g = 5, returnKey = 36, escape = 53;
}  // namespace DialogKeys

class SimFileDialog : public ::testing::Test {
protected:
    SimFileDialog()
    {
        QDir root(folder.path());
        for (const char* f : {"start", "Music", "Movies", "Mail", "Music Old"}) root.mkpath(QString::fromLatin1(f));
        app = sim->launch<SimFileDialogApplication>();
        sim->desktop().activate(app->pid());
    }
    QString path(const char* relative) const { return QDir::cleanPath(folder.file(QString::fromLatin1(relative))); }

    AXAnyValue read(const AXUIElement& element, const char* attribute)
    {
        AXAnyValue value;
        Host::current().accessibility().copyAttributeValue(element, QString::fromLatin1(attribute), value);
        return value;
    }
    AXUIElement element(const AXUIElement& of, const char* attribute)
    {
        const AXAnyValue v = read(of, attribute);
        return v.element() ? *v.element() : AXUIElement();
    }
    std::vector<AXUIElement> elements(const AXUIElement& of, const char* attribute)
    {
        std::vector<AXUIElement> out;
        const AXAnyValue v = read(of, attribute);
        if (v.array())
            for (const auto& m : *v.array())
                if (m.element()) out.push_back(*m.element());
        return out;
    }
    void goToKeys()
    {
        using namespace DialogKeys;
        sim->events().press(command);
        sim->events().press(shift);
        sim->events().press(g);
        sim->events().release(g);
        sim->events().release(shift);
        sim->events().release(command);
        ASSERT_TRUE(sim->events().settle());
    }
    void key(std::uint16_t code)
    {
        sim->events().press(code);
        sim->events().release(code);
        ASSERT_TRUE(sim->events().settle());
    }
    // The suggestion rows: the path each carries and whether it is selected.
    std::vector<std::pair<QString, bool>> rows(const AXUIElement& sheet)
    {
        std::vector<std::pair<QString, bool>> out;
        for (const AXUIElement& scroll : elements(sheet, "AXChildren")) {
            if (read(scroll, "AXRole") != AXAnyValue("AXScrollArea")) continue;
            const AXUIElement table = elements(scroll, "AXChildren").front();
            for (const AXUIElement& row : elements(table, "AXRows")) {
                const AXUIElement cell = elements(row, "AXChildren").front();
                out.emplace_back(*read(cell, "AXIdentifier").string(), read(row, "AXSelected") == AXAnyValue(true));
            }
        }
        return out;
    }

    TempFolder folder;
    SimHost::Scope sim;
    std::shared_ptr<SimFileDialogApplication> app;
};

TEST_F(SimFileDialog, PresentsItselfAsAWindowAListedSheetOrASheetChild)
{
    using P = SimFileDialogApplication::Presentation;
    const AXUIElement appElement(app->pid(), AXUIElement::applicationNode);
    app->showDialog(SimFileDialogApplication::Kind::save, P::window, path("start"));
    AXUIElement dialog = *app->dialog();
    EXPECT_EQ(element(appElement, "AXFocusedWindow"), dialog);
    EXPECT_EQ(read(dialog, "AXIdentifier"), AXAnyValue("save-panel"));
    EXPECT_EQ(read(element(appElement, "AXFocusedUIElement"), "AXIdentifier"), AXAnyValue("saveAsNameTextField"));

    app->showDialog(SimFileDialogApplication::Kind::open, P::sheet, path("start"));
    dialog = *app->dialog();
    EXPECT_EQ(element(appElement, "AXFocusedWindow"), app->documentWindow());
    EXPECT_EQ(elements(app->documentWindow(), "AXSheets"), std::vector<AXUIElement>{dialog});
    EXPECT_EQ(read(dialog, "AXRole"), AXAnyValue("AXSheet"));
    EXPECT_EQ(read(dialog, "AXIdentifier"), AXAnyValue("open-panel"));
    EXPECT_EQ(element(dialog, "AXParent"), app->documentWindow());

    app->showDialog(SimFileDialogApplication::Kind::open, P::childSheet, path("start"));
    dialog = *app->dialog();
    EXPECT_TRUE(elements(app->documentWindow(), "AXSheets").empty());
    const auto children = elements(app->documentWindow(), "AXChildren");
    EXPECT_NE(std::find(children.begin(), children.end(), dialog), children.end());
    EXPECT_EQ(app->shownFolder(), path("start"));
}

TEST_F(SimFileDialog, TheGoToSheetSuggestsFoldersAfterItsDelayAndReturnShowsTheSelectedOne)
{
    app->showDialog(SimFileDialogApplication::Kind::open, SimFileDialogApplication::Presentation::sheet, path("start"));
    const AXUIElement appElement(app->pid(), AXUIElement::applicationNode);
    goToKeys();
    const AXUIElement sheet = element(appElement, "AXFocusedWindow");
    EXPECT_EQ(read(sheet, "AXIdentifier"), AXAnyValue("GoToWindow"));
    EXPECT_EQ(element(sheet, "AXParent"), *app->dialog());
    const AXUIElement field = element(appElement, "AXFocusedUIElement");
    EXPECT_EQ(read(field, "AXIdentifier"), AXAnyValue("PathTextField"));
    EXPECT_EQ(element(field, "AXParent"), sheet);

    // A path written into the field: its suggestions after the delay, the exact folder first and selected.
    ASSERT_EQ(Host::current().accessibility().setAttributeValue(field, QStringLiteral("AXValue"), path("Mu")), AXError::success);
    EXPECT_TRUE(rows(sheet).empty());
    sim->clock().advance(0.2);
    EXPECT_EQ(rows(sheet), (std::vector<std::pair<QString, bool>>{{path("Music"), false}, {path("Music Old"), false}}));
    Host::current().accessibility().setAttributeValue(field, QStringLiteral("AXValue"), path("Music"));
    sim->clock().advance(0.2);
    EXPECT_EQ(rows(sheet), (std::vector<std::pair<QString, bool>>{{path("Music"), true}, {path("Music Old"), false}}));

    // Typing changes the suggestions too; Escape closes the sheet and nothing changes.
    key(31);  // "o"
    sim->clock().advance(0.2);
    EXPECT_TRUE(rows(sheet).empty());
    key(DialogKeys::escape);
    EXPECT_FALSE(app->goToSheet());
    EXPECT_EQ(app->shownFolder(), path("start"));
    EXPECT_EQ(element(appElement, "AXFocusedWindow"), app->documentWindow());

    // Return with the exact row selected shows that folder.
    goToKeys();
    Host::current().accessibility().setAttributeValue(element(appElement, "AXFocusedUIElement"), QStringLiteral("AXValue"),
                                                      path("Movies"));
    sim->clock().advance(0.2);
    key(DialogKeys::returnKey);
    EXPECT_EQ(app->shownFolder(), path("Movies"));
    EXPECT_FALSE(app->goToSheet());
}

TEST_F(SimFileDialog, ScriptedRowsAndAPanelServiceThatTakesTheKeys)
{
    SimFileDialogApplication::Behaviour behaviour;
    behaviour.leadingRows = 1;
    behaviour.maxRows = 2;
    app->setBehaviour(behaviour);
    app->showDialog(SimFileDialogApplication::Kind::open, SimFileDialogApplication::Presentation::window, path("start"), true);
    const auto service = app->panelServicePID();
    ASSERT_TRUE(service);
    // The keyboard reaches the application, whose own process does not drive the service's view.
    goToKeys();
    EXPECT_FALSE(app->goToSheet());
    // The splitter belongs to the service.
    int splitterPID = 0;
    for (const AXUIElement& child : elements(*app->dialog(), "AXChildren"))
        if (read(child, "AXRole") == AXAnyValue("AXSplitGroup"))
            for (const AXUIElement& member : elements(child, "AXChildren"))
                if (read(member, "AXRole") == AXAnyValue("AXSplitter")) Host::current().accessibility().pid(member, splitterPID);
    EXPECT_EQ(splitterPID, *service);

    // Keys posted to the service's process open the sheet.
    EventSystem& events = Host::current().eventSystem();
    for (bool down : {true, false}) {
        auto e = events.createKeyboardEvent(nullptr, DialogKeys::g, down);
        e->setFlags(EventFlag::command | EventFlag::shift);
        events.postToPid(*service, *e);
    }
    ASSERT_TRUE(sim->events().settle());
    ASSERT_TRUE(app->goToSheet());
    Host::current().accessibility().setAttributeValue(*app->pathField(), QStringLiteral("AXValue"), path("M"));
    sim->clock().advance(0.2);
    EXPECT_EQ(rows(*app->goToSheet()), (std::vector<std::pair<QString, bool>>{{path("Mail"), false}, {path("Movies"), false}}));
    Host::current().accessibility().setAttributeValue(*app->pathField(), QStringLiteral("AXValue"), path("Music"));
    sim->clock().advance(0.2);
    EXPECT_EQ(rows(*app->goToSheet()),
              (std::vector<std::pair<QString, bool>>{{path("Music Old"), false}, {path("Music"), true}}));

    // Closing the dialog ends the service.
    app->closeDialog();
    EXPECT_FALSE(sim->desktop().application(*service));
}

TEST(AppleEvents, AutomationFollowsTheUsersChoiceAndAsksOnlyWhenAllowed)
{
    SimHost::Scope sim;
    SimAppleEvents& events = sim->simAppleEvents();
    SimPermissions& permissions = sim->simPermissions();
    const auto target = sim->desktop().launch(QStringLiteral("com.example.Target"), QStringLiteral("Target"));
    const QString id = QStringLiteral("com.example.Target");
    const FourCharCode core = fourCharCode("core"), getd = fourCharCode("getd");
    using A = SimPermissions::Automation;
    struct Case {
        A choice;
        A answer;  // what the user answers when asked
        bool ask;
        int status;
        int prompts;
    };
    const Case cases[] = {
        {A::undetermined, A::allowed, false, -1744, 0},
        {A::undetermined, A::allowed, true, 0, 1},
        {A::undetermined, A::refused, true, -1743, 1},
        {A::undetermined, A::undetermined, true, -1744, 1},  // the question dismissed
        {A::refused, A::allowed, true, -1743, 0},
        {A::allowed, A::refused, false, 0, 0},
    };
    for (const Case& c : cases) {
        permissions.setAutomation(id, c.choice);
        permissions.setAutomationAnswer(c.answer);
        const int before = permissions.state().automationPrompts[id];
        EXPECT_EQ(events.determinePermissionToAutomateTarget(id, core, getd, c.ask), c.status);
        EXPECT_EQ(permissions.state().automationPrompts[id] - before, c.prompts);
    }
    EXPECT_EQ(events.determinePermissionToAutomateTarget(QStringLiteral("com.example.Absent"), core, getd, true), -600);

    // Sending: an application without a handler answers that it does not handle the event; one
    // that does answers through its handler, or not at all (the sender waits out its time-out).
    permissions.setAutomation(id, A::allowed);
    AppleEvent event;
    event.eventClass = core;
    event.eventID = getd;
    event.targetBundleID = id;
    EXPECT_EQ(events.send(event, AppleEvents::waitReply, seconds(1)).status, -1708);
    events.setHandler(target.pid, [](const AppleEvent&) {
        return SimAppleEvents::Answer{true, 0, {{AEKeyword::directObject, AEDescriptor::text(QStringLiteral("hi"))}}};
    });
    const AppleEventReply reply = events.send(event, AppleEvents::waitReply | AppleEvents::neverInteract, seconds(1));
    EXPECT_EQ(reply.status, 0);
    ASSERT_TRUE(reply.parameter(AEKeyword::directObject));
    EXPECT_EQ(reply.parameter(AEKeyword::directObject)->textValue(), QStringLiteral("hi"));
    events.setHandler(target.pid, [](const AppleEvent&) { return SimAppleEvents::Answer{false, 0, {}}; });
    const Duration before = sim->clock().uptime();
    EXPECT_EQ(events.send(event, AppleEvents::waitReply, seconds(1)).status, -1712);
    EXPECT_EQ(sim->clock().uptime() - before, seconds(1));
    EXPECT_EQ(events.received(target.pid).size(), 3u);
    // Refused: nothing reaches the application.
    permissions.setAutomation(id, A::refused);
    EXPECT_EQ(events.send(event, AppleEvents::waitReply, seconds(1)).status, -1743);
    EXPECT_EQ(events.received(target.pid).size(), 3u);
}

TEST(AppleEvents, AnObjectSpecifierIsARecordCoercedToObj)
{
    const AEDescriptor record = AEDescriptor::record(
        {{AEKeyword::want, AEDescriptor::typeCode(fourCharCode("cwin"))}, {AEKeyword::seld, AEDescriptor::integer(7)}});
    const auto specifier = record.coerced(AEType::objectSpecifier);
    ASSERT_TRUE(specifier);
    EXPECT_EQ(specifier->type(), fourCharCode("obj "));
    EXPECT_EQ(specifier->member(AEKeyword::seld)->integerValue(), 7);
    EXPECT_EQ(specifier->member(AEKeyword::want)->code(), fourCharCode("cwin"));
    EXPECT_FALSE(AEDescriptor::integer(7).coerced(AEType::objectSpecifier));
    EXPECT_EQ(fourCharCodeText(fourCharCode("ID  ")), QStringLiteral("ID  "));
}

TEST(AppleEvents, OnLinuxNoTargetIsEverRunning)
{
    const auto linux = makeLinuxAppleEvents();
    EXPECT_EQ(linux->determinePermissionToAutomateTarget(QStringLiteral("com.apple.finder"), fourCharCode("core"),
                                                         fourCharCode("getd"), true),
              -600);
    AppleEvent event;
    event.targetBundleID = QStringLiteral("com.apple.finder");
    EXPECT_EQ(linux->send(event, AppleEvents::waitReply, seconds(1)).status, -600);
}

}  // namespace
