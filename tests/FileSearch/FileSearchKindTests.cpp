// File kinds: the extension sets and the kind test.

#include "Extraction/ContentExtractor.h"
#include "FileSearch/Query/FileSearchKind.h"
#include "FileSearch/Query/FileSearchOptions.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <set>

namespace {

QSet<QString> setOf(const char* words)
{
    const QStringList list = QString::fromLatin1(words).split(u' ');
    return QSet<QString>(list.begin(), list.end());
}

TEST(FileSearchKind, ExtensionSetsHoldExactlyTheirMembers)
{
    EXPECT_EQ(ContentExtractor::textExtensions().size(), 77);
    EXPECT_EQ(ContentExtractor::imageExtensions().size(), 9);
    EXPECT_EQ(FileSearchKind::documentExtensions().size(), 23);
    EXPECT_EQ(FileSearchKind::imageExtensions().size(), 16);
    EXPECT_EQ(FileSearchKind::videoExtensions().size(), 11);
    EXPECT_EQ(FileSearchKind::audioExtensions().size(), 11);
    EXPECT_EQ(FileSearchKind::archiveExtensions().size(), 10);
    EXPECT_EQ(FileSearchKind::codeExtensions(),
              setOf("text json rst tex org adoc ts tsx mts cts js jsx mjs cjs vue svelte py pyi swift m mm c h cpp cc "
                    "cxx hpp hh cs java kt kts scala groovy gradle go rs rb php lua pl r dart sql sh bash zsh fish ps1 "
                    "bat cmd html htm css scss sass less xml yaml yml toml ini cfg conf properties plist srt vtt ass "
                    "ssa lrc sub"));
    EXPECT_EQ(FileSearchKind::codeExtensions().size(), 72);
    EXPECT_TRUE(FileSearchKind::imageExtensions().contains(ContentExtractor::imageExtensions()));
}

TEST(FileSearchKind, RawValuesAreExact)
{
    for (const FileSearchKind::Case c : FileSearchKind::allCases)
        EXPECT_EQ(FileSearchKind::fromRawValue(FileSearchKind(c).rawValue()), FileSearchKind(c));
    EXPECT_EQ(FileSearchKind::fromRawValue(QStringLiteral("PDF")), std::nullopt);
    EXPECT_EQ(FileSearchKind::fromRawValue(QString()), std::nullopt);
}

TEST(FileSearchKind, KindTestByLowerCasedLastExtension)
{
    using K = FileSearchKind;
    struct Case {
        const char* path;
        bool isFolder;
        std::set<K::Case> accepting;  // the single kinds that accept it; `any` always does
    };
    const Case cases[] = {
        {"/d/Report.PDF", false, {K::pdf, K::documents}},
        {"/d/clip.mts", false, {K::video, K::code}},
        {"/d/backup.tar.gz", false, {K::archives}},
        {"/d/notes.txt", false, {K::documents}},
        {"/d/main.cpp", false, {K::code}},
        {"/d/photo.HEIC", false, {K::images}},
        {"/d/x.png", true, {K::folders}},
        {"/Applications/Tool.app", false, {}},
        {"/d/README", false, {}},
        {"/d.git/README", false, {}},
        {"/d/.zshrc", false, {}},
        {"/d/trailing.", false, {}},
        {"/d/sub.png/", false, {K::images}},
    };
    for (const Case& c : cases) {
        const QString path = QString::fromUtf8(c.path);
        FileSearchOptions options;
        EXPECT_TRUE(options.acceptsKind(path, c.isFolder)) << c.path << ": the empty set accepts everything";
        for (const K::Case kind : K::allCases) {
            options.kinds = {kind};
            const bool expected = kind == K::any || c.accepting.contains(kind);
            EXPECT_EQ(options.acceptsKind(path, c.isFolder), expected) << c.path << " " << K(kind).rawValue().toStdString();
        }
    }
    // Several kinds: any one accepting is enough.
    FileSearchOptions options;
    options.kinds = {K::audio, K::pdf};
    EXPECT_TRUE(options.acceptsKind(QStringLiteral("/d/a.pdf"), false));
    EXPECT_TRUE(options.acceptsKind(QStringLiteral("/d/a.flac"), false));
    EXPECT_FALSE(options.acceptsKind(QStringLiteral("/d/a.docx"), false));
}

}  // namespace
