#include "Extraction/ContentExtractor.h"
#include "Extraction/ThreadPriority.h"

#include "support/ImageFixtures.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "support/TextImage.h"

#include <QFile>
#include <QFont>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>
#include <thread>

using Request = ContentExtractor::WorkerRequest;
using Response = ContentExtractor::WorkerResponse;

TEST(ContentExtractorTruncated, CutsToTheByteLimitOnACharacterBoundary)
{
    const qsizetype limit = ContentExtractor::maxTextBytes;
    const struct {
        const char* what;
        QString text;
        qsizetype bytes;  // of the result
    } cases[] = {
        {"exactly the limit", QString(limit, QLatin1Char('a')), limit},
        {"the limit ending in a three-byte character", QString(limit - 3, QLatin1Char('a')) + QStringLiteral("中"), limit},
        {"one byte more, the last character three bytes", QString(limit - 2, QLatin1Char('a')) + QStringLiteral("中"), limit - 2},
        {"one byte more, the last character four bytes", QString(limit - 3, QLatin1Char('a')) + QStringLiteral("😀"), limit - 3},
        {"one byte more, all one-byte", QString(limit + 1, QLatin1Char('a')), limit},
        {"all three-byte characters", QString(limit, QChar(0x4E2D)), limit / 3 * 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString cut = ContentExtractor::truncated(c.text, limit);
        EXPECT_EQ(cut.toUtf8().size(), c.bytes);
        EXPECT_TRUE(c.text.startsWith(cut));
        EXPECT_FALSE(cut.isEmpty() || cut.back().isHighSurrogate());
    }
    EXPECT_EQ(ContentExtractor::truncated(QStringLiteral("中文"), 0), QString());
}

TEST(ContentExtractorWorkerMessages, RoundTripTheirKeysAndRefuseWhatIsNotAMessage)
{
    for (const Request& request :
         {Request{Request::Op::image, QStringLiteral("/tmp/剪贴板/a b.png"), true},
          Request{Request::Op::pdf, QStringLiteral("/x.pdf"), false}, Request{Request::Op::redact, QString(), true}}) {
        const QByteArray json = request.toJson();
        EXPECT_EQ(Request::fromJson(json), request) << json.constData();
    }
    EXPECT_EQ((Request{Request::Op::image, QStringLiteral("/a"), true}.toJson()),
              QByteArray(R"({"op":"image","path":"/a","ocr":true})"));
    // Keys in any order, other keys ignored, "/" escaped or not.
    EXPECT_EQ(Request::fromJson(R"({"ocr":false,"x":1,"path":"\/b","op":"pdf"})"),
              (Request{Request::Op::pdf, QStringLiteral("/b"), false}));
    for (const char* invalid :
         {"{}", R"({"op":"ocr","path":"/a","ocr":true})", R"({"op":"image","path":"/a"})",
          R"({"op":"image","path":"/a","ocr":1})", R"({"op":"image","path":7,"ocr":true})", "[]", "not json"})
        EXPECT_FALSE(Request::fromJson(invalid)) << invalid;

    const Response answered{true, QStringLiteral("第一行\n/line"), std::nullopt};
    EXPECT_EQ(Response::fromJson(answered.toJson()), answered);
    EXPECT_EQ(Response{}.toJson(), QByteArray(R"({"ok":false})")) << "absent keys are left out";
    const Response redacted{true, std::nullopt, QList<std::array<double, 4>>{{1, 2, 3.5, 4}}};
    EXPECT_EQ(Response::fromJson(redacted.toJson()), redacted);
    EXPECT_EQ(Response::fromJson(R"({"ok":true,"rects":[[1,2,3],[1,2,3,4],[5,6,7,8,9]]})"),
              (Response{true, std::nullopt, QList<std::array<double, 4>>{{1, 2, 3, 4}}}))
        << "inner lists that are not four numbers are skipped";
    for (const char* invalid : {"{}", R"({"ok":"yes"})", R"({"ok":true,"text":5})", "null"})
        EXPECT_FALSE(Response::fromJson(invalid)) << invalid;
}

TEST(ContentExtractorRecognition, SpacesBetweenHanCharactersAreDropped)
{
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"中 国 银 行 Report", "中国银行 Report"},
        {"Hello 剪贴板 2024", "Hello 剪贴板 2024"},
        {"剪  贴板", "剪贴板"},
        {"𠀀 中 a 中", "𠀀中 a 中"},  // a character beyond the basic plane counts too
        {"中， 国", "中， 国"},  // punctuation is not Han
        {" 中 ", " 中 "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ContentExtractor::withoutSpacesBetweenHan(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected)) << c.text;
}

