// The pieces that float over the capture canvas, each on its own over a backdrop: the loupe at the
// largest and smallest magnification in every colour format, the key hints card for the three
// states and both footers, and the size card with the default presets and with the ratio locked.
// Written to build/screenshots/capture/chrome-*.png (offscreen platform).
#include "Capture/CaptureCursorImage.h"
#include "Capture/CaptureKeyHintsView.h"
#include "Capture/CaptureLoupe.h"
#include "Capture/CaptureSizePopoverView.h"
#include "Capture/CaptureToolButton.h"
#include "Capture/CaptureToolbar.h"
#include "Capture/CaptureToolbarTools.h"
#include "Platform/DesktopKeys.h"
#include "Platform/Sim/SimHost.h"
#include "Shared/UI/Symbol.h"
#include "support/TestPaths.h"
#include "XServer.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QElapsedTimer>
#include <QPushButton>
#include <QLineEdit>
#include <QPainter>
#include <QLabel>
#include <QStringList>
#include <QMenu>
#include <QToolTip>

#include <gtest/gtest.h>

namespace {

// Stripes of colour with a line of Chinese and English text, as a desktop photo might hold.
QImage chromePhoto()
{
    QImage image(240, 160, QImage::Format_RGB32);
    QPainter p(&image);
    for (int x = 0; x < 240; x += 8) p.fillRect(x, 0, 8, 160, QColor::fromHsv((x * 3) % 360, 160, 220));
    p.setPen(Qt::black);
    QFont font = p.font();
    font.setPixelSize(14);
    p.setFont(font);
    p.drawText(QRect(0, 60, 240, 40), Qt::AlignCenter, QStringLiteral("截图 Capture"));
    return image;
}

using Row = CaptureKeyHintsView::Row;

std::vector<Row> beforeSelection()
{
    return {{{"滚轮"}, "切换选区层级"}, {{"Tab"}, "只框窗口：关"},    {{"WASD"}, "微调光标 1px"}, {{"F"}, "预设尺寸 / 比例"},
            {{"R"}, "恢复最近选区"},    {{",", "."}, "翻看截图历史"}, {{"C"}, "复制色值"},        {{"Esc"}, "退出截图"}};
}
std::vector<Row> withSelection()
{
    return {{{"1–9"}, "标注工具"},          {{"F"}, "尺寸 / 锁比例"}, {{"⇧C"}, "识别选区文字"}, {{"Enter"}, "复制图片"},
            {{"⌘S"}, "保存（⇧⌘S 另存为）"}, {{"F3"}, "贴到屏幕"},     {{"H"}, "隐藏工具栏"},    {{"Esc"}, "重新选区"}};
}
std::vector<Row> withTool()
{
    return {
        {{"[", "]"}, "调整线宽"}, {{"Shift"}, "吸附 15°"}, {{"⌘Z"}, "撤销"}, {{"H"}, "隐藏工具栏"}, {{"Esc"}, "退出当前工具"}};
}

}  // namespace

class ChromeShots : public ::testing::Test {
protected:
    ChromeShots()
        : folder(
            QDir::cleanPath(TestPaths::bundle() + QStringLiteral("/../screenshots/capture")
                            + (QGuiApplication::platformName() == QLatin1String("xcb") ? QStringLiteral("/x11") : QString())))
    {
    }
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(folder));
        Symbol::setFolder(TestPaths::bundle() + QStringLiteral("/Contents/Resources/symbols"));
        backdrop.setAutoFillBackground(true);
        QPalette pal = backdrop.palette();
        pal.setColor(QPalette::Window, QColor(70, 96, 140));
        backdrop.setPalette(pal);
    }
    // The backdrop around `piece` with a 24-point margin.
    QImage shoot(QWidget* piece, const QString& name)
    {
        backdrop.resize(piece->width() + 48, piece->height() + 48);
        piece->move(24, 24);
        piece->show();
        backdrop.show();
        QApplication::processEvents();
        const QImage image = backdrop.grab().toImage();
        EXPECT_TRUE(image.save(folder + QStringLiteral("/chrome-") + name + QStringLiteral(".png")));
        return image;
    }

    SimHost::Scope sim;
    CaptureToolbarTools canvasTools;
    QString folder;
    QWidget backdrop;
};

