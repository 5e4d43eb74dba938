#include "Extraction/ContentExtractor.h"

#include "Platform/Sim/SimHost.h"
#include "support/TempFolder.h"
#include "ZipFixtures.h"

#include <QFile>

#include <gtest/gtest.h>

using Kind = ContentExtractor::Kind;
using Outcome = ContentExtractor::Outcome;
using zip_fixtures::Member;

namespace {

QString writeDocument(const TempFolder& temp, const QString& name, const QByteArray& bytes)
{
    QFile file(temp.file(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return file.fileName();
}

QByteArray wordXML(const QByteArray& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
           "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
           + body + "</w:body></w:document>";
}

QByteArray paragraph(const QByteArray& text) { return "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>"; }

QByteArray slideXML(const QList<QByteArray>& paragraphs)
{
    QByteArray xml = "<p:sld xmlns:a=\"a\" xmlns:p=\"p\"><p:cSld><p:spTree><p:sp><p:txBody>";
    for (const QByteArray& p : paragraphs) xml += "<a:p><a:r><a:t>" + p + "</a:t></a:r></a:p>";
    return xml + "</p:txBody></p:sp></p:spTree></p:cSld></p:sld>";
}

}  // namespace

TEST(OfficeText, WordDocuments)
{
    TempFolder temp;
    const QByteArray body = "<w:p/><w:p></w:p>"
                            + QByteArray("<w:p><w:r><w:t>Hello</w:t><w:tab/><w:t xml:space=\"preserve\">world</w:t></w:r></w:p>")
                            + "<w:p/><w:p/><w:p/>" + paragraph("中文 &amp; more") + "<w:sectPr><w:pgSz/></w:sectPr>";
    QByteArray encrypted = zip_fixtures::archive({{"word/document.xml", wordXML(body)}});
    zip_fixtures::setCentralFlags(encrypted, 0, 1);
    const struct {
        const char* what;
        QByteArray file;
        Outcome outcome;
    } cases[] = {
        {"paragraphs, a tab, empty paragraphs",
         zip_fixtures::archive({{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", wordXML(body)}}),
         Outcome::withText(QStringLiteral("Hello world\n中文 & more\n"))},
        {"no document part", zip_fixtures::archive({{"word/styles.xml", wordXML(paragraph("x"))}}), Outcome::none()},
        {"an encrypted document part", encrypted, Outcome::none()},
        {"no text", zip_fixtures::archive({{"word/document.xml", wordXML("<w:p/>")}}), Outcome::none()},
        {"not an archive", "PK\x03\x04 not really", Outcome::none()},
        {"malformed XML keeps what came before",
         zip_fixtures::archive({{"word/document.xml", wordXML(paragraph("kept") + "<w:p><w:t>also</w:p>" + paragraph("lost"))}}),
         Outcome::withText(QStringLiteral("kept\nalso"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ContentExtractor::read(writeDocument(temp, QStringLiteral("doc.docx"), c.file), Kind::docx), c.outcome);
    }
}

TEST(OfficeText, PresentationsInSlideOrderThenNotes)
{
    SimHost::Scope sim;  // part names sort in the user's language
    TempFolder temp;
    const QByteArray file = zip_fixtures::archive({
        {"ppt/notesSlides/notesSlide1.xml", slideXML({"note one"})},
        {"ppt/slides/slide10.xml", slideXML({"ten"})},
        {"ppt/slides/slide2.xml", slideXML({})},
        {"ppt/slides/slide9.xml", slideXML({"nine", "第九页"})},
        {"ppt/slides/slide1.xml", slideXML({"one"})},
        {"ppt/slides/_rels/slide1.xml.rels", slideXML({"relations"})},
        {"ppt/slides/slide3.txt", slideXML({"not xml"})},
    });
    EXPECT_EQ(ContentExtractor::read(writeDocument(temp, QStringLiteral("deck.pptx"), file), Kind::pptx),
              Outcome::withText(QStringLiteral("one\n\nnine\n第九页\n\nten\n\nnote one\n")));
    const QByteArray empty = zip_fixtures::archive({{"ppt/slides/slide1.xml", slideXML({})}});
    EXPECT_EQ(ContentExtractor::read(writeDocument(temp, QStringLiteral("empty.pptx"), empty), Kind::pptx), Outcome::none());
}

TEST(OfficeText, Workbooks)
{
    TempFolder temp;
    const QByteArray shared = "<sst><si><t>名前</t><rPh><t>なまえ</t></rPh></si><si><r><t>rich "
                              "</t></r><r><t>text</t></r></si></sst>";
    const QByteArray numbers = "<worksheet><sheetData><row><c><v>1</v></c><c t=\"s\"><v>0</v></c></row></sheetData></worksheet>";
    const QByteArray inline1 = "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>inline A</t></is></c>"
                               "<c t=\"inlineStr\"><is><t>inline "
                               "B</t><rPh><t>skip</t></rPh></is></c></row></sheetData></worksheet>";
    const QByteArray hugeShared = "<sst><si><t>" + QByteArray(600'000, 's') + "</t></si></sst>";
    const struct {
        const char* what;
        QList<Member> members;
        std::optional<QString> text;  // none: noText
    } cases[] = {
        {"numbers only: the shared strings",
         {{"xl/sharedStrings.xml", shared}, {"xl/worksheets/sheet1.xml", numbers}},
         QStringLiteral("名前\nrich text\n")},
        {"inline strings, sheets in archive order",
         {{"xl/worksheets/sheet2.xml", inline1}, {"xl/sharedStrings.xml", shared}, {"xl/worksheets/sheet1.xml", numbers}},
         QStringLiteral("名前\nrich text\n\ninline A\ninline B\n")},
        {"no shared strings", {{"xl/worksheets/sheet1.xml", inline1}}, QStringLiteral("inline A\ninline B\n")},
        {"shared strings over 512 KiB are the whole result",
         {{"xl/sharedStrings.xml", hugeShared}, {"xl/worksheets/sheet1.xml", inline1}},
         QString(ContentExtractor::maxTextBytes, QLatin1Char('s'))},
        {"nothing", {{"xl/worksheets/sheet1.xml", numbers}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome outcome = ContentExtractor::read(
            writeDocument(temp, QStringLiteral("book.xlsx"), zip_fixtures::archive(c.members)), Kind::xlsx);
        EXPECT_EQ(outcome, c.text ? Outcome::withText(*c.text) : Outcome::none());
    }
}

TEST(OfficeText, HostileDocuments)
{
    SimHost::Scope sim;  // part names sort in the user's language
    TempFolder temp;
    const QString secretPath = temp.file(QStringLiteral("secret.txt"));
    {
        QFile secret(secretPath);
        ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
        secret.write("TOP-SECRET-CONTENT");
    }
    const QByteArray external = "<?xml version=\"1.0\"?><!DOCTYPE w:document [<!ENTITY xxe SYSTEM \"file://"
                                + QFile::encodeName(secretPath) + "\">]><w:document><w:body>" + paragraph("before")
                                + paragraph("&xxe;") + paragraph("after") + "</w:body></w:document>";
    QByteArray laughs = "<?xml version=\"1.0\"?><!DOCTYPE w:document [<!ENTITY lol0 \"lol\">";
    for (int i = 1; i <= 9; ++i)
        laughs += "<!ENTITY lol" + QByteArray::number(i) + " \""
                  + QByteArray("&lol" + QByteArray::number(i - 1) + ";").repeated(10) + "\">";
    laughs += "]><w:document><w:body>" + paragraph("before") + paragraph("&lol9;") + "</w:body></w:document>";

    const Outcome fromExternal = ContentExtractor::read(
        writeDocument(temp, QStringLiteral("external.docx"), zip_fixtures::archive({{"word/document.xml", external}})),
        Kind::docx);
    ASSERT_EQ(fromExternal.kind, Outcome::Kind::text);
    EXPECT_TRUE(fromExternal.text.startsWith(QStringLiteral("before\n")));
    EXPECT_FALSE(fromExternal.text.contains(QStringLiteral("SECRET")));

    const Outcome fromLaughs = ContentExtractor::read(
        writeDocument(temp, QStringLiteral("laughs.docx"), zip_fixtures::archive({{"word/document.xml", laughs}})), Kind::docx);
    ASSERT_EQ(fromLaughs.kind, Outcome::Kind::text);
    EXPECT_TRUE(fromLaughs.text.startsWith(QStringLiteral("before\n")));
    EXPECT_LT(fromLaughs.text.size(), 100'000);
}

TEST(OfficeText, LargePartsAndDocumentsStayBounded)
{
    SimHost::Scope sim;
    TempFolder temp;
    // A part of more than 512 KiB of text: cut to 512 KiB.
    QByteArray many;
    for (int i = 0; i < 40'000; ++i) many += paragraph("段落 paragraph " + QByteArray::number(i));
    const Outcome fromLarge = ContentExtractor::read(
        writeDocument(temp, QStringLiteral("large.docx"), zip_fixtures::archive({{"word/document.xml", wordXML(many)}})),
        Kind::docx);
    ASSERT_EQ(fromLarge.kind, Outcome::Kind::text);
    EXPECT_GE(fromLarge.text.toUtf8().size(), ContentExtractor::maxTextBytes - 3);
    EXPECT_LE(fromLarge.text.toUtf8().size(), ContentExtractor::maxTextBytes);
    EXPECT_TRUE(fromLarge.text.startsWith(QStringLiteral("段落 paragraph 0\n段落 paragraph 1\n")));

    // A document that grew past what is loaded whole is not read.
    const QByteArray padded = zip_fixtures::archive(
        {{"word/document.xml", wordXML(paragraph("text"))},
         {"pad", QByteArray(int(ContentExtractor::maxDocumentFileBytes), 'p'), true}});
    ASSERT_GT(padded.size(), ContentExtractor::maxDocumentFileBytes);
    EXPECT_EQ(ContentExtractor::read(writeDocument(temp, QStringLiteral("padded.docx"), padded), Kind::docx), Outcome::none());
    const QByteArray fits = zip_fixtures::archive(
        {{"word/document.xml", wordXML(paragraph("text"))},
         {"pad", QByteArray(int(ContentExtractor::maxDocumentFileBytes) - 400, 'p'), true}});
    ASSERT_LE(fits.size(), ContentExtractor::maxDocumentFileBytes);
    EXPECT_EQ(ContentExtractor::read(writeDocument(temp, QStringLiteral("fits.docx"), fits), Kind::docx),
              Outcome::withText(QStringLiteral("text\n")));
}

TEST(OfficeText, AZipBombIsReadOnlyWithinItsBudget)
{
    SimHost::Scope sim;
    TempFolder temp;
    // A zip bomb: parts that each inflate to 60 MiB. Parts are read until 256 MiB of XML have been
    // read, never further (each part's parse ends at its malformed end tag, after its text).
    QList<Member> bomb;
    const QByteArray padding(60 * 1024 * 1024, ' ');
    for (int i = 1; i <= 6; ++i) {
        const QByteArray name = "ppt/slides/slide" + QByteArray::number(i) + ".xml";
        bomb.append({name, "<p:sld><a:p><a:t>part " + QByteArray::number(i) + "</a:t></a:p></x>" + padding});
    }
    EXPECT_EQ(ContentExtractor::read(writeDocument(temp, QStringLiteral("bomb.pptx"), zip_fixtures::archive(bomb)), Kind::pptx),
              Outcome::withText(QStringLiteral("part 1\n\npart 2\n\npart 3\n\npart 4\n\npart 5\n")));
}