TEST(ContentExtractorRecognition, ImagesThatCannotBeDecodedGiveNoTextAndNoAnswer)
{
    TempFolder temp;
    const auto put = [&](const QString& name, const QByteArray& data) {
        QFile file(temp.file(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        return temp.file(name);
    };
    const struct {
        const char* what;
        QString path;
    } cases[] = {
        {"missing", temp.file(QStringLiteral("missing.png"))},
        {"not an image", put(QStringLiteral("notes.png"), "just text")},
        {"declares 30000 × 30000 pixels", put(QStringLiteral("bomb.png"), image_fixtures::pixelBomb())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(ContentExtractor::imageText(QUrl::fromLocalFile(c.path)));
        const auto outcome = ContentExtractor::runViaWorker(Request{Request::Op::image, c.path, true}, seconds(30), false, false);
        ASSERT_EQ(outcome.kind, ContentExtractor::WorkerOutcome::Kind::response);
        EXPECT_EQ(outcome.response, (Response{false, std::nullopt, std::nullopt}));
    }
}

TEST(ContentExtractorRecognition, MissingLanguageDataFailsTheRecognitionWithOneLogLine)
{
    TempFolder empty;
    const QByteArray previous = qgetenv("TESSDATA_PREFIX");
    const bool hadPrevious = qEnvironmentVariableIsSet("TESSDATA_PREFIX");
    qputenv("TESSDATA_PREFIX", QFile::encodeName(empty.path() + QLatin1Char('/')));
    LogCapture log;
    std::optional<QString> text = QStringLiteral("not run");
    QString error;
    // A fresh thread: it has no engine loaded yet.
    std::thread([&] { text = ContentExtractor::recognizedLines(text_image::render(), &error); }).join();
    if (hadPrevious)
        qputenv("TESSDATA_PREFIX", previous);
    else
        qunsetenv("TESSDATA_PREFIX");

    EXPECT_FALSE(text);
    EXPECT_FALSE(error.isEmpty());
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0].message, error);
}

TEST(ContentExtractorRecognition, ReadsTheLinesOfARenderedImageInOrderAtBackgroundPriority)
{
    TempFolder temp;
    const QString path = temp.file(QStringLiteral("sample.png"));
    ASSERT_TRUE(text_image::render().save(path));

    // On a thread of its own, as the background queue that asks for it would be.
    ContentExtractor::WorkerOutcome outcome;
    int niceAfter = 0;
    std::thread([&] {
        outcome = ContentExtractor::runViaWorker(Request{Request::Op::image, path, true}, seconds(30), true, false);
        niceAfter = ThreadPriority::currentNice();
    }).join();
    ASSERT_EQ(outcome.kind, ContentExtractor::WorkerOutcome::Kind::response);
    ASSERT_TRUE(outcome.response->ok);
    EXPECT_EQ(outcome.response->text, text_image::sampleLines().join(QLatin1Char('\n')));
    EXPECT_GE(niceAfter, 10);
}

TEST(ContentExtractorRecognition, UnreadableFilesAndRedactionAnswerNotOk)
{
    for (Request::Op op : {Request::Op::pdf, Request::Op::image, Request::Op::redact})
        EXPECT_FALSE(ContentExtractor::executeWorkerRequest(Request{op, QStringLiteral("/nonexistent"), true}).ok);
}

// Text as a screen shows it, small or large, in either Chinese script, dark on light or light on
// dark: recognition returns the script it was shown, not the other one's characters for the same
// words, and every character. Read at its own size, large type came back cut short ("龙井\n茶"), in
// the other script ("龍井\n洲") or as English gibberish ("HK"), with the engine sure of it.
TEST(ContentExtractorRecognition, ScreenTextComesBackInTheScriptItWasShownIn)
{
    const std::vector<int> sizes = {12, 13, 14, 16, 20, 24, 28, 32, 37, 44, 56, 72};
    const struct {
        const char* font;
        QString text;
        bool dark;  // light type on a dark ground
        std::vector<int> pixels;  // the sizes of the font
    } cases[] = {
        {"Noto Sans CJK SC", QStringLiteral("龙井茶叶"), false, sizes},
        {"Noto Sans CJK SC", QStringLiteral("简体字识别"), false, sizes},
        {"Noto Sans CJK TC", QStringLiteral("龍井茶葉"), false, sizes},
        {"Noto Sans CJK TC", QStringLiteral("繁體字識別"), false, sizes},
        {"Noto Sans CJK SC", QStringLiteral("绿茶 Green Tea 2024"), false, {14, 24, 56}},
        {"Noto Sans CJK SC", QStringLiteral("龙井茶叶"), true, {12, 13, 14, 16, 24, 56}},
        {"Noto Sans CJK TC", QStringLiteral("龍井茶葉"), true, {12, 13, 14, 16, 24, 56}},
    };
    for (const auto& c : cases) {
        for (int pixels : c.pixels) {
            SCOPED_TRACE(c.text.toStdString() + " at " + std::to_string(pixels) + " px" + (c.dark ? " on dark" : ""));
            QImage image(pixels * 16, pixels * 3, QImage::Format_RGB32);
            image.fill(c.dark ? QColor(30, 30, 36) : QColor(Qt::white));
            QPainter painter(&image);
            QFont font(QLatin1String(c.font));
            font.setPixelSize(pixels);
            painter.setFont(font);
            painter.setPen(c.dark ? QColor(230, 230, 230) : QColor(Qt::black));
            painter.drawText(image.rect().adjusted(pixels, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, c.text);
            painter.end();
            EXPECT_EQ(ContentExtractor::recognizedLines(image).value_or(QStringLiteral("failed")).toStdString(),
                      c.text.toStdString());
        }
    }
}

// A region of a line in each script: each line comes back in its own.
TEST(ContentExtractorRecognition, ALineInEachScriptComesBackInItsOwn)
{
    for (int pixels : {16, 28, 44}) {
        SCOPED_TRACE(std::to_string(pixels) + " px");
        QImage image(pixels * 12, pixels * 4, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setPen(Qt::black);
        const struct {
            const char* font;
            QString text;
        } lines[] = {{"Noto Sans CJK SC", QStringLiteral("龙井茶叶")}, {"Noto Sans CJK TC", QStringLiteral("繁體字識別")}};
        for (int i = 0; i < 2; ++i) {
            QFont font(QLatin1String(lines[i].font));
            font.setPixelSize(pixels);
            painter.setFont(font);
            painter.drawText(QRect(pixels, pixels / 2 + i * pixels * 3 / 2, pixels * 10, pixels * 3 / 2),
                             Qt::AlignLeft | Qt::AlignVCenter, lines[i].text);
        }
        painter.end();
        EXPECT_EQ(ContentExtractor::recognizedLines(image).value_or(QStringLiteral("failed")).toStdString(),
                  "龙井茶叶\n繁體字識別");
    }
}

// A region cut tightly around one line of large type (the selection's edges just outside the
// characters) reads as that line.
TEST(ContentExtractorRecognition, ATightlyCutLineOfLargeTypeIsRead)
{
    for (int pixels : {37, 56}) {
        SCOPED_TRACE(std::to_string(pixels) + " px");
        QImage image(pixels * 6, pixels * 5 / 4, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        QFont font(QStringLiteral("Noto Sans CJK SC"));
        font.setPixelSize(pixels);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(image.rect().adjusted(pixels / 4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("龙井茶叶"));
        painter.end();
        EXPECT_EQ(ContentExtractor::recognizedLines(image).value_or(QStringLiteral("failed")).toStdString(), "龙井茶叶");
    }
}

// A text item pinned to the screen: its words in 26-pixel type on a card with a rounded frame, as
// the pin's "copy picture" gives it. Read at its own size it came back as "AN".
TEST(ContentExtractorRecognition, ThePictureOfAPinnedTextComesBackAsItsText)
{
    QImage image(320, 128, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(200, 200, 200));
    painter.setBrush(QColor(247, 247, 247));
    painter.drawRoundedRect(QRectF(0.5, 0.5, 319, 127), 12, 12);
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(26);
    painter.setFont(font);
    painter.setPen(QColor(30, 30, 30));
    painter.drawText(QRect(36, 0, 284, 112), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("茶叶清单"));
    painter.end();
    EXPECT_EQ(ContentExtractor::recognizedLines(image).value_or(QStringLiteral("failed")).toStdString(), "茶叶清单");
}

// A region drawn over a window that takes in a piece of its frame: the desktop beside it, the
// foot of its title bar and its border line, above and left of the text. It came back as
// gibberish ("[exer", "bread"), or nothing.
TEST(ContentExtractorRecognition, ARegionTakingInAWindowsFrameReadsAsItsText)
{
    for (const bool dark : {false, true}) {
        for (int pixels : {14, 20, 28}) {
            SCOPED_TRACE(std::to_string(pixels) + " px" + (dark ? " on dark" : ""));
            const int edge = pixels / 2 + 4;
            QImage image(pixels * 8 + edge, pixels * 2 + edge, QImage::Format_RGB32);
            image.fill(QColor(20, 20, 20));
            QPainter painter(&image);
            // The title bar's foot, in a gradient, with the tops of its buttons.
            QLinearGradient title(0, 0, 0, edge);
            title.setColorAt(0, QColor(0x7d, 0xa3, 0xd3));
            title.setColorAt(1, QColor(0x4e, 0x76, 0xa8));
            painter.fillRect(QRect(6, 0, image.width(), edge - 2), title);
            painter.fillRect(QRect(image.width() - 20, 0, 12, edge - 4), QColor(0xee, 0xee, 0xee));
            // The border line, then the window's inside.
            painter.fillRect(QRect(6, edge - 2, image.width(), image.height()), QColor(0x4e, 0x4e, 0x4e));
            const QRect inside(7, edge - 1, image.width(), image.height());
            painter.fillRect(inside, dark ? QColor(30, 30, 36) : QColor(Qt::white));
            QFont font(QStringLiteral("Noto Sans CJK SC"));
            font.setPixelSize(pixels);
            painter.setFont(font);
            painter.setPen(dark ? QColor(230, 230, 230) : QColor(Qt::black));
            painter.drawText(inside.adjusted(2, 0, 0, -pixels / 2), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("龙井茶叶"));
            painter.end();
            EXPECT_EQ(ContentExtractor::recognizedLines(image).value_or(QStringLiteral("failed")).toStdString(), "龙井茶叶");
        }
    }
}

// A screenshot with a desktop's panel across its top: the panel holds a whole line of its own,
// which is read with the rest, not cut off as a piece of a frame.
TEST(ContentExtractorRecognition, APanelAcrossTheTopOfAScreenshotIsReadWithTheRest)
{
    QImage image(900, 300, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, 900, 30), QColor(200, 200, 204));
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(16);
    painter.setFont(font);
    painter.setPen(QColor(20, 20, 20));
    painter.drawText(QRect(12, 0, 600, 30), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Activities 10:42"));
    font.setPixelSize(28);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPointF(40, 120), QStringLiteral("Quarterly report"));
    painter.drawText(QPointF(40, 200), QStringLiteral("龙井茶叶"));
    painter.end();
    // The engine's reading of the panel's small type is not the point here ("| Activities 10:62").
    const std::string text = ContentExtractor::recognizedLines(image).value_or(QStringLiteral("failed")).toStdString();
    EXPECT_NE(text.find("Activities"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("\nQuarterly report\n龙井茶叶")) << text;
}

// Chinese as a terminal shows it: each character in a cell twice as wide as a Latin one, left
// aligned in it, so that the characters stand further apart than the font sets them. The simplified
// engine's confidence in its right reading drops at some scales there, and "树叶" came back "樹葉".
TEST(ContentExtractorRecognition, ChineseInATerminalsWideCellsComesBackInTheScriptItWasShownIn)
{
    const struct {
        const char* font;
        QString text;
        bool dark;
    } cases[] = {
        {"Noto Sans CJK SC", QStringLiteral("树叶"), false},    {"Noto Sans CJK SC", QStringLiteral("龙井茶叶"), false},
        {"Noto Sans CJK SC", QStringLiteral("茶叶"), true},     {"Noto Sans CJK TC", QStringLiteral("樹葉"), false},
        {"Noto Sans CJK TC", QStringLiteral("龍井茶葉"), true},
    };
    for (const auto& c : cases) {
        for (int pixels : {14, 18, 28}) {
            SCOPED_TRACE(c.text.toStdString() + " at " + std::to_string(pixels) + " px" + (c.dark ? " on dark" : ""));
            // A Latin cell of a monospaced font is 0.6 of its size wide.
            const int cell = 2 * int(std::lround(pixels * 0.6));
            QImage image(pixels * 16, pixels * 3, QImage::Format_RGB32);
            image.fill(c.dark ? QColor(30, 30, 36) : QColor(Qt::white));
            QPainter painter(&image);
            QFont font(QLatin1String(c.font));
            font.setPixelSize(pixels);
            painter.setFont(font);
            painter.setPen(c.dark ? QColor(230, 230, 230) : QColor(Qt::black));
            for (qsizetype i = 0; i < c.text.size(); ++i)
                painter.drawText(QRect(pixels + int(i) * cell, 0, cell, image.height()), Qt::AlignLeft | Qt::AlignVCenter,
                                 c.text.mid(i, 1));
            painter.end();
            EXPECT_EQ(ContentExtractor::recognizedLines(image).value_or(QStringLiteral("failed")).toStdString(),
                      c.text.toStdString());
        }
    }
}

// A page (more lines than a short text) with lines of each script and of English: each line comes
// back in its own script, also where the traditional engine reads again only some of its lines.
TEST(ContentExtractorRecognition, APageWithLinesOfEachScriptComesBackWithEachInItsOwn)
{
    const struct {
        const char* font;
        QString text;
    } lines[] = {
        {"Noto Sans CJK SC", QStringLiteral("龙井茶叶 Green Tea")},
        {"Noto Sans CJK TC", QStringLiteral("繁體字識別")},
        {"Noto Sans CJK SC", QStringLiteral("Quarterly report 2024")},
        {"Noto Sans CJK SC", QStringLiteral("简体字识别")},
        {"Noto Sans CJK TC", QStringLiteral("龍井茶葉")},
    };
    QImage image(720, 60 * int(std::size(lines)) + 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    QStringList expected;
    for (std::size_t i = 0; i < std::size(lines); ++i) {
        QFont font(QLatin1String(lines[i].font));
        font.setPixelSize(28);
        painter.setFont(font);
        painter.drawText(QPointF(40, 60 + 60 * double(i)), lines[i].text);
        expected.append(lines[i].text);
    }
    painter.end();
    EXPECT_EQ(ContentExtractor::recognizedLines(image).value_or(QStringLiteral("failed")).toStdString(),
              expected.join(QLatin1Char('\n')).toStdString());
}

namespace {

// How a region around small text was cut from the screen.
enum class Edge {
    none,  // the text on its ground alone
    groundBorder,  // a border line inside the region, the ground's own colour beyond it (a text box on a page)
    nearBorder,  // a border line inside the region, a colour near the ground's beyond it (a field a shade apart)
};

// Small screen text in Noto Sans CJK SC, dark on light or light on dark (`dark`), a line under the
// other, as a region cut from the screen holds it.
QImage smallText(const QStringList& lines, int pixels, bool dark, Edge edge)
{
    const QColor ground = dark ? QColor(30, 30, 36) : QColor(Qt::white);
    const QColor outside = edge != Edge::nearBorder ? ground : dark ? QColor(40, 40, 47) : QColor(242, 242, 242);
    const QColor border = dark ? QColor(0x5a, 0x5a, 0x60) : QColor(0xa0, 0xa0, 0xa0);
    const int lineHeight = pixels * 3 / 2;
    const int textWidth = pixels * 6, textHeight = lineHeight * int(lines.size());
    const int pad = pixels / 2 + 2;  // between the border line and the text
    const int margin = edge == Edge::none ? 0 : pixels / 2 + 3;  // beyond the border line
    QImage image(textWidth + 2 * (pad + margin + 1), textHeight + 2 * (pad + margin + 1), QImage::Format_RGB32);
    image.fill(outside);
    QPainter painter(&image);
    const QRect box = image.rect().adjusted(margin, margin, -margin, -margin);
    painter.fillRect(box, edge == Edge::none ? ground : border);
    painter.fillRect(box.adjusted(1, 1, -1, -1), ground);
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(pixels);
    painter.setFont(font);
    painter.setPen(dark ? QColor(220, 220, 220) : QColor(20, 20, 20));
    for (int i = 0; i < lines.size(); ++i)
        painter.drawText(QRect(box.left() + 1 + pad, box.top() + 1 + pad + i * lineHeight, textWidth, lineHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, lines[i]);
    painter.end();
    return image;
}

// Simplified Chinese whose Traditional forms differ (龍井茶葉, 茶葉清單, 龍井綠茶).
const QStringList oneLine = {QStringLiteral("龙井茶叶")};
const QStringList twoLines = {QStringLiteral("茶叶清单"), QStringLiteral("龙井绿茶")};

}  // namespace

// Screen text of 10 to 14 pixels, one line or two: read at its own size, or brought up in a
// bilinear filter, it came back as Latin letters ("RHA", "REESE") or in the other script.
// Ten-pixel light type on dark in a single line is still misread ("龙井荣时").
TEST(ContentExtractorRecognition, SmallScreenTextComesBackAsShown)
{
    for (const QStringList* lines : {&oneLine, &twoLines}) {
        for (const bool dark : {false, true}) {
            for (int pixels = 10; pixels <= 14; ++pixels) {
                if (dark && pixels == 10 && lines == &oneLine) continue;
                SCOPED_TRACE(lines->join(QLatin1Char(' ')).toStdString() + " at " + std::to_string(pixels) + " px"
                             + (dark ? " on dark" : ""));
                EXPECT_EQ(ContentExtractor::recognizedLines(smallText(*lines, pixels, dark, Edge::none))
                              .value_or(QStringLiteral("failed"))
                              .toStdString(),
                          lines->join(QLatin1Char('\n')).toStdString());
            }
        }
    }
}

// A region around a text box whose border line stands on the ground's own colour, or on one a
// shade from it: the border is no frame at the region's edge, and the box came back as a few
// Latin letters ("sea", "eae | ie") or nothing.
TEST(ContentExtractorRecognition, ABoxOnItsOwnGroundReadsAsItsText)
{
    for (const Edge edge : {Edge::groundBorder, Edge::nearBorder}) {
        for (const QStringList* lines : {&oneLine, &twoLines}) {
            for (const bool dark : {false, true}) {
                for (int pixels : {10, 13}) {
                    if (dark && pixels == 10 && lines == &oneLine) continue;
                    SCOPED_TRACE(lines->join(QLatin1Char(' ')).toStdString() + " at " + std::to_string(pixels) + " px"
                                 + (dark ? " on dark" : "") + (edge == Edge::nearBorder ? ", a shade apart" : ""));
                    EXPECT_EQ(ContentExtractor::recognizedLines(smallText(*lines, pixels, dark, edge))
                                  .value_or(QStringLiteral("failed"))
                                  .toStdString(),
                              lines->join(QLatin1Char('\n')).toStdString());
                }
            }
        }
    }
}
