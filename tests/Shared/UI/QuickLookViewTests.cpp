#include "Shared/UI/QuickLookView.h"

#include "Platform/Sim/SimHost.h"
#include "Shared/UI/MediaPlayback.h"

#include "support/ImageFixtures.h"
#include "support/MediaFixtures.h"
#include "support/TempFolder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QDir>
#include <QFile>
#include <QMovie>
#include <QSlider>
#include <QToolButton>

#include <QPainter>
#include <QPdfWriter>

#include <QColor>
#include <QSize>
#include <QStringList>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>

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

// Runs the main queue until `done`, for at most a few seconds of real time (the reading queue and
// the player are real threads).
bool settle(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(15000);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

}  // namespace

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
        {"photo.png", Kind::image},         {"named.txt", Kind::image},
        {"moving.gif", Kind::animation},    {"still.png", Kind::animation},
        {"notes.md", Kind::text},           {"data.bin", Kind::icon},
        {"claims.png", Kind::unavailable},  {"bomb.png", Kind::unavailable},
        {"huge.gif", Kind::unavailable},    {"doc.pdf", Kind::pdf},
        {"folder", Kind::folder},           {"pipe.txt", Kind::icon},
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

TEST_F(QuickLookViewTest, ListsWhatAFolderHolds)
{
    for (const char* name : {"b/file10.txt", "b/file2.txt", "b/Archive/x", "b/.hidden", "b/alpha/y"}) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(temp.file(QString::fromUtf8(name))).path()));
        writeFile(temp.file(QString::fromUtf8(name)), "x");
    }
    ASSERT_TRUE(QDir().mkpath(temp.file(QStringLiteral("empty"))));

    QuickLookView view;
    view.resize(240, 200);
    view.setPreviewItem(QUrl::fromLocalFile(temp.file(QStringLiteral("b"))));
    EXPECT_EQ(view.kind(), QuickLookView::Kind::folder);
    ASSERT_TRUE(settle([&] { return !view.isReading(); }));
    // Folders first, then files, in the order a person reads numbers.
    EXPECT_EQ(view.listedItems(), (QStringList{"alpha", "Archive", ".hidden", "file2.txt", "file10.txt"}));
    EXPECT_EQ(view.sizeText(), QStringLiteral("5 项"));

    // An empty folder shows its icon, name and count; a folder left before its items arrive
    // never gets them.
    view.setPreviewItem(QUrl::fromLocalFile(temp.file(QStringLiteral("empty"))));
    view.setPreviewItem(QUrl::fromLocalFile(temp.file(QStringLiteral("b/file2.txt"))));
    view.setPreviewItem(QUrl::fromLocalFile(temp.file(QStringLiteral("empty"))));
    ASSERT_TRUE(settle([&] { return !view.isReading(); }));
    EXPECT_TRUE(view.listedItems().isEmpty());
    EXPECT_EQ(view.sizeText(), QStringLiteral("0 项"));
    EXPECT_EQ(view.kind(), QuickLookView::Kind::folder);
}

TEST_F(QuickLookViewTest, ShowsADocumentsTextAsItsReaderGivesIt)
{
    writeFile(temp.file(QStringLiteral("report.docx")), "PK");
    writeFile(temp.file(QStringLiteral("blank.docx")), "PK");
    writeFile(temp.file(QStringLiteral("long.xlsx")), "PK");
    QuickLookView::setDocumentText({
        [](const QString& path) { return path.endsWith(QLatin1String(".docx")) || path.endsWith(QLatin1String(".xlsx")); },
        [](const QString& path) -> std::optional<QString> {
            if (path.endsWith(QLatin1String("report.docx"))) return QStringLiteral("季度报告\n第一段");
            if (path.endsWith(QLatin1String("long.xlsx"))) return QString(200000, QLatin1Char('x'));
            return std::nullopt;
        },
    });
    struct Reset {
        ~Reset() { QuickLookView::setDocumentText({}); }
    } reset;

    QuickLookView view;
    view.resize(240, 200);
    const struct {
        const char* name;
        QuickLookView::Kind kind;
        QString text;
    } cases[] = {
        {"report.docx", QuickLookView::Kind::document, QStringLiteral("季度报告\n第一段")},
        {"long.xlsx", QuickLookView::Kind::document, QString(QuickLookView::documentTextLimit, QLatin1Char('x'))},
        {"blank.docx", QuickLookView::Kind::icon, QString()},  // nothing to show: its icon
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view.setPreviewItem(QUrl::fromLocalFile(temp.file(QString::fromUtf8(c.name))));
        EXPECT_EQ(view.kind(), QuickLookView::Kind::document);
        ASSERT_TRUE(settle([&] { return !view.isReading(); }));
        EXPECT_EQ(view.kind(), c.kind);
        EXPECT_EQ(view.shownText(), c.text);
    }
}

TEST_F(QuickLookViewTest, PlaysAudioAndVideoOnlyWhenAsked)
{
    writeFile(temp.file(QStringLiteral("tone.wav")), media_fixtures::toneWav());
    writeFile(temp.file(QStringLiteral("clip.avi")), media_fixtures::greenBlueAvi());
    for (const char* name : {"tone.wav", "clip.avi"}) {
        SCOPED_TRACE(name);
        const bool video = QString::fromUtf8(name).endsWith(QLatin1String(".avi"));
        QuickLookView view;
        view.resize(320, 240);
        view.show();
        const QUrl url = QUrl::fromLocalFile(temp.file(QString::fromUtf8(name)));
        view.setPreviewItem(url);
        ASSERT_EQ(view.kind(), QuickLookView::Kind::media);
        ASSERT_NE(view.player(), nullptr);
        EXPECT_EQ(view.player()->source(), url);
        EXPECT_EQ(view.videoWidget() != nullptr, video);
        ASSERT_TRUE(settle([&] { return view.player()->status() == MediaPlayback::Status::loaded; }))
            << int(view.player()->status()) << " " << view.player()->errorString().toStdString();
        EXPECT_EQ(view.player()->state(), MediaPlayback::State::stopped);
        EXPECT_EQ(view.player()->hasVideo(), video);
        EXPECT_GT(view.player()->duration(), 900);

        view.playButton()->click();
        ASSERT_TRUE(settle([&] { return view.player()->position() > 300; })) << view.player()->errorString().toStdString();
        EXPECT_EQ(view.player()->state(), MediaPlayback::State::playing);
        view.playButton()->click();
        EXPECT_EQ(view.player()->state(), MediaPlayback::State::paused);
        view.close();
        EXPECT_EQ(view.player(), nullptr);
    }
}
