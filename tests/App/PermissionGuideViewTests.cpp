#include "App/AppState.h"
#include "App/PermissionGuide.h"
#include "App/PermissionGuideModel.h"
#include "App/PermissionGuideView.h"

#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimPermissions.h"
#include "Shared/AppBundle.h"
#include "Shared/UI/ButtonStyles.h"
#include "Shared/UI/Symbol.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QUrl>

#include <QList>
#include <QSize>
#include <gtest/gtest.h>
#include "support/TestPaths.h"

using K = PermissionKind;

namespace {

struct GuideViewState {
    K kind;
    int step, total;
    bool granted, relaunching;
};

// Sets the model field by field, as the guide does, so that the view sees each change on its own.
void show(PermissionGuideModel& model, const GuideViewState& s)
{
    model.relaunching = s.relaunching;
    model.granted = s.granted;
    model.kind = s.kind;
    model.total = s.total;
    model.step = s.step;
}

// The texts of the labels the card shows, top to bottom.
QStringList shownLines(const PermissionGuideView& view)
{
    QList<QLabel*> labels = view.findChildren<QLabel*>();
    labels.removeIf([&](QLabel* l) { return !l->isVisibleTo(&view) || l->text().isEmpty(); });
    std::sort(labels.begin(), labels.end(),
              [&](QLabel* a, QLabel* b) { return a->mapTo(&view, QPoint()).y() < b->mapTo(&view, QPoint()).y(); });
    QStringList lines;
    for (QLabel* l : labels) lines << l->text();
    return lines;
}

QMouseEvent mouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    return QMouseEvent(type, at, at, Qt::LeftButton, buttons, Qt::NoModifier);
}

}  // namespace

namespace PermissionGuideViewFixtures {

// The symbols the card draws come from the built bundle.
class PermissionGuideViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Symbol::setFolder(TestPaths::bundle() + QStringLiteral("/Contents/Resources/symbols"));
        sim->simPermissions().setOperatingSystemVersion({15, 4, 0});
    }
    SimHost::Scope sim;
};

}  // namespace PermissionGuideViewFixtures
using PermissionGuideViewFixtures::PermissionGuideViewTest;

TEST_F(PermissionGuideViewTest, ShowsTheTextsBadgeHintAndIconOfEachState)
{
    const QString hint = QStringLiteral("列表里没有 Tovrane？把左边的图标拖进列表");
    const QString dragTip = QStringLiteral("拖进“系统设置”的列表");
    const QString tick = QStringLiteral("checkmark.circle.fill");
    const QString arrow = QStringLiteral("arrow.clockwise.circle.fill");
    const struct {
        const char* name;
        GuideViewState state;
        QString headline, detail, hint, badge, toolTip, symbol;
    } cases[] = {
        {"waiting, first of three",
         {K::accessibility, 1, 3, false, false},
         QStringLiteral("开启“辅助功能”"),
         QStringLiteral("在列表里找到 Tovrane，打开右边的开关"),
         hint,
         QStringLiteral("1/3"),
         dragTip,
         {}},
        {"granted, more to come",
         {K::inputMonitoring, 2, 3, true, false},
         QStringLiteral("“输入监控”已开启"),
         QStringLiteral("马上进入下一步…"),
         {},
         QStringLiteral("2/3"),
         {},
         tick},
        {"pasteboard: no hint, no tool tip",
         {K::pasteboard, 3, 3, false, false},
         QStringLiteral("开启“粘贴”"),
         QStringLiteral("在列表里找到 Tovrane，选择“始终允许”"),
         {},
         QStringLiteral("3/3"),
         {},
         {}},
        {"last step granted",
         {K::pasteboard, 3, 3, true, false},
         QStringLiteral("“粘贴”已开启"),
         QStringLiteral("全部完成，Tovrane 可以工作了"),
         {},
         QStringLiteral("3/3"),
         {},
         tick},
        {"one-step run has no badge",
         {K::fullDiskAccess, 1, 1, false, false},
         QStringLiteral("开启“完全磁盘访问权限”"),
         QStringLiteral("打开 Tovrane 的开关，再点“退出并重新打开”"),
         hint,
         {},
         dragTip,
         {}},
        {"one step granted",
         {K::fullDiskAccess, 1, 1, true, false},
         QStringLiteral("“完全磁盘访问权限”已开启"),
         QStringLiteral("全部完成，Tovrane 可以工作了"),
         {},
         {},
         {},
         tick},
        {"restarting hides badge and hint",
         {K::accessibility, 1, 2, true, true},
         QStringLiteral("重启 Tovrane 后生效"),
         QStringLiteral("macOS 要重启 Tovrane 才会应用新权限，马上就好…"),
         {},
         {},
         {},
         arrow},
        {"restarting before the tick",
         {K::accessibility, 2, 2, false, true},
         QStringLiteral("重启 Tovrane 后生效"),
         QStringLiteral("macOS 要重启 Tovrane 才会应用新权限，马上就好…"),
         {},
         {},
         {},
         arrow},
        {"back to waiting",
         {K::inputMonitoring, 2, 2, false, false},
         QStringLiteral("开启“输入监控”"),
         QStringLiteral("在列表里找到 Tovrane，打开右边的开关"),
         hint,
         QStringLiteral("2/2"),
         dragTip,
         {}},
    };
    // One view through all the states: it must follow every change of the model.
    PermissionGuideModel model;
    PermissionGuideView view(model, {});
    view.resize(400, 92);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        show(model, c.state);
        view.finishTransition();
        QStringList lines{c.headline, c.detail};
        if (!c.hint.isEmpty()) lines << c.hint;
        EXPECT_EQ(shownLines(view), lines);
        EXPECT_EQ(view.hint(), c.hint);
        EXPECT_EQ(view.badge(), c.badge);
        EXPECT_EQ(view.iconView()->toolTip(), c.toolTip);
        EXPECT_EQ(view.iconSymbol(), c.symbol);
    }
}

