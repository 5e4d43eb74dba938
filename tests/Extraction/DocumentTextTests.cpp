#include "Extraction/ContentExtractor.h"

#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <QFile>
#include <QImage>
#include <QStringDecoder>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

using Kind = ContentExtractor::Kind;
using Outcome = ContentExtractor::Outcome;

namespace {

QString writeFile(const TempFolder& temp, const QString& name, const QByteArray& bytes)
{
    QFile file(temp.file(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return file.fileName();
}

struct ImagesRead {
    explicit ImagesRead(bool on) : previous(ContentExtractor::readsImages().read()) { ContentExtractor::readsImages().write(on); }
    ~ImagesRead() { ContentExtractor::readsImages().write(previous); }
    bool previous;
};

}  // namespace

TEST(ContentExtractorKinds, FileNamesAndTheirKinds)
{
    EXPECT_EQ(ContentExtractor::textExtensions().size(), 77);
    EXPECT_EQ(ContentExtractor::imageExtensions().size(), 9);
    EXPECT_EQ(ContentExtractor::kinds().size(), 90);
    EXPECT_EQ(ContentExtractor::generatedNames().size(), 10);

    const struct {
        const char* name;
        std::optional<Kind> kind;
    } cases[] = {
        {"~$Report.docx", std::nullopt}, {"app.min.js", std::nullopt},      {"package-lock.json", std::nullopt},
        {"Makefile", std::nullopt},      {"notes.", std::nullopt},          {"Cargo.lock", std::nullopt},
        {"app.MIN.js", Kind::text},      {"Package-Lock.json", Kind::text}, {"Notes.TXT", Kind::text},
        {"main.rs", Kind::text},         {"Report.docx", Kind::docx},       {"Deck.PPTX", Kind::pptx},
        {"Sheet.xlsx", Kind::xlsx},      {"paper.pdf", Kind::pdf},          {"scan.PNG", Kind::image},
        {"archive.zip", std::nullopt},   {".bashrc", std::nullopt},         {"a.tar.gz", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ContentExtractor::kind(QString::fromUtf8(c.name)), c.kind) << c.name;
    {
        const ImagesRead off(false);
        EXPECT_EQ(ContentExtractor::kind(QStringLiteral("scan.PNG")), std::nullopt);
        EXPECT_EQ(ContentExtractor::kind(QStringLiteral("paper.pdf")), Kind::pdf);
    }

    for (int raw = -1; raw <= 6; ++raw)
        EXPECT_EQ(ContentExtractor::kindFromRawValue(raw).has_value(), raw >= 0 && raw <= 5) << raw;
    EXPECT_LT(Kind::text, Kind::image);
}

TEST(ContentExtractorModes, HelperRequestTakesTheArgumentAfterTheSwitchAndOcrAnywhere)
{
    using R = ContentExtractor::HelperRequest;
    const struct {
        QStringList arguments;
        std::optional<R> request;
    } cases[] = {
        {{"--extract-pdf-text", "/d/a b.pdf"}, R{Kind::pdf, "/d/a b.pdf", false}},
        {{"--ocr", "--extract-pdf-text", "/d/a.pdf"}, R{Kind::pdf, "/d/a.pdf", true}},
        {{"--extract-pdf-text", "/d/a.pdf", "--ocr"}, R{Kind::pdf, "/d/a.pdf", true}},
        {{"--extract-image-text", "/d/a.png"}, R{Kind::image, "/d/a.png", false}},
        // The switch last: no request from that row; the other row still counts.
        {{"--extract-pdf-text"}, std::nullopt},
        {{"--extract-image-text", "/i.png", "--extract-pdf-text"}, R{Kind::image, "/i.png", false}},
        {{"--extract-pdf-text", "/p.pdf", "--extract-image-text", "/i.png"}, R{Kind::pdf, "/p.pdf", false}},
        {{"--extract-pdf-text=/p.pdf"}, std::nullopt},
    };
    for (const auto& c : cases) {
        QStringList arguments = c.arguments;
        arguments.prepend(QStringLiteral("/opt/Tovrane.app/Contents/MacOS/Tovrane"));
        EXPECT_EQ(ContentExtractor::helperRequest(arguments), c.request) << c.arguments.join(QLatin1Char(' ')).toStdString();
    }
}

TEST(ContentExtractorText, FilesDecodeToTheirTextOrToNone)
{
    TempFolder temp;
    const qsizetype limit = ContentExtractor::maxTextBytes;
    const QByteArray zhong = "\xE4\xB8\xAD";  // 中 in UTF-8

    // 3 MiB whose 1 MiB boundary falls one byte into a three-byte character.
    QByteArray big = "ab";
    while (big.size() < 3 * 1024 * 1024) big += zhong;
    const QString bigText = QString::fromUtf8(big);

    QByteArray lateZero(20'000, 'x');
    lateZero[10'000] = '\0';
    QString lateZeroText(20'000, QLatin1Char('x'));
    lateZeroText[10'000] = QLatin1Char(' ');

    const QString utf16Text = QStringLiteral("UTF-16 文本");
    QByteArray utf16LE("\xFF\xFE", 2), utf16BE("\xFE\xFF", 2);
    for (const QChar c : utf16Text) {
        utf16LE += char(c.unicode() & 0xFF), utf16LE += char(c.unicode() >> 8);
        utf16BE += char(c.unicode() >> 8), utf16BE += char(c.unicode() & 0xFF);
    }

    const QByteArray cutShort = "\xE4\xB8\xAD\xE6\x96\x87\xE4\xB8";  // 中文 and two bytes of 中

    const struct {
        const char* what;
        QString name;
        QByteArray bytes;
        Outcome outcome;
    } cases[] = {
        {"3 MiB cut inside a character", "big.txt", big, Outcome::withText(ContentExtractor::truncated(bigText, limit))},
        // Not cut by the read: not trimmed, so not UTF-8; as GB 18030 the pairs decode.
        {"ending inside a character", "cut.txt", cutShort, Outcome::withText(QStringDecoder("GB18030")(cutShort))},
        {"a zero byte among the first 8,192", "zero.txt", QByteArray("abc\0def", 7), Outcome::none()},
        {"a zero byte further on", "late.txt", lateZero, Outcome::withText(lateZeroText)},
        {"UTF-16 LE with a mark", "le.txt", utf16LE, Outcome::withText(utf16Text)},
        {"UTF-16 BE with a mark", "be.txt", utf16BE, Outcome::withText(utf16Text)},
        {"UTF-16 LE without its mark", "nomark.txt", utf16LE.mid(2), Outcome::none()},
        {"UTF-16 with half a character", "half.txt", utf16LE.chopped(1), Outcome::none()},
        {"empty", "empty.txt", QByteArray(), Outcome::none()},
        {"only a mark", "mark.txt", "\xEF\xBB\xBF", Outcome::none()},
        {"spaces and line feeds", "blank.txt", " \n \n\t ", Outcome::none()},
        {"a mark and UTF-8", "marked.txt",
         "\xEF\xBB\xBF"
         "caf\xC3\xA9",
         Outcome::withText(QStringLiteral("café"))},
        {"GBK", "gbk.txt", "\xD6\xD0\xCE\xC4\xC4\xDA\xC8\xDD", Outcome::withText(QStringLiteral("中文内容"))},
        {"exactly the limit", "limit.txt", QByteArray(limit, 'a'), Outcome::withText(QString(limit, QLatin1Char('a')))},
        {"one byte more", "over.txt", QByteArray(limit + 1, 'a'), Outcome::withText(QString(limit, QLatin1Char('a')))},
        {"one byte more, cut back to a character", "overzh.txt", QByteArray(limit - 2, 'a') + zhong,
         Outcome::withText(QString(limit - 2, QLatin1Char('a')))},
        {"a web page (extension in any case)", "page.HTML", "<p>Hello&nbsp;<b>world</b></p><script>x()</script>",
         Outcome::withText(QStringLiteral(" Hello  world \n "))},
        {"JSON (extension in any case)", "data.JSON", R"({"k":"\u4e2d"})", Outcome::withText(QStringLiteral("{\"k\":\"中\"}"))},
        {"JSON escapes in a text file stay", "data.txt", R"(\u4e2d)", Outcome::withText(QStringLiteral("\\u4e2d"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = writeFile(temp, c.name, c.bytes);
        const Outcome outcome = ContentExtractor::read(path, Kind::text);
        EXPECT_EQ(outcome.kind, c.outcome.kind);
        EXPECT_TRUE(outcome.text == c.outcome.text) << outcome.text.left(80).toStdString();
        EXPECT_LE(outcome.text.toUtf8().size(), limit);
    }
    EXPECT_EQ(ContentExtractor::read(temp.file(QStringLiteral("missing.txt")), Kind::text), Outcome::none());
}

TEST(ContentExtractorText, DecodingDropsACutCharacterOnlyForATruncatedRead)
{
    const QByteArray cut = QByteArray("ab\xE4\xB8\xAD") + "\xE4\xB8";
    EXPECT_EQ(ContentExtractor::decodeText(cut, true), QStringLiteral("ab中"));
    EXPECT_NE(ContentExtractor::decodeText(cut, false), QStringLiteral("ab中"));
    // A step that would drop every byte is not tried.
    EXPECT_EQ(ContentExtractor::decodeText("\xE4", true), std::nullopt);
    EXPECT_EQ(ContentExtractor::decodeText("\xFF", false), std::nullopt);
    // Invalid UTF-8 that is not GB 18030 either: never replaced silently.
    EXPECT_EQ(ContentExtractor::decodeText("abc\x80", false), std::nullopt);
}

TEST(ContentExtractorText, WebPagesBecomePlainText)
{
    const struct {
        const char* html;
        const char* text;
    } cases[] = {
        {"a&amp;lt;b", "a&lt;b"},
        {"&#x4E2D;&#X4e2d;&#20013;", "中中中"},
        {"&#xD800;&#1114112;&#99999999999;", "&#xD800;&#1114112;&#99999999999;"},
        {"&#x1F600;&#65;", "😀A"},
        {"before<script type=x>alert(1)", "before "},
        {"a<SCRIPT>x</script >b<style>p{}</STYLE>c<!-- note -->d<!-- open", "a b c d "},
        {"one<br/>two<BR>three</p>four</H2>five</li>six", "one\ntwo\nthree\nfour\nfive\nsix"},
        {"<bra>x</pre>y", " x y"},
        {"a<b", "a<b"},
        {"&nbsp;&lt;&gt;&quot;&#39;&apos;", " <>\"''"},
        {"<a href=\"x\">link</a> text", " link  text"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ContentExtractor::htmlText(QString::fromUtf8(c.html)), QString::fromUtf8(c.text)) << c.html;
}

TEST(ContentExtractorText, HostileWebPagesFinish)
{
    // A run of "<" without a ">": no tag search from every "<" to the end of the text.
    const QString opens(1'000'000, QLatin1Char('<'));
    EXPECT_EQ(ContentExtractor::htmlText(opens), opens);
    const QString scripts = QStringLiteral("<script").repeated(140'000);
    EXPECT_EQ(ContentExtractor::htmlText(scripts).size(), scripts.size());
    const QString unclosed = QStringLiteral("<p>") + QStringLiteral("<script>") + QString(1'000'000, QLatin1Char('x'));
    EXPECT_EQ(ContentExtractor::htmlText(unclosed), QStringLiteral("  "));
    // A large ordinary page is still cleaned whole.
    const QString page = QStringLiteral("<div class=\"row\"><span>cell &amp; text</span><br></div><!-- c -->").repeated(15'000)
                         + QStringLiteral("<style>") + QString(200'000, QLatin1Char('s')) + QStringLiteral("</style>end");
    const QString cleaned = ContentExtractor::htmlText(page);
    EXPECT_FALSE(cleaned.contains(QLatin1Char('<')));
    EXPECT_EQ(cleaned.count(QStringLiteral("cell & text")), 15'000);
    EXPECT_TRUE(cleaned.endsWith(QStringLiteral(" end")));
}

TEST(ContentExtractorText, JSONEscapesAreDecoded)
{
    const struct {
        const char* json;
        const char* text;
    } cases[] = {
        {R"("\u4e2d\u6587")", "\"中文\""},
        {R"(\ud83d\ude00)", "😀"},
        {R"(\uD83Dx)", "x"},
        {R"(\ude00x)", "x"},
        {R"(\ud83d\u0041)", "A"},
        {R"(\\u0041)", R"(\\u0041)"},
        {R"(\u00g1 \u12)", R"(\u00g1 \u12)"},
        {R"(a\n\"b\"\u0041)", R"(a\n\"b\"A)"},
        {"end\\", "end\\"},
        {"no escapes \\n", "no escapes \\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ContentExtractor::unescapeJSON(QString::fromUtf8(c.json)), QString::fromUtf8(c.text)) << c.json;
}

TEST(ContentExtractorText, FIFOsAndLinksToThemAnswerAtOnce)
{
    TempFolder temp;
    const QString fifo = temp.file(QStringLiteral("pipe.txt"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    std::atomic<int> workerCalls = 0;
    ContentExtractor::setWorkerRunnerForTesting([&](const ContentExtractor::WorkerRequest& request, Duration, bool, bool) {
        ++workerCalls;
        return ContentExtractor::WorkerOutcome::answered(ContentExtractor::executeWorkerRequest(request));
    });
    for (const char* name : {"link.txt", "link.docx", "link.xlsx", "link.png", "link.pdf"}) {
        const QString link = temp.file(QString::fromUtf8(name));
        ASSERT_EQ(::symlink(QFile::encodeName(fifo).constData(), QFile::encodeName(link).constData()), 0);
        EXPECT_EQ(ContentExtractor::read(link, *ContentExtractor::kind(link.section(QLatin1Char('/'), -1))), Outcome::none())
            << name;
    }
    EXPECT_EQ(ContentExtractor::read(fifo, Kind::text), Outcome::none());
    EXPECT_EQ(workerCalls, 1) << "only the PDF goes to the worker, which refuses it";
    ContentExtractor::setWorkerRunnerForTesting({});
}

TEST(ContentExtractorText, SmallImagesAreNotSentToTheWorkerAndItsAnswersMap)
{
    TempFolder temp;
    QList<ContentExtractor::WorkerRequest> requests;
    ContentExtractor::WorkerOutcome answer = ContentExtractor::WorkerOutcome::answered({true, QStringLiteral("seen\0text"), {}});
    ContentExtractor::setWorkerRunnerForTesting(
        [&](const ContentExtractor::WorkerRequest& request, Duration timeout, bool background, bool indexing) {
            EXPECT_EQ(timeout, seconds(60));
            EXPECT_TRUE(background && indexing);
            requests.append(request);
            return answer;
        });
    const auto image = [&](int width, int height) {
        QImage picture(width, height, QImage::Format_RGB32);
        picture.fill(Qt::white);
        const QString path = temp.file(QStringLiteral("%1x%2.png").arg(width).arg(height));
        EXPECT_TRUE(picture.save(path));
        return path;
    };
    EXPECT_EQ(ContentExtractor::read(image(150, 150), Kind::image), Outcome::none());
    EXPECT_EQ(ContentExtractor::read(image(99, 1000), Kind::image), Outcome::none());
    EXPECT_TRUE(requests.isEmpty());
    const QString sent = image(100, 200);
    EXPECT_EQ(ContentExtractor::read(sent, Kind::image), Outcome::withText(QStringLiteral("seen text")));
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0], (ContentExtractor::WorkerRequest{ContentExtractor::WorkerRequest::Op::image, sent, true}));

    const QString pdf = temp.file(QStringLiteral("x.pdf"));
    {
        const ImagesRead off(false);
        ContentExtractor::read(pdf, Kind::pdf);
        EXPECT_EQ(requests.last(), (ContentExtractor::WorkerRequest{ContentExtractor::WorkerRequest::Op::pdf, pdf, false}));
    }
    const struct {
        const char* what;
        ContentExtractor::WorkerOutcome answer;
        Outcome outcome;
        int logLines;
    } cases[] = {
        {"not ok", ContentExtractor::WorkerOutcome::answered({false, QStringLiteral("x"), {}}), Outcome::none(), 0},
        {"no text", ContentExtractor::WorkerOutcome::answered({true, std::nullopt, {}}), Outcome::none(), 0},
        {"blank text", ContentExtractor::WorkerOutcome::answered({true, QStringLiteral(" \n"), {}}), Outcome::none(), 0},
        {"failed", ContentExtractor::WorkerOutcome::failure(), Outcome::none(), 1},
        {"no answer", ContentExtractor::WorkerOutcome::unanswered(), Outcome::later(), 0},
        {"cancelled", ContentExtractor::WorkerOutcome::unanswered(ContentExtractor::WorkerOutcome::Reason::cancelled),
         Outcome::later(), 0},
        {"deadline passed", ContentExtractor::WorkerOutcome::unanswered(ContentExtractor::WorkerOutcome::Reason::deadlinePassed),
         Outcome{Outcome::Kind::retryLater, {}, true}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        answer = c.answer;
        EXPECT_EQ(ContentExtractor::read(pdf, Kind::pdf), c.outcome);
        ASSERT_EQ(log.records().size(), size_t(c.logLines));
        if (c.logLines) {
            EXPECT_EQ(log.records()[0].message, QStringLiteral("内容索引：读不了 ") + pdf);
        }
    }
    ContentExtractor::setWorkerRunnerForTesting({});
}
