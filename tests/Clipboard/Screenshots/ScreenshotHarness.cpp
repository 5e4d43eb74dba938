#include "ScreenshotHarness.h"

#include "Clipboard/Panel/ClipboardHistoryList.h"
#include "Clipboard/Panel/ClipboardHistoryViews.h"
#include "ImageCaptureSupport.h"
#include "Platform/Sim/SimDisplays.h"
#include "Platform/Sim/SimEventSystem.h"
#include "Shared/UI/Symbol.h"
#include "Shared/Window/QtWindowFrame.h"
#include "XServer.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRawFont>
#include <QScreen>
#include <QSet>
#include <QTextEdit>
#include <QCursor>
#include <QTextLayout>
#include <QWindow>

#include <algorithm>

namespace {

// A picture with a few shapes and Chinese drawn into it, as a screenshot someone copied.
QByteArray fixturePicture()
{
    QImage picture(640, 400, QImage::Format_RGB32);
    picture.fill(QColor(58, 110, 165));
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(60, 50, 520, 300, QColor(250, 244, 222));
    painter.setBrush(QColor(230, 120, 60));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPoint(160, 200), 70, 70);
    painter.setPen(QColor(40, 40, 40));
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(48);
    painter.setFont(font);
    painter.drawText(QRect(250, 120, 320, 160), Qt::AlignCenter, QStringLiteral("设计稿"));
    painter.end();
    return image_fixtures::encode(picture, "png");
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

ClipboardCapture filesCapture(const QList<QUrl>& urls)
{
    ClipboardCapture capture;
    capture.kind = ClipboardItem::Kind::files;
    capture.fileURLs = urls;
    QByteArray joined;
    for (const QUrl& url : urls) joined += url.toEncoded() + '\n';
    capture.fingerprint = ClipboardStore::fingerprint({QByteArrayLiteral("files"), joined});
    return capture;
}

bool isChinese(QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; }

}  // namespace

void ScreenshotHarness::SetUp()
{
    Symbol::setFolder(TestPaths::bundle() + QStringLiteral("/Contents/Resources/symbols"));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    setDisplays({SimDisplays::make(1, {0, 0, double(screen.width()), double(screen.height())}, true)});

    const auto add = [&](const ClipboardCapture& capture, double secondsLater) {
        sim->clock().advance(secondsLater);
        history->add(capture, 200, 0, false, now());
        return history->items().back().id;
    };
    // Oldest first: the last one added is the first row.
    pinnedID = add(textCapture(QStringLiteral("常用地址：上海市浦东新区世纪大道 100 号 3 楼")), 1);
    pinnedNoteID = add(textCapture(QStringLiteral("客服电话 400-820-0000（工作日 9:00–18:00）")), 60);
    const QString docs = temp.path() + QStringLiteral("/文档/");
    for (const char* name : {"季度报告.pdf", "预算.xlsx", "会议纪要.docx", "notes.txt"})
        writeFile(docs + QString::fromUtf8(name), QByteArrayLiteral("fixture"));
    filesID = add(filesCapture({QUrl::fromLocalFile(docs + QStringLiteral("季度报告.pdf")),
                                QUrl::fromLocalFile(docs + QStringLiteral("预算.xlsx")),
                                QUrl::fromLocalFile(docs + QStringLiteral("会议纪要.docx")),
                                QUrl::fromLocalFile(docs + QStringLiteral("notes.txt"))}),
                  3600);
    const QString pictures = temp.path() + QStringLiteral("/图片/");
    QList<QUrl> imageFiles;
    for (const auto& [name, colour] : std::vector<std::pair<QString, QColor>>{{QStringLiteral("海边.png"), QColor(40, 150, 200)},
                                                                              {QStringLiteral("山顶.png"), QColor(90, 160, 70)},
                                                                              {QStringLiteral("夜景.png"), QColor(50, 40, 90)}}) {
        QImage image(320, 200, QImage::Format_RGB32);
        image.fill(colour);
        QPainter(&image).fillRect(40, 120, 240, 50, QColor(240, 220, 120));
        writeFile(pictures + name, image_fixtures::encode(image, "png"));
        imageFiles.append(QUrl::fromLocalFile(pictures + name));
    }
    imageFilesID = add(filesCapture(imageFiles), 600);
    pictureID = add(image_capture_support::imageCapture(fixturePicture()), 300);
    maskedID = add(textCapture(QStringLiteral("银行卡密码 204861")), 120);
    colourID = add(textCapture(QStringLiteral("#1E90FF")), 60);

    ClipboardCapture pending;
    pending.kind = ClipboardItem::Kind::files;
    RemoteFileInfo info;
    info.transferID = QUuid::createUuid();
    info.originDeviceID = QStringLiteral("peer-1");
    info.originDeviceName = QStringLiteral("书房电脑");
    info.totalBytes = 18'400'000;
    info.entries = {{0, QStringLiteral("旅行照片"), true, 0, 0},
                    {1, QStringLiteral("旅行照片/第一天.jpg"), false, 9'200'000, 0},
                    {2, QStringLiteral("旅行照片/第二天.jpg"), false, 9'200'000, 0}};
    pending.remoteFiles = info;
    pending.sourceDeviceID = info.originDeviceID;
    pending.sourceDeviceName = info.originDeviceName;
    pending.sourcePlatform = SyncPlatform::windows;
    pending.fingerprint = ClipboardStore::fingerprint({QByteArrayLiteral("remote"), info.transferID.toByteArray()});
    pendingID = add(pending, 30);

    noteID = add(textCapture(QStringLiteral("周五之前提交季度报告，记得附上预算表和会议纪要。")), 20);
    add(textCapture(QStringLiteral("https://example.com/docs/快速入门")), 10);
    chineseID = add(textCapture(QStringLiteral("剪贴板历史：复制过的文字、图片和文件都会留在这里，随时可以再次粘贴。"
                                               "搜索支持拼音首字母，按住 Option 可以用数字键快速粘贴。")),
                    5);

    history->setNote(QStringLiteral("提醒"), ClipboardNoteColor(ClipboardNoteColor::orange), noteID);
    history->setMasked(true, {maskedID});
    history->togglePin(pinnedID);
    history->setNote(QStringLiteral("客服"), ClipboardNoteColor(ClipboardNoteColor::blue), pinnedNoteID);
    history->togglePin(pinnedNoteID);
    // Some rows just now, others minutes and hours ago.
    sim->clock().advance(30);

    makeController();
}

