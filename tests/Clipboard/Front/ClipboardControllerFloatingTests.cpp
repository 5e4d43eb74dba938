#include "Clipboard/Controller/ClipboardController.h"
#include "Capture/ScreenPins.h"
#include "Clipboard/Panel/ClipboardPanel.h"
#include "Clipboard/Previews/ClipboardHoverCard.h"
#include "Clipboard/Previews/ClipboardHoverPreview.h"
#include "Clipboard/Previews/ClipboardImageLightbox.h"
#include "ControllerTestSupport.h"
#include "ImageCaptureSupport.h"
#include "Platform/HostServices.h"
#include "Platform/Sim/SimPointer.h"
#include "Platform/Sim/SimWindowServer.h"
#include "Platform/SystemSound.h"
#include "Platform/WindowLevel.h"

#include <QGuiApplication>
#include <QLabel>

// The controller's floating, lightbox and hover operations over a real panel.
class ClipboardControllerFloatingTest : public ControllerTest {
protected:
    void SetUp() override
    {
        addTexts({"一段文字"});
        sim->clock().advance(1);
        history->add(image_capture_support::imageCapture(image_fixtures::encode(image_fixtures::halves(48, 32), "png")), 200, 0,
                     false, now());
        makeController();
        showAtPointer();
    }
    ClipboardItem itemOfKind(ClipboardItem::Kind kind)
    {
        for (const ClipboardItem& item : controller->model().results())
            if (item.kind == kind) return item;
        ADD_FAILURE() << "no such item";
        return {};
    }
    void pointerOnPanel()
    {
        const QPoint centre = controller->panel().frameGeometry().center();
        sim->simPointer().moveTo({double(centre.x()), double(centre.y())});
    }

    int beeps() { return sim->services().service<SystemSound>()->beepCount(); }
};

TEST_F(ClipboardControllerFloatingTest, TheLightboxTogglesFollowsTheSelectionAndClosesWithThePanel)
{
    const ClipboardItem image = itemOfKind(ClipboardItem::Kind::image);
    const ClipboardItem text = itemOfKind(ClipboardItem::Kind::text);
    controller->openLightbox(image);
    ASSERT_TRUE(controller->lightbox().isVisible());
    EXPECT_EQ(controller->lightbox().view()->titleLabel()->text(), QStringLiteral("图片 48×32"));
    controller->openLightbox(image);  // the same image again: closed
    EXPECT_FALSE(controller->lightbox().isVisible());

    controller->openLightbox(image);
    controller->syncLightbox(text);
    EXPECT_FALSE(controller->lightbox().isVisible());

    controller->openLightbox(image);
    controller->hide();
    EXPECT_FALSE(controller->lightbox().isVisible());
    // Closed panel: nothing opens.
    controller->openLightbox(image);
    EXPECT_FALSE(controller->lightbox().isVisible());
}

TEST_F(ClipboardControllerFloatingTest, TheHoverCardIsOnlyForTheLastHoveredRow)
{
    pointerOnPanel();
    const ClipboardItem image = itemOfKind(ClipboardItem::Kind::image);
    const ClipboardItem text = itemOfKind(ClipboardItem::Kind::text);
    controller->model().setHoveredID(image.id);
    sim->clock().advance(0.2);
    controller->model().setHoveredID(text.id);
    sim->clock().advance(0.36);
    HoverPreviewPanel* card = controller->hoverPreview().panel();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->card()->payload().item.id, text.id);

    // A row whose hover moved on before the delay ended answers nothing: the card stays.
    controller->model().setHoveredID(image.id);
    controller->model().setHoveredID(std::nullopt);
    controller->hoverPreview().schedule(&controller->panel(), [] { return std::optional<ClipboardHoverPayload>(); });
    sim->clock().advance(0.36);
    EXPECT_EQ(controller->hoverPreview().panel(), card);

    // The preview pane opening cancels the card and a pending one.
    controller->model().setHoveredID(image.id);
    controller->model().setPreviewOpen(true);
    deliver();
    sim->clock().advance(0.36);
    EXPECT_EQ(controller->hoverPreview().panel(), nullptr);
}

