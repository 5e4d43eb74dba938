#include "FileToastTestSupport.h"

#include "Shared/ByteCountFormat.h"

#include <QDir>
#include <QImage>
#include <QSet>
#include <QSize>
#include <QStackedWidget>

using namespace file_toast;

namespace {

QLabel* line(QWidget* view, const char* name) { return view->findChild<QLabel*>(QLatin1String(name)); }
QString fullText(QWidget* view, const char* name)
{
    QLabel* label = line(view, name);
    return label ? label->property("fullText").toString() : QStringLiteral("<missing>");
}

}  // namespace

TEST(FileToastViewTest, TheSummaryNamesTheTopLevelItemsAndTheSize)
{
    SimHost::Scope sim;
    struct Case {
        const char* name;
        std::vector<QString> paths;
        std::int64_t bytes;
        QString summary;
    };
    const std::vector<Case> cases = {
        {"no entries, no bytes", {}, 0, QStringLiteral("文件 · ") + ByteCountFormat::file(0)},
        {"one folder of three files",
         {QStringLiteral("Trip"), QStringLiteral("Trip/1.jpg"), QStringLiteral("Trip/2.jpg"), QStringLiteral("Trip/3.jpg")},
         3'400'000,
         QStringLiteral("Trip · ") + ByteCountFormat::file(3'400'000)},
        {"three top-level items",
         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
         2048,
         QStringLiteral("a 等 3 项 · ") + ByteCountFormat::file(2048)},
        {"a negative size", {QStringLiteral("x.txt")}, -5, QStringLiteral("x.txt · ") + ByteCountFormat::file(0)},
        {"a name with a line break",
         {QStringLiteral("two\nlines.txt")},
         1,
         QStringLiteral("two lines.txt · ") + ByteCountFormat::file(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SyncFileToastView::summaryText(batch(QStringLiteral("Studio"), c.paths, c.bytes)), c.summary);
    }
    EXPECT_EQ(SyncFileToastView::summaryText(std::nullopt), QString());
    EXPECT_EQ(ByteCountFormat::file(0), QStringLiteral("0 字节"));
}

TEST(FileToastViewTest, ShowsTheSenderAsPlainTextOnOneLineAndSwapsOnlyTheBottomRow)
{
    ToastStage stage;
    RemoteFileInfo info = batch(QStringLiteral("<b>Mac</b>\nX"), {QStringLiteral("a.txt")}, 10);
    stage.toast->show(info, SyncPlatform::windows);
    deliver();
    SyncFileToastView* view = stage.view();
    ASSERT_TRUE(view);
    EXPECT_EQ(fullText(view, "title"), QStringLiteral("来自 <b>Mac</b> X 的文件"));
    EXPECT_EQ(line(view, "title")->textFormat(), Qt::PlainText);
    EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("platform"))->property("symbol").toString(), QStringLiteral("pc"));

    stage.toast->show(batch(QStringLiteral("Box"), {}, 0), SyncPlatform::other);
    deliver();
    EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("platform"))->property("symbol").toString(),
              QStringLiteral("desktopcomputer"));
    stage.toast->show(batch(QStringLiteral("Air"), {}, 0), SyncPlatform::macos);
    deliver();
    EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("platform"))->property("symbol").toString(),
              QStringLiteral("laptopcomputer"));

    // Offer to download: the bottom row changes, the header's widgets stay where they were.
    const QStringList header = {QStringLiteral("platform"), QStringLiteral("title"), QStringLiteral("summary"),
                                QStringLiteral("dismiss")};
    const auto geometries = [&] {
        std::vector<QRect> rects;
        for (const QString& name : header) rects.push_back(view->findChild<QWidget*>(name)->geometry());
        return rects;
    };
    auto* bar = view->findChild<QStackedWidget*>(QStringLiteral("bottomBar"));
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->currentIndex(), 0);
    const std::vector<QRect> before = geometries();
    stage.click("copy");
    stage.receives.back().progress(42);
    deliver();
    EXPECT_EQ(bar->currentIndex(), 1);
    EXPECT_EQ(line(view, "percent")->text(), QStringLiteral("42%"));
    EXPECT_EQ(geometries(), before);
    // The error of the other computer is one line of plain text as well.
    stage.receives.back().done(QStringLiteral("读取失败\r\n<i>磁盘</i>"));
    deliver();
    EXPECT_EQ(bar->currentIndex(), 3);
    EXPECT_EQ(fullText(view, "failedText"), QStringLiteral("读取失败  <i>磁盘</i>"));
    EXPECT_EQ(geometries(), before);
}