void ScreenshotHarness::TearDown()
{
    if (controller) controller->hide();
    deliver();
}

bool ScreenshotHarness::onX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

QString ScreenshotHarness::folder()
{
    QString path = QDir::cleanPath(TestPaths::bundle() + QStringLiteral("/../screenshots/clipboard"));
    if (onX11()) path += QStringLiteral("/x11");
    QDir().mkpath(path);
    return path;
}

void ScreenshotHarness::openPanel(bool aboveCaret)
{
    if (controller->panel().isVisible()) controller->hide();
    deliver();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const double y = aboveCaret ? screen.height() - 80 : 60;
    frontField({20, y, 320, 24}, QStringLiteral("会议室"));
    showAtPointer();
    controller->model().refresh(false);
    settle();
    ASSERT_TRUE(controller->panel().isVisible());
    ASSERT_EQ(controller->model().opensAbove(), aboveCaret);
}

ClipboardRow* ScreenshotHarness::rowOf(const QUuid& id) const
{
    auto* list = controller->panel().findChild<ClipboardHistoryList*>();
    if (!list) return nullptr;
    // Live cells reach 240 pt beyond the viewport: only a row whose middle is on screen counts.
    const QWidget* viewport = list->scrollView()->viewport();
    for (ClipboardRow* row : list->findChildren<ClipboardRow*>())
        if (row->isVisible() && row->payload() && row->payload()->item.id == id
            && viewport->rect().contains(row->mapTo(viewport, row->rect().center())))
            return row;
    return nullptr;
}

bool ScreenshotHarness::hoverRow(const QUuid& id)
{
    ClipboardPanelModel& model = controller->model();
    const ClipboardResults& results = model.results();
    const auto found = std::find_if(results.begin(), results.end(), [&](const ClipboardItem& i) { return i.id == id; });
    if (found == results.end()) return false;
    if (!rowOf(id)) {
        model.setSelection(int(found - results.begin()));
        settle();
    }
    ClipboardRow* row = rowOf(id);
    if (!row) return false;
    const QPoint inWindow = row->mapTo(&controller->panel(), row->rect().center());
    const QPoint global = controller->panel().mapToGlobal(inWindow);
    sim->simPointer().moveTo({double(global.x()), double(global.y())});
    // The platform's own pointer, from outside the panel onto the row (offscreen the platform
    // reports entering and leaving windows but no moves within one; under xcb the X server
    // reports both).
    QCursor::setPos(controller->panel().frameGeometry().topLeft() - QPoint(30, 30));
    deliver();
    QCursor::setPos(global);
    deliver();
    // Under xcb the hover follows the server's crossing and motion events: wait for them (the
    // bound only stops a hang; a slow machine or a sanitizer build takes what it needs).
    waitUntil([&] { return model.hoveredID() == id; }, std::chrono::seconds(onX11() ? 120 : 0));
    return model.hoveredID() == id;
}