TEST_F(ChromeShots, Loupe)
{
    const QImage photo = chromePhoto();
    for (const int n : {10, 4}) {
        for (const auto& [format, name] :
             {std::pair{CaptureColorFormat::hex, "hex"}, {CaptureColorFormat::rgb, "rgb"}, {CaptureColorFormat::hsl, "hsl"}}) {
            CaptureLoupe loupe(&backdrop);
            loupe.resize(std::max(15 * n + 16, 151), 15 * n + 68);
            loupe.updateSample(photo, {121.5, 70.5});
            loupe.setColorFormat(format);
            if (format == CaptureColorFormat::rgb) loupe.setCopied(true);
            const QImage shot = shoot(&loupe, QStringLiteral("loupe-%1-%2").arg(n).arg(QString::fromUtf8(name)));
            // The value and the footer fit inside the loupe.
            const QFontMetrics m(loupe.valueLabel->font());
            EXPECT_LE(m.horizontalAdvance(loupe.valueLabel->text()), loupe.valueLabel->width()) << n << name;
            EXPECT_LT(loupe.formatShortcutLabel->geometry().right(), loupe.shortcutLabel->geometry().left()) << n << name;
            EXPECT_FALSE(shot.isNull());
        }
    }
}

TEST_F(ChromeShots, KeyHintsCard)
{
    struct Shot {
        const char* name;
        std::vector<Row> rows;
        bool hidden;
    };
    for (const Shot& s : {Shot{"before-selection", beforeSelection(), false}, Shot{"selection", withSelection(), false},
                          Shot{"tool", withTool(), false}, Shot{"tool-shown-on-demand", withTool(), true}}) {
        CaptureKeyHintsView card(&backdrop);
        card.update(s.rows, s.hidden);
        shoot(&card, QStringLiteral("key-hints-%1").arg(QString::fromUtf8(s.name)));
        // The footer's title fits its button.
        const QFontMetrics m(card.footerButton()->font());
        EXPECT_LE(m.horizontalAdvance(card.footerButton()->text()), card.footerButton()->width()) << s.name;
    }

    // On Linux the card names the keys of a PC keyboard, and its key column grows to fit them.
    SimHost::Scope pcDesktop;
    registerDesktopKeys(pcDesktop->services(), DesktopKeys::Style::pc);
    CaptureKeyHintsView card(&backdrop);
    card.update(withSelection(), false);
    shoot(&card, QStringLiteral("key-hints-selection-linux"));
    QStringList shown;
    for (QLabel* label : card.contentStack()->findChildren<QLabel*>()) {
        shown << label->text();
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width()) << label->text().toStdString();
        EXPECT_LE(label->geometry().right(), card.width()) << label->text().toStdString();
    }
    const QString all = shown.join(QLatin1Char('|'));
    EXPECT_TRUE(all.contains(QStringLiteral("Ctrl+S")) && all.contains(QStringLiteral("Shift+C"))
                && all.contains(QStringLiteral("保存（Ctrl+Shift+S 另存为）")))
        << all.toStdString();
    for (const QChar symbol : QStringLiteral("⌘⇧⌥⌃")) EXPECT_FALSE(all.contains(symbol)) << all.toStdString();
}

TEST_F(ChromeShots, SizeCard)
{
    const auto defaults = CaptureSizePreset::parseList(QStringLiteral("1920x1080,1280x720,800x600,16:9,4:3,1:1"), 12);
    {
        CaptureSizePopoverView card(&backdrop);
        card.update(1280, 720, std::nullopt, defaults);
        shoot(&card, QStringLiteral("size-card-presets"));
    }
    {
        CaptureSizePopoverView card(&backdrop);
        card.update(1600, 900, 16.0 / 9.0, {});
        shoot(&card, QStringLiteral("size-card-ratio-locked"));
        EXPECT_EQ(card.size(), QSize(236, 40));
    }
}