TEST_F(PermissionGuideViewTest, TheCloseButtonStopsTheGuide)
{
    auto& perms = sim->simPermissions();
    perms.setAccessibility(false);
    AppState state;
    PermissionGuide& guide = PermissionGuide::shared();
    int activeChanges = 0;
    guide.onActiveChanged = [&] { ++activeChanges; };
    guide.start({K::accessibility}, state);
    ASSERT_TRUE(guide.panel);
    auto* view = guide.panel->findChild<PermissionGuideView*>();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->size(), QSize(400, 92));
    StyledButton* close = view->closeButton();
    EXPECT_EQ(close->size(), QSize(18, 18));
    EXPECT_EQ(close->toolTip(), QStringLiteral("关闭引导"));
    EXPECT_EQ(close->mapTo(view, QPoint(close->width(), 0)), QPoint(400 - 8, 8));
    QPointer<QWidget> panel = guide.panel.get();

    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(guide.panel);
    EXPECT_TRUE(guide.queue.empty());
    EXPECT_EQ(activeChanges, 2);
    // The panel is taken down once the press is over.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(panel);
    // A later run gets a panel of its own.
    guide.start({K::accessibility}, state);
    EXPECT_TRUE(guide.panel && guide.panel->findChild<PermissionGuideView*>());
    guide.stop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(PermissionGuideViewTest, DraggingTheIconCarriesTheBundleAsAFileUrl)
{
    PermissionGuideModel model;
    PermissionGuideView view(model, {});
    view.resize(400, 92);
    std::vector<std::unique_ptr<QMimeData>> drags;
    view.startDrag = [&](std::unique_ptr<QMimeData> data) { drags.push_back(std::move(data)); };
    QWidget* icon = view.iconView();
    const QPoint from(10, 10);
    const QPoint to = from + QPoint(QApplication::startDragDistance() + 2, 0);
    auto drag = [&] {
        auto press = mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        QApplication::sendEvent(icon, &press);
        auto move = mouse(QEvent::MouseMove, to, Qt::LeftButton);
        QApplication::sendEvent(icon, &move);
        auto release = mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
        QApplication::sendEvent(icon, &release);
    };

    // The program's own bundle by default.
    EXPECT_EQ(view.bundlePath, AppBundle::main().path());
    view.bundlePath = QStringLiteral("/Applications/新 工具 #1%/Tovrane.app");
    drag();
    ASSERT_EQ(drags.size(), 1u);
    EXPECT_TRUE(drags[0]->hasFormat(QStringLiteral("text/uri-list")));
    EXPECT_EQ(drags[0]->urls(), QList<QUrl>{QUrl::fromLocalFile(view.bundlePath)});
    EXPECT_EQ(drags[0]->urls().value(0).toLocalFile(), view.bundlePath);

    // Outside a bundle the drag carries nothing rather than some other folder.
    view.bundlePath.clear();
    drag();
    ASSERT_EQ(drags.size(), 2u);
    EXPECT_TRUE(drags[1]->formats().isEmpty());

    // A tick is not the program: nothing to drag.
    view.bundlePath = QStringLiteral("/Applications/Tovrane.app");
    model.granted = true;
    drag();
    EXPECT_EQ(drags.size(), 2u);
}

