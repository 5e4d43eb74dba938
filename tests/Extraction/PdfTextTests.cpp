#include "Extraction/ContentExtractor.h"

#include "support/TempFolder.h"
#include "support/TextImage.h"

#include <QFile>
#include <QFont>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <thread>

using Kind = ContentExtractor::Kind;
using Outcome = ContentExtractor::Outcome;

namespace {

// A PDF of one page per entry: its text lines, or an image drawn over the whole page.
QString writePdf(const QString& path, const QList<QStringList>& pages, const QImage& pageImage = {},
                 const QString& family = QStringLiteral("Noto Sans CJK SC"))
{
    QPdfWriter writer(path);
    writer.setResolution(72);
    const QSizeF pageSize = pageImage.isNull() ? QSizeF(400, 300) : QSizeF(pageImage.size());
    writer.setPageSize(QPageSize(pageSize, QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    QFont font(family);
    font.setPixelSize(18);
    painter.setFont(font);
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (i > 0) writer.newPage();
        if (!pageImage.isNull()) {
            painter.drawImage(QRectF(QPointF(0, 0), pageSize), pageImage);
            continue;
        }
        for (qsizetype line = 0; line < pages[i].size(); ++line) painter.drawText(QPointF(20, 40 + 30 * line), pages[i][line]);
    }
    painter.end();
    return path;
}

Outcome readOnThread(const QString& path, Kind kind)
{
    Outcome outcome;
    std::thread([&] { outcome = ContentExtractor::read(path, kind); }).join();
    return outcome;
}

QString squeezed(QString s) { return s.remove(QLatin1Char(' ')).remove(QLatin1Char('\n')); }

}  // namespace

TEST(PdfText, PagesInOrderUpToTheHundredth)
{
    TempFolder temp;
    const QString three = writePdf(temp.file(QStringLiteral("three.pdf")),
                                   {{QStringLiteral("First page 中国银河")},
                                    {QStringLiteral("Second 搜索结果"), QStringLiteral("two lines")},
                                    {QStringLiteral("Third 剪贴板历史")}});
    const std::optional<QString> text = ContentExtractor::pdfTextInProcess(QUrl::fromLocalFile(three), false);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->count(QLatin1Char('\n')) >= 3, true);
    const QString flat = squeezed(*text);
    const qsizetype first = flat.indexOf(QStringLiteral("Firstpage中国银河"));
    const qsizetype second = flat.indexOf(QStringLiteral("Second搜索结果twolines"));
    const qsizetype third = flat.indexOf(QStringLiteral("Third剪贴板历史"));
    EXPECT_TRUE(first >= 0 && second > first && third > second) << text->toStdString();
    const Outcome outcome = readOnThread(three, Kind::pdf);
    ASSERT_EQ(outcome.kind, Outcome::Kind::text);
    EXPECT_EQ(outcome.text, *text);

    QList<QStringList> many;
    for (int i = 1; i <= 120; ++i) many.append({QStringLiteral("P%1Q").arg(i)});
    const std::optional<QString> hundred = ContentExtractor::pdfTextInProcess(
        QUrl::fromLocalFile(writePdf(temp.file(QStringLiteral("many.pdf")), many, {}, QStringLiteral("DejaVu Sans"))), false);
    ASSERT_TRUE(hundred);
    EXPECT_TRUE(hundred->contains(QStringLiteral("P1Q")));
    EXPECT_TRUE(hundred->contains(QStringLiteral("P100Q")));
    EXPECT_FALSE(hundred->contains(QStringLiteral("P101Q")));
}

TEST(PdfText, LockedBrokenAndMissingFilesGiveNone)
{
    TempFolder temp;
    const QString plain = writePdf(temp.file(QStringLiteral("plain.pdf")), {{QStringLiteral("secret words")}});
    const QString locked = temp.file(QStringLiteral("locked.pdf"));
    const QString qpdf = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
    ASSERT_FALSE(qpdf.isEmpty()) << "qpdf is installed by scripts/setup";
    QProcess encrypt;
    encrypt.start(qpdf, {QStringLiteral("--encrypt"), QStringLiteral("user-pw"), QStringLiteral("owner-pw"),
                         QStringLiteral("256"), QStringLiteral("--"), plain, locked});
    ASSERT_TRUE(encrypt.waitForFinished(30'000));
    ASSERT_EQ(encrypt.exitCode(), 0);

    QFile broken(temp.file(QStringLiteral("broken.pdf")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF");
    broken.close();
    QFile cut(temp.file(QStringLiteral("cut.pdf")));
    QFile whole(plain);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly) && cut.open(QIODevice::WriteOnly));
    cut.write(whole.readAll().left(200));
    cut.close();

    for (const QString& path : {locked, broken.fileName(), cut.fileName(), temp.file(QStringLiteral("missing.pdf"))}) {
        SCOPED_TRACE(path.toStdString());
        const std::optional<QString> text = ContentExtractor::pdfTextInProcess(QUrl::fromLocalFile(path), true);
        EXPECT_TRUE(!text || text->trimmed().isEmpty());
        EXPECT_EQ(readOnThread(path, Kind::pdf), Outcome::none());
    }
    EXPECT_FALSE(ContentExtractor::pdfTextInProcess(QUrl::fromLocalFile(locked), false));
}

TEST(PdfText, PagesWithoutATextLayerAreRecognisedWhileImagesAreRead)
{
    TempFolder temp;
    const QString scanned = writePdf(temp.file(QStringLiteral("scanned.pdf")), {{}, {}}, text_image::render());

    const std::optional<QString> recognized = ContentExtractor::pdfTextInProcess(QUrl::fromLocalFile(scanned), true);
    ASSERT_TRUE(recognized);
    // Each page's lines and a line feed; the engine may misread a character of the rendering.
    const QStringList pages = recognized->split(QLatin1Char('\n'));
    ASSERT_EQ(pages.size(), 5) << recognized->toStdString();
    EXPECT_TRUE(pages[0].startsWith(QStringLiteral("Hello")) && pages[0].endsWith(QStringLiteral("2024")));
    EXPECT_TRUE(pages[1].startsWith(QStringLiteral("中国")) && pages[1].endsWith(QStringLiteral("Report")));
    EXPECT_EQ(pages[2], pages[0]);
    EXPECT_EQ(pages[3], pages[1]);
    EXPECT_EQ(ContentExtractor::pdfTextInProcess(QUrl::fromLocalFile(scanned), false), QStringLiteral("\n\n"));

    // No page is started for recognition once the budget has passed.
    EXPECT_EQ(ContentExtractor::pdfTextInProcess(QUrl::fromLocalFile(scanned), true, Duration::zero()), QString());

    const bool previous = ContentExtractor::readsImages().read();
    ContentExtractor::readsImages().write(false);
    EXPECT_EQ(readOnThread(scanned, Kind::pdf), Outcome::none());
    ContentExtractor::readsImages().write(true);
    EXPECT_EQ(readOnThread(scanned, Kind::pdf), Outcome::withText(*recognized));
    ContentExtractor::readsImages().write(previous);
}