TEST_F(ChromeShots, KeyboardPointers)
{
    // Every pointer shape of the simulated desktop at 1.5× and 3.5×, drawn as the canvas draws them.
    QImage sheet(16 * 64, 2 * 64, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(200, 210, 225));
    QPainter p(&sheet);
    int x = 4;
    for (const auto shape : Cursors::allShapes()) {
        int y = 4;
        for (const double magnification : {1.5, 3.5}) {
            const auto image = CaptureCursorImage::make(shape, magnification, 1);
            ASSERT_TRUE(image);
            p.drawImage(QRectF(x, y, image->size.width, image->size.height), image->bitmap);
            y += 64;
        }
        x += 64;
    }
    p.end();
    EXPECT_TRUE(sheet.save(folder + QStringLiteral("/chrome-keyboard-pointers.png")));
}

namespace {

CaptureToolbar::State toolbarWith(std::optional<CaptureMark::Kind> tool)
{
    CaptureToolbar::State s;
    s.tool = tool;
    s.canUndo = true;
    s.canScroll = true;
    if (tool == CaptureMark::Kind::arrow) {
        s.style = AnnotationStyle::stroke({AnnotationColor::red, AnnotationStroke::Width::medium});
        s.lineStyle = AnnotationLineStyle{AnnotationLineStyle::Ends::both, AnnotationLineStyle::Head::open};
        s.lineMode = AnnotationLineMode::straight;
    } else if (tool == CaptureMark::Kind::text) {
        s.style = AnnotationStyle::lettering({AnnotationColor::white, AnnotationLettering::Size::large},
                                             AnnotationTextFormat{AnnotationTextFormat::Alignment::center, true, true});
    }
    return s;
}

// The status line shows its whole text.
void expectStatusFits(const CaptureToolbar& bar, const char* name)
{
    const QLabel* label = bar.statusLabel();
    if (label->isHidden()) return;
    const QFontMetrics m(label->font());
    const QRect needed = m.boundingRect(QRect(0, 0, label->width(), 10'000), Qt::TextWordWrap | Qt::AlignCenter, label->text());
    EXPECT_LE(needed.height(), label->height()) << name;
    EXPECT_LE(needed.width(), label->width()) << name;
}

}  // namespace

TEST_F(ChromeShots, Toolbar)
{
    using Kind = CaptureMark::Kind;
    struct Shot {
        const char* name;
        bool document;
        std::optional<Kind> tool;
        double width;
        bool primaryOnTop;
        bool styleOnly;
    };
    for (const Shot& s :
         {Shot{"no-tool", false, std::nullopt, 1200, true, false}, Shot{"arrow", false, Kind::arrow, 1200, true, false},
          Shot{"text", false, Kind::text, 1200, true, false}, Shot{"width-500", false, std::nullopt, 500, true, false},
          Shot{"width-400", false, std::nullopt, 400, true, false}, Shot{"primary-below", false, Kind::arrow, 1200, false, false},
          Shot{"document", true, Kind::arrow, 1200, true, false},
          Shot{"style-only-anchors", false, Kind::polygon, 1200, true, true}}) {
        CaptureToolbar bar(s.document, canvasTools.tools(), &backdrop);
        CaptureToolbar::State state = toolbarWith(s.tool);
        if (s.styleOnly) {
            state.style = AnnotationStyle::fill(AnnotationColor::blue);
            state.anchorStatus = QStringLiteral("点击添加锚点 · Shift 吸附 15° · 点首点或按 Enter 闭合 · Delete 撤回 · Esc 退出");
            state.styleOnly = true;
        } else if (!s.primaryOnTop) {
            state.pathStatus = QStringLiteral("单击加点 · 点起点闭合 · Enter 完成 · Esc 取消");
        }
        bar.update(state);
        bar.fit(s.width);
        bar.setPrimaryRowOnTop(s.primaryOnTop);
        shoot(&bar, QStringLiteral("toolbar-%1").arg(QString::fromUtf8(s.name)));
        EXPECT_LE(bar.width(), s.width) << s.name;
        expectStatusFits(bar, s.name);
    }
    // A tooltip in Chinese with its key.
    CaptureToolbar bar(false, canvasTools.tools(), &backdrop);
    bar.update(toolbarWith(std::nullopt));
    bar.fit(1200);
    shoot(&bar, QStringLiteral("toolbar-for-tooltip"));
    const CaptureToolButton* save = bar.button(CaptureToolbar::Action::of(CaptureToolbar::Action::Command::save));
    QToolTip::showText(save->mapToGlobal(QPoint(0, 36)), save->toolTip(), const_cast<CaptureToolButton*>(save));
    QApplication::processEvents();
    QWidget* tip = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible()) tip = w;
    ASSERT_TRUE(tip);
    EXPECT_TRUE(tip->grab().toImage().save(folder + QStringLiteral("/chrome-toolbar-tooltip.png")));
    QToolTip::hideText();
}

TEST_F(ChromeShots, ToolbarMenus)
{
    CaptureToolbar bar(false, canvasTools.tools(), &backdrop);
    CaptureToolbar::State state = toolbarWith(CaptureMark::Kind::text);
    state.lineMode = AnnotationLineMode::straight;
    state.lineStyle = AnnotationLineStyle{};
    bar.update(state);
    bar.fit(1200);
    shoot(&bar, QStringLiteral("toolbar-for-menus"));
    struct Shot {
        const char* name;
        std::unique_ptr<QMenu> menu;
    };
    Shot shots[] = {
        {"style", bar.makeStyleMenu()}, {"line-ends", bar.makeLineEndsMenu()}, {"arrow-head", bar.makeArrowHeadMenu()}};
    for (Shot& s : shots) {
        s.menu->popup(bar.mapToGlobal(QPoint(0, bar.height() + 4)));
        QApplication::processEvents();
        const QImage image = s.menu->grab().toImage();
        EXPECT_TRUE(image.save(folder + QStringLiteral("/chrome-toolbar-menu-%1.png").arg(QString::fromUtf8(s.name))));
        // Every item's title fits the menu.
        const QFontMetrics m(s.menu->font());
        for (const QAction* a : s.menu->actions())
            if (!a->isSeparator()) {
                EXPECT_LT(m.horizontalAdvance(a->text()), s.menu->width()) << s.name;
            }
        s.menu->close();
    }
}

// The same shots on an X server of their own (Xvfb with openbox, the x11 tests' helper) with the
// xcb platform, into build/screenshots/capture/x11/.
TEST(ChromeShotsOnX11, TheShotsRunOnARealXServer)
{
    QString why;
    const auto server = XServer::start(&why);
    if (!server) SKIP_OR_FAIL_WITHOUT_X_SERVER(why);
    const QString display = server->display();
    const QDateTime started = QDateTime::currentDateTime().addSecs(-1);
    QProcess shots;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), server->sessionBus());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    environment.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    shots.setProcessEnvironment(environment);
    shots.setProcessChannelMode(QProcess::MergedChannels);
    shots.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ChromeShots.*")});
    ASSERT_TRUE(shots.waitForFinished(300'000));
    const QByteArray output = shots.readAll();
    ASSERT_EQ(shots.exitStatus(), QProcess::NormalExit) << output.toStdString();
    ASSERT_EQ(shots.exitCode(), 0) << output.toStdString();
    ASSERT_TRUE(output.contains("[  PASSED  ] 6 tests")) << output.toStdString();
    const QString folder = QDir::cleanPath(TestPaths::bundle() + QStringLiteral("/../screenshots/capture/x11"));
    for (const char* name : {"loupe-10-hex", "loupe-4-hsl", "key-hints-tool-shown-on-demand", "key-hints-selection-linux",
                             "size-card-ratio-locked", "toolbar-text", "toolbar-menu-style"}) {
        const QFileInfo shot(folder + QStringLiteral("/chrome-") + QString::fromUtf8(name) + QStringLiteral(".png"));
        EXPECT_TRUE(shot.exists() && shot.lastModified() >= started) << name;
    }
}