TEST(FileToastViewTest, LongNamesAreCutAtTheEndOfTheTitleAndInTheMiddleOfTheSummary)
{
    ToastStage stage;
    const QString device = QStringLiteral("一台名字非常非常长的电脑，名字长到一行放不下的程度，还要更长一些");
    stage.toast->show(
        batch(device, {QStringLiteral("一个名字很长很长很长很长很长很长很长很长很长的文件夹"), QStringLiteral("b")}, 123'456'789),
        SyncPlatform::macos);
    deliver();
    SyncFileToastView* view = stage.view();
    ASSERT_TRUE(view);
    const QString title = line(view, "title")->text();
    const QString summary = line(view, "summary")->text();
    EXPECT_TRUE(title.endsWith(QChar(0x2026))) << title.toStdString();
    EXPECT_TRUE(summary.contains(QChar(0x2026))) << summary.toStdString();
    EXPECT_TRUE(summary.endsWith(ByteCountFormat::file(123'456'789))) << summary.toStdString();
    EXPECT_EQ(view->size(), QSize(340, 96));
}

// The notice in each phase, as the panel draws it, into build/screenshots/sharing/ for a reviewer.
TEST(FileToastViewTest, Screenshots)
{
    const QString folder = QDir::cleanPath(TestPaths::bundle() + QStringLiteral("/../screenshots/sharing"));
    QDir().mkpath(folder);
    const auto shoot = [&](ToastStage& stage, const QString& name) {
        deliver();
        const QImage image = stage.toast->panel()->grab().toImage();
        EXPECT_EQ(image.size() / image.devicePixelRatio(), QSize(340, 96)) << name.toStdString();
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); x += 2) colours.insert(image.pixel(x, y));
        EXPECT_GT(colours.size(), 8) << name.toStdString();
        ASSERT_TRUE(image.save(folder + QStringLiteral("/notice-") + name + QStringLiteral(".png")));
    };
    const RemoteFileInfo photos = batch(
        QStringLiteral("王小明的 MacBook Pro"),
        {QStringLiteral("旅行照片"), QStringLiteral("旅行照片/1.jpg"), QStringLiteral("行程.pdf"), QStringLiteral("notes.txt")},
        734'003'200);
    {
        ToastStage stage;
        stage.toast->show(photos, SyncPlatform::macos);
        shoot(stage, QStringLiteral("offer"));
        stage.click("copy");
        stage.receives.back().progress(42);
        shoot(stage, QStringLiteral("downloading"));
        stage.receives.back().done(std::nullopt);
        shoot(stage, QStringLiteral("done"));
    }
    {
        ToastStage stage;
        stage.toast->show(photos, SyncPlatform::windows);
        stage.click("save");
        stage.receives.back().done(QStringLiteral("对方暂时无法提供该文件"));
        shoot(stage, QStringLiteral("failed"));
    }
    {
        ToastStage stage;
        stage.toast->show(batch(QStringLiteral("一台名字非常非常长的电脑，名字长到一行放不下的程度"),
                                {QStringLiteral("一个名字很长很长很长很长很长很长很长很长很长很长的文件夹/a.txt")},
                                5'368'709'120),
                          SyncPlatform::other);
        shoot(stage, QStringLiteral("long-names"));
    }
}
