#include "Shared/UI/QuickLookView.h"

#include "Platform/Sim/SimHost.h"

#include "support/ImageFixtures.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QMovie>
#include <QPainter>
#include <QPdfWriter>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A two-page PDF: the first page red, the second blue.
void writePdf(const QString& path)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    painter.fillRect(QRect(QPoint(0, 0), QSize(writer.width(), writer.height())), Qt::red);
    writer.newPage();
    painter.fillRect(QRect(QPoint(0, 0), QSize(writer.width(), writer.height())), Qt::blue);
}

} // namespace

class QuickLookViewTest : public ::testing::Test {
protected:
    SimHost::Scope sim;
    TempFolder temp;
};

TEST_F(QuickLookViewTest, ChoosesThePreviewByWhatTheFileHolds)
{
    writeFile(temp.file(QStringLiteral("photo.png")), image_fixtures::encode(image_fixtures::halves(400, 300), "png"));
    writeFile(temp.file(QStringLiteral("named.txt")), image_fixtures::encode(image_fixtures::halves(8, 8), "png"));
    writeFile(temp.file(QStringLiteral("moving.gif")), image_fixtures::gif(2));
    writeFile(temp.file(QStringLiteral("still.png")), image_fixtures::gif(2));  // a GIF under a PNG name
    writeFile(temp.file(QStringLiteral("notes.md")), "# 标题\nline two\n");
    writeFile(temp.file(QStringLiteral("data.bin")), QByteArray(1500, '\0'));
    writeFile(temp.file(QStringLiteral("claims.png")), image_fixtures::pngHeaderClaiming(100000, 100000));
    writeFile(temp.file(QStringLiteral("bomb.png")), image_fixtures::pixelBomb());
    QByteArray hugeGif = image_fixtures::gif(2);
    hugeGif[6] = hugeGif[7] = hugeGif[8] = hugeGif[9] = char(0xea);  // 60138 × 60138
    writeFile(temp.file(QStringLiteral("huge.gif")), hugeGif);
    writePdf(temp.file(QStringLiteral("doc.pdf")));
    ASSERT_TRUE(QDir(temp.path()).mkpath(QStringLiteral("folder/inner")));
    writeFile(temp.file(QStringLiteral("folder/a.txt")), "a");
    ASSERT_EQ(::mkfifo(QFile::encodeName(temp.file(QStringLiteral("pipe.txt"))).constData(), 0600), 0);

    using Kind = QuickLookView::Kind;
    const struct {
        const char* name;
        Kind kind;
    } cases[] = {
        {"photo.png", Kind::image},      {"named.txt", Kind::image},   {"moving.gif", Kind::animation},
        {"still.png", Kind::animation},  {"notes.md", Kind::text},     {"data.bin", Kind::icon},
        {"claims.png", Kind::unavailable}, {"bomb.png", Kind::unavailable}, {"huge.gif", Kind::unavailable},
        {"doc.pdf", Kind::pdf},          {"folder", Kind::icon},       {"pipe.txt", Kind::icon},
        {"missing.txt", Kind::unavailable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QuickLookView view;
        view.resize(200, 150);
        view.setPreviewItem(QUrl::fromLocalFile(temp.file(QString::fromUtf8(c.name))));
        EXPECT_EQ(view.kind(), c.kind);
        EXPECT_EQ(view.movie() != nullptr, c.kind == Kind::animation);
        if (c.kind == Kind::unavailable) {
            EXPECT_TRUE(view.shownImage().isNull());
        }
    }
}

TEST_F(QuickLookViewTest, ShowsEachKindAtTheSizeOfTheView)
{
    writeFile(temp.file(QStringLiteral("photo.png")), image_fixtures::encode(image_fixtures::halves(400, 300), "png"));
    writePdf(temp.file(QStringLiteral("doc.pdf")));
    QByteArray longText(20000, 'x');
    longText.replace(0, 6, "开头");  // two three-byte characters
    writeFile(temp.file(QStringLiteral("long.txt")), longText);
    ASSERT_TRUE(QDir(temp.path()).mkpath(QStringLiteral("folder/inner")));
    writeFile(temp.file(QStringLiteral("folder/a.txt")), "a");
    writeFile(temp.file(QStringLiteral("data.bin")), QByteArray(1500, '\0'));

    QuickLookView view;
    view.resize(200, 150);
    view.setPreviewItem(QUrl::fromLocalFile(temp.file(QStringLiteral("photo.png"))));
    EXPECT_EQ(view.shownImage().size(), QSize(200, 150));  // decoded at the size shown
    EXPECT_EQ(view.shownImage().pixelColor(20, 75), QColor(Qt::red));

    // The first page only, rendered to fit the view (A4 stands upright: the height fills it).
    view.resize(300, 300);
    view.setPreviewItem(QUrl::fromLocalFile(temp.file(QStringLiteral("doc.pdf"))));
    ASSERT_EQ(view.kind(), QuickLookView::Kind::pdf);
    EXPECT_EQ(view.shownImage().height(), 300);
    EXPECT_NEAR(view.shownImage().width(), 212, 2);
    const QColor middle = view.shownImage().pixelColor(view.shownImage().rect().center());
    EXPECT_GT(middle.red(), 200);
    EXPECT_LT(middle.blue(), 50);

    view.setPreviewItem(QUrl::fromLocalFile(temp.file(QStringLiteral("long.txt"))));
    EXPECT_EQ(view.shownText().size(), 2 + QuickLookView::textHeadBytes - 6);
    EXPECT_TRUE(view.shownText().startsWith(QStringLiteral("开头xx")));

    view.setPreviewItem(QUrl::fromLocalFile(temp.file(QStringLiteral("folder"))));
    EXPECT_EQ(view.fileName(), QStringLiteral("folder"));
    EXPECT_FALSE(view.sizeText().isEmpty());
    view.setPreviewItem(QUrl::fromLocalFile(temp.file(QStringLiteral("data.bin"))));
    EXPECT_EQ(view.fileName(), QStringLiteral("data.bin"));
    EXPECT_EQ(view.sizeText(), QStringLiteral("2 KB"));
}

TEST_F(QuickLookViewTest, KeepsItsPreviewWhileTheUrlStaysAndLetsGoOnClose)
{
    writeFile(temp.file(QStringLiteral("moving.gif")), image_fixtures::gif(2));
    QuickLookView view;
    view.resize(100, 100);
    const QUrl url = QUrl::fromLocalFile(temp.file(QStringLiteral("moving.gif")));
    view.setPreviewItem(url);
    ASSERT_NE(view.movie(), nullptr);
    QMovie* player = view.movie();
    EXPECT_EQ(player->state(), QMovie::Running);
    view.setPreviewItem(url);
    EXPECT_EQ(view.loadCount(), 1);
    EXPECT_EQ(view.movie(), player);

    view.close();
    EXPECT_EQ(view.kind(), QuickLookView::Kind::none);
    EXPECT_EQ(view.movie(), nullptr);
    view.setPreviewItem(url);
    EXPECT_EQ(view.kind(), QuickLookView::Kind::animation);
    EXPECT_EQ(view.loadCount(), 2);
}