void ScreenshotHarness::settle()
{
    deliver();
    if (auto* list = controller->panel().findChild<ClipboardHistoryList*>()) list->updateFromModel();
    deliver();
    if (!onX11()) return;
    // The X server is a process of its own: wait for the windows to be exposed and framed, then
    // give their drawing a few turns of the event loop to reach it. (While the window manager
    // frames a window, Qt can measure the frame against the frame window's first 1×1 size; such a
    // frame does not hold the window, and a shot of it is a 1×1 corner.)
    waitUntil([&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!window->isVisible() || !window->windowHandle()) continue;
            if (!window->windowHandle()->isExposed() || !window->frameGeometry().contains(window->geometry())) return false;
        }
        return true;
    });
    int turns = 0;
    waitUntil([&] { return ++turns > 6; });
}

QImage ScreenshotHarness::shoot(const std::vector<QWidget*>& windows, int margin)
{
    settle();
    // Where a window stands with its frame, as the program reads it: Qt's frame geometry can be a
    // 1×1 square under xcb while the window stands at its size.
    const auto placed = [](const QWidget* window) { return QtWindowFrame::qtFrame(*window); };
    // A window just shown (a pin) can still stand at the 1×1 it was mapped with until the server
    // has taken its size: the shot waits for the windows it takes to have theirs.
    if (onX11())
        waitUntil([&] {
            return std::all_of(windows.begin(), windows.end(),
                               [&](const QWidget* window) { return placed(window).width() > 1 && placed(window).height() > 1; });
        });
    QRect area;
    for (QWidget* window : windows) area = area.united(placed(window));
    QScreen* screen = QGuiApplication::primaryScreen();
    area = area.adjusted(-margin, -margin, margin, margin).intersected(screen->geometry());
    if (onX11()) {
        if (windows.size() == 1 && margin == 0) return screen->grabWindow(windows[0]->winId()).toImage();
        return screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
    }
    // Offscreen there is no screen to read back: each window's own drawing where it stands.
    QImage canvas(area.size(), QImage::Format_ARGB32);
    canvas.fill(QColor(96, 104, 118));
    QPainter painter(&canvas);
    for (QWidget* window : windows) painter.drawPixmap(window->frameGeometry().topLeft() - area.topLeft(), window->grab());
    return canvas;
}

void ScreenshotHarness::save(const QImage& image, const QString& name)
{
    ASSERT_FALSE(image.isNull()) << name.toStdString();
    ASSERT_TRUE(image.save(folder() + QLatin1Char('/') + name + QStringLiteral(".png"))) << name.toStdString();
    EXPECT_GE(image.width(), 150) << name.toStdString();
    EXPECT_GE(image.height(), 60) << name.toStdString();
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    EXPECT_LE(image.width(), screen.width()) << name.toStdString();
    EXPECT_LE(image.height(), screen.height()) << name.toStdString();
    // Not blank: a drawn window has text, symbols and edges, many more colours than a fill.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 16) << name.toStdString() << " looks blank";
}

bool ScreenshotHarness::expectChineseDrawn(QWidget* widget, const QString& where)
{
    std::vector<std::pair<QString, QFont>> texts;
    for (QLabel* label : widget->findChildren<QLabel*>())
        if (label->isVisible()) texts.emplace_back(label->text(), label->font());
    for (QPlainTextEdit* edit : widget->findChildren<QPlainTextEdit*>())
        if (edit->isVisible()) texts.emplace_back(edit->toPlainText(), edit->font());
    for (QTextEdit* edit : widget->findChildren<QTextEdit*>())
        if (edit->isVisible()) texts.emplace_back(edit->toPlainText(), edit->font());
    bool found = false;
    for (const auto& [text, font] : texts) {
        QSet<QChar> seen;
        for (QChar c : text) {
            if (!isChinese(c) || seen.contains(c)) continue;
            seen.insert(c);
            found = true;
            // Laid out as the label lays it out: the font that draws the character after
            // fallback, and its glyph (0 is the missing-glyph box).
            QTextLayout layout(QString(c), font);
            layout.beginLayout();
            layout.createLine();
            layout.endLayout();
            const QList<QGlyphRun> runs = layout.glyphRuns();
            EXPECT_EQ(runs.size(), 1) << where.toStdString();
            for (const QGlyphRun& run : runs) {
                const QRawFont raw = run.rawFont();
                EXPECT_TRUE(raw.familyName().contains(QStringLiteral("CJK")) && raw.supportsCharacter(c)
                            && !run.glyphIndexes().contains(0))
                    << where.toStdString() << ": " << QString(c).toStdString() << " in \"" << text.left(30).toStdString()
                    << "\" drawn by " << raw.familyName().toStdString() << " (the label's font resolves to "
                    << QFontInfo(font).family().toStdString() << ")";
            }
        }
    }
    return found;
}