TEST_F(PermissionGuideViewTest, DraggingTheBackgroundMovesThePanel)
{
    QWidget panel(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    PermissionGuideModel model;
    auto* view = new PermissionGuideView(model, {}, &panel);
    panel.setFixedSize(400, 92);
    view->resize(400, 92);
    panel.move(100, 200);
    panel.show();
    // A point of the background right of the texts, below the close button.
    const QPoint at(390, 80);
    QWidget* background = view->childAt(at);
    ASSERT_TRUE(background);
    const QPoint local = background->mapFrom(view, at);
    auto send = [&](QEvent::Type type, QPoint delta, Qt::MouseButtons buttons) {
        const QPointF global = panel.mapToGlobal(at) + delta;
        QMouseEvent event(type, local, local, global, Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(background, &event);
    };
    send(QEvent::MouseButtonPress, {}, Qt::LeftButton);
    send(QEvent::MouseMove, {30, -50}, Qt::LeftButton);
    EXPECT_EQ(panel.pos(), QPoint(130, 150));
    send(QEvent::MouseButtonRelease, {30, -50}, Qt::NoButton);
    send(QEvent::MouseMove, {60, 0}, Qt::NoButton);
    EXPECT_EQ(panel.pos(), QPoint(130, 150));
}

TEST_F(PermissionGuideViewTest, ScreenshotsOfTheCardFitItsPanel)
{
    sim->simPermissions().setOperatingSystemVersion({27, 0, 0});
    const QIcon previousIcon = QApplication::windowIcon();
    QApplication::setWindowIcon(Symbol::icon(QStringLiteral("gearshape.fill"), 52));
    const QString folder = QDir::cleanPath(TestPaths::bundle() + QStringLiteral("/../screenshots/shell"));
    QDir().mkpath(folder);
    const struct {
        const char* file;
        GuideViewState state;
    } cases[] = {
        {"guide-waiting", {K::accessibility, 1, 3, false, false}},
        {"guide-pasteboard", {K::pasteboard, 3, 3, false, false}},
        {"guide-granted", {K::accessibility, 1, 3, true, false}},
        {"guide-restarting", {K::accessibility, 1, 1, true, true}},
        {"guide-full-disk-access", {K::fullDiskAccess, 1, 1, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        PermissionGuideModel model;
        show(model, c.state);
        PermissionGuideView view(model, {});
        view.setFixedSize(400, 92);
        view.show();
        view.finishTransition();
        QApplication::processEvents();
        // Every line fits whole inside the card, clear of the close button.
        const QRect closeFrame(view.closeButton()->mapTo(&view, QPoint()), view.closeButton()->size());
        for (QLabel* label : view.findChildren<QLabel*>()) {
            if (!label->isVisibleTo(&view)) continue;
            const QRect frame(label->mapTo(&view, QPoint()), label->size());
            EXPECT_TRUE(view.rect().contains(frame)) << label->text().toStdString();
            if (label->wordWrap()) {
                EXPECT_LE(label->heightForWidth(label->width()), label->height()) << label->text().toStdString();
            } else {
                EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
            }
            EXPECT_FALSE(frame.intersects(closeFrame)) << label->text().toStdString();
        }
        for (QWidget* w : view.findChildren<QWidget*>()) {
            // Only what draws counts: not the close button's own card, nor bare containers.
            if (w == view.closeButton() || !w->isVisibleTo(&view) || w->findChild<StyledButton*>()
                || w->metaObject() == &QWidget::staticMetaObject)
                continue;
            const QRect frame(w->mapTo(&view, QPoint()), w->size());
            EXPECT_FALSE(frame.intersects(closeFrame)) << w->metaObject()->className();
        }
        ASSERT_TRUE(view.grab().toImage().save(folder + QLatin1Char('/') + QLatin1String(c.file) + QStringLiteral(".png")));
    }
    QApplication::setWindowIcon(previousIcon);
}