TEST_F(ClipboardControllerFloatingTest, FloatingAMaskedTextBeepsAndAnImagePinsAndHidesThePanel)
{
    ClipboardItem masked = itemOfKind(ClipboardItem::Kind::text);
    masked.masked = true;
    controller->floatText(masked);
    EXPECT_EQ(beeps(), 1);
    EXPECT_TRUE(controller->panel().isVisible());

    const std::size_t before = ScreenPins::shared().windows().size();
    controller->floatImage(itemOfKind(ClipboardItem::Kind::image));
    EXPECT_EQ(ScreenPins::shared().windows().size(), before + 1);
    EXPECT_EQ(ScreenPins::shared().windows().back()->picture().pixels, QSize(48, 32));
    EXPECT_FALSE(controller->panel().isVisible());
    EXPECT_EQ(beeps(), 1);
    ScreenPins::shared().closeAll();
}

// A platform that activates the attached windows anyway: the focus goes back to the panel, never
// to another attached window, and the panel stays open.
TEST_F(ClipboardControllerFloatingTest, ThePanelKeepsTheKeyboardWhileItsWindowsComeAndGo)
{
    controller->panel().activateWindow();
    deliver();
    ASSERT_EQ(QGuiApplication::focusWindow(), controller->panel().windowHandle());
    const ClipboardItem image = itemOfKind(ClipboardItem::Kind::image);
    const ClipboardItem text = itemOfKind(ClipboardItem::Kind::text);
    static QStringList refusals;
    refusals.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
        if (message.contains(QStringLiteral("WindowDoesNotAcceptFocus"))) refusals.append(message);
    });
    // Quick changes, the events delivered only at the end.
    controller->openLightbox(image);
    controller->openLightbox(image);
    controller->openLightbox(image);
    controller->syncLightbox(text);
    controller->openLightbox(image);
    deliver();
    qInstallMessageHandler(previous);
    EXPECT_TRUE(controller->lightbox().isVisible());
    EXPECT_TRUE(controller->panel().isVisible());
    EXPECT_EQ(QGuiApplication::focusWindow(), controller->panel().windowHandle());
    EXPECT_EQ(refusals.join(QLatin1Char('\n')).toStdString(), "");
}

// While the note or group editor is open, hovering a row shows no card and ends the one shown (the
// inline text editor always comes with the preview pane, which does the same).
TEST_F(ClipboardControllerFloatingTest, NoHoverCardWhileAnEditorIsOpen)
{
    pointerOnPanel();
    ClipboardPanelModel& m = controller->model();
    const ClipboardItem image = itemOfKind(ClipboardItem::Kind::image);
    const ClipboardItem text = itemOfKind(ClipboardItem::Kind::text);
    struct Case {
        const char* name;
        std::function<void()> open;
        std::function<void()> close;
    };
    const Case cases[] = {
        {"note", [&] { m.beginNote(text); }, [&] { m.cancelNote(); }},
        {"group", [&] { m.beginFindGroup(); }, [&] { m.cancelGroupEditor(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m.setPreviewOpen(false);
        m.setHoveredID(image.id);
        sim->clock().advance(0.36);
        ASSERT_NE(controller->hoverPreview().panel(), nullptr);
        c.open();
        m.setHoveredID(text.id);
        sim->clock().advance(0.36);
        EXPECT_EQ(controller->hoverPreview().panel(), nullptr);
        c.close();
        m.setHoveredID(std::nullopt);
    }
}

// The window server lists the hover card at the panel's level and the lightbox one above it.
TEST_F(ClipboardControllerFloatingTest, TheWindowServerListsTheCardAtThePanelsLevelAndTheLightboxAbove)
{
    pointerOnPanel();
    const ClipboardItem image = itemOfKind(ClipboardItem::Kind::image);
    controller->model().setHoveredID(itemOfKind(ClipboardItem::Kind::text).id);
    sim->clock().advance(0.36);
    controller->openLightbox(image);
    deliver();
    ASSERT_NE(controller->hoverPreview().panel(), nullptr);
    ASSERT_TRUE(controller->lightbox().isVisible());
    auto layerOf = [&](QWidget* widget) -> std::optional<int> {
        const auto number = sim->simWindows().windowNumber(*widget->windowHandle());
        if (!number) return std::nullopt;
        for (const WindowServer::WindowInfo& info : sim->simWindows().onScreenWindows())
            if (info.number == std::uint32_t(*number)) return info.layer;
        return std::nullopt;
    };
    const std::optional<int> panel = layerOf(&controller->panel());
    ASSERT_TRUE(panel);
    EXPECT_GT(*panel, WindowLevel::normal);
    EXPECT_EQ(layerOf(controller->hoverPreview().panel()), *panel);
    EXPECT_EQ(layerOf(controller->lightbox().panel()), *panel + 1);
}
