#include "FileSearch/Index/FileMatcher.h"

#include "Platform/Sim/SimFileManager.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimVolumes.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"

#include <QFile>

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <vector>

using FileMatcher::Query;

namespace {

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

std::vector<QString> texts(const std::vector<FileMatcher::Term>& terms)
{
    std::vector<QString> out;
    for (const FileMatcher::Term& t : terms) out.push_back(t.text);
    return out;
}

using Folders = std::vector<std::set<QString>>;

struct ParseCase {
    const char* raw;
    bool literal;
    bool plain;
    std::vector<QString> terms;
    Folders folders;
    std::optional<Query::DirectoryInput> directoryInput;
    std::optional<QString> absolutePath;
    std::optional<std::vector<QString>> nameTerms;
    std::optional<QString> contentText;  // absent: the raw text
    std::vector<std::string> suffixes;
};

class FileMatcherTest : public testing::Test {
protected:
    SimHost::Scope host;
    void SetUp() override
    {
        host->simFileManager().setHomeDirectory(QStringLiteral("/home/me"));
        host->simFileManager().setVolumeFolders({QStringLiteral("/media/me")});
    }
    void mountShare()
    {
        Volumes::Mount root{QStringLiteral("/"), QStringLiteral("ext4"), QStringLiteral("/dev/sda1"), {}, 1, 1};
        Volumes::Mount share{QStringLiteral("/mnt/team"), QStringLiteral("cifs"), QStringLiteral("//FileServer/Team"), {}, 2, 2};
        host->simVolumes().setTable({root, share});
    }
    static FileMatcher::Aliases fixedAliases() { return FileMatcher::makeFolderAliases(QStringLiteral("/nonexistent"), {}); }

    void check(const ParseCase& c)
    {
        SCOPED_TRACE(c.raw);
        const Query query(q(c.raw), fixedAliases());
        EXPECT_EQ(query.isLiteral, c.literal);
        EXPECT_EQ(query.isPlainName, c.plain);
        EXPECT_EQ(texts(query.terms), c.terms);
        EXPECT_EQ(query.folders, c.folders);
        EXPECT_EQ(query.directoryInput, c.directoryInput);
        EXPECT_EQ(query.absolutePath, c.absolutePath);
        EXPECT_EQ(query.nameTerms ? std::optional(texts(*query.nameTerms)) : std::nullopt, c.nameTerms);
        EXPECT_EQ(query.contentText, c.contentText ? *c.contentText : q(c.raw));
        EXPECT_EQ(query.filters.suffixes, c.suffixes);
    }
};

using DI = Query::DirectoryInput;
const QString none;

TEST_F(FileMatcherTest, ParsesTheTypedForms)
{
    const std::vector<ParseCase> cases = {
        // Quotes: the four pairs make the text literal, and a literal text takes no filter token.
        {"\"Report 2024 *.pdf\"", true, true, {q("report"), q("2024"), q("*.pdf")}, {}, {}, {}, {}, q("Report 2024 *.pdf"), {}},
        {"“Report 2024”", true, true, {q("report"), q("2024")}, {}, {}, {}, {}, q("Report 2024"), {}},
        {"‘Report’", true, true, {q("report")}, {}, {}, {}, {}, q("Report"), {}},
        {"'x'", true, true, {q("x")}, {}, {}, {}, {}, q("x"), {}},
        {"\"", false, true, {q("\"")}, {}, {}, {}, {}, q("\""), {}},
        {"”x“", false, true, {q("”x“")}, {}, {}, {}, {}, q("”x“"), {}},
        {"report *.pdf", false, true, {q("report")}, {}, {}, {}, {}, q("report"), {".pdf"}},
        {"  Annual\u3000Report\u00a0X ",
         false,
         true,
         {q("annual"), q("report"), q("x")},
         {},
         {},
         {},
         {},
         q("Annual\u3000Report\u00a0X"),
         {}},
        {"", false, true, {}, {}, {}, {}, {}, q(""), {}},
        // Paths.
        {"~/Documents/",
         false,
         false,
         {q("documents")},
         {{q("home")}, {q("me")}},
         DI{q("/home/me/Documents"), true},
         q("/home/me/Documents"),
         {},
         {},
         {}},
        {"/Users/me/Doc",
         false,
         false,
         {q("doc")},
         {{q("users")}, {q("me")}},
         DI{q("/Users/me"), false},
         q("/Users/me/Doc"),
         {},
         {},
         {}},
        {"/", false, false, {}, {}, DI{q("/"), true}, {}, {}, {}, {}},
        {"/a/b/../c", false, false, {q("c")}, {{q("a")}}, DI{q("/a"), false}, q("/a/c"), {}, {}, {}},
        {"/a/./b/", false, false, {q("b")}, {{q("a")}}, DI{q("/a/b"), true}, q("/a/b"), {}, {}, {}},
        {"/../..", false, false, {}, {}, DI{q("/"), false}, {}, {}, {}, {}},
        {"My\\ Folder/file.txt", false, false, {q("file.txt")}, {{q("my folder")}}, {}, {}, {}, {}, {}},
        {"C:\\Users\\name", false, false, {q("name")}, {{q("users")}}, {}, q("/Users/name"), {}, {}, {}},
        {"file:///Users/me/My%20Docs/",
         false,
         false,
         {q("my"), q("docs")},
         {{q("users")}, {q("me")}},
         DI{q("/Users/me/My Docs"), true},
         q("/Users/me/My Docs"),
         {},
         {},
         {}},
        {"file:///tmp/x/*.pdf",
         false,
         false,
         {q("*.pdf")},
         {{q("tmp")}, {q("x")}},
         DI{q("/tmp/x"), false},
         q("/tmp/x/*.pdf"),
         {},
         {},
         {}},
        {"proj/src/main", false, false, {q("main")}, {{q("proj")}, {q("src")}}, {}, {}, std::vector{q("proj:src:main")}, {}, {}},
        {"proj\\src\\main", false, false, {q("main")}, {{q("proj")}, {q("src")}}, {}, {}, {}, {}, {}},
        {" proj/My Main ",
         false,
         false,
         {q("my"), q("main")},
         {{q("proj")}},
         {},
         {},
         std::vector{q("proj:my"), q("main")},
         {},
         {}},
        {"桌面/报告", false, false, {q("报告")}, {{q("桌面"), q("desktop")}}, {}, {}, std::vector{q("桌面:报告")}, {}, {}},
        {"Videos/Clip", false, false, {q("clip")}, {{q("videos"), q("movies")}}, {}, {}, std::vector{q("videos:clip")}, {}, {}},
        // A filter token in the last component: the words are the content text, and neither an
        // absolute path nor name terms remain.
        {"/a/b report *.pdf",
         false,
         false,
         {q("b"), q("report")},
         {{q("a")}},
         DI{q("/a"), false},
         {},
         {},
         q("b report"),
         {".pdf"}},
        {"a/b/*.pdf/", false, false, {q("*.pdf")}, {{q("a")}, {q("b")}}, {}, {}, std::vector{q("a:b:*.pdf:")}, {}, {}},
    };
    for (const ParseCase& c : cases) check(c);
}

TEST_F(FileMatcherTest, NetworkPathsBecomeTheMountedShare)
{
    // Without the share mounted: the first volume folder, then share and rest (which do not exist).
    check({"\\\\fileserver\\team\\docs\\a.txt",
           false,
           false,
           {q("a.txt")},
           {{q("media")}, {q("me")}, {q("team")}, {q("docs")}},
           {},
           q("/media/me/team/docs/a.txt"),
           {},
           {},
           {}});
    check({"\\\\server", false, false, {q("server")}, {}, {}, q("/server"), {}, {}, {}});
    mountShare();
    check({"\\\\fileserver\\team\\docs\\a.txt",
           false,
           false,
           {q("a.txt")},
           {{q("mnt")}, {q("team")}, {q("docs")}},
           {},
           q("/mnt/team/docs/a.txt"),
           {},
           {},
           {}});
    check({"\\\\FILESERVER\\Team", false, false, {q("team")}, {{q("mnt")}}, {}, q("/mnt/team"), {}, {}, {}});
}

TEST_F(FileMatcherTest, UserFoldersWithLocalNamesAreAliases)
{
    TempFolder tmp;
    const QString file = tmp.path() + QStringLiteral("/user-dirs.dirs");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/桌面\"\nXDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n"
            "XDG_MUSIC_DIR=\"/data/Musik\"\n");
    f.close();
    const FileMatcher::Aliases aliases = FileMatcher::makeFolderAliases(file, QStringLiteral("/home/me"));
    EXPECT_EQ(aliases.value(q("desktop")), q("桌面"));
    EXPECT_EQ(aliases.value(q("music")), q("musik"));
    EXPECT_FALSE(aliases.contains(q("documents")));  // the same name: no pair
    EXPECT_EQ(aliases.value(q("桌面")), q("desktop"));  // the fixed pairs stay
    EXPECT_EQ(aliases.size(), 17);

    const Query query(q("desktop/报告"), aliases);
    EXPECT_EQ(query.folders, (Folders{{q("desktop"), q("桌面")}}));
}

// The user's own table follows their "user-dirs.dirs": a folder renamed there (or the file written
// anew by the desktop) is the alias of the next query, and a missing file leaves the fixed pairs.
TEST_F(FileMatcherTest, TheUsersFolderAliasesFollowTheirUserDirsFile)
{
    TempFolder tmp;
    host->simFileManager().setHomeDirectory(tmp.path());
    ScopedEnvironment config("XDG_CONFIG_HOME", tmp.path().toUtf8());
    const QString file = tmp.path() + QStringLiteral("/user-dirs.dirs");
    const auto write = [&](const QByteArray& text) {
        QFile f(file + QStringLiteral(".new"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        QFile::remove(file);
        // xdg-user-dirs-update writes the file aside and renames it into place.
        ASSERT_TRUE(QFile::rename(file + QStringLiteral(".new"), file));
    };
    write("XDG_DOWNLOAD_DIR=\"$HOME/下载\"\n");
    EXPECT_EQ(FileMatcher::folderAliases().value(q("downloads")), q("下载"));
    EXPECT_EQ(Query(q("downloads/报告")).folders, (Folders{{q("downloads"), q("下载")}}));
    write("XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n");
    EXPECT_EQ(FileMatcher::folderAliases().value(q("downloads")), q("téléchargements"));
    EXPECT_EQ(Query(q("downloads/报告")).folders, (Folders{{q("downloads"), q("téléchargements")}}));
    ASSERT_TRUE(QFile::remove(file));
    EXPECT_FALSE(FileMatcher::folderAliases().contains(q("downloads")));
}

TEST_F(FileMatcherTest, HomophoneVariant)
{
    const std::optional<Query> two = Query(q("报告")).withHomophones();
    ASSERT_TRUE(two);
    ASSERT_EQ(two->terms.size(), 1u);
    EXPECT_EQ(two->terms[0].text, q("报告"));
    EXPECT_EQ(two->terms[0].pronunciation, (std::vector<std::uint8_t>{'b', 'a' | 0x80, 'o' | 0x80, 'g', 'a' | 0x80, 'o' | 0x80}));
    EXPECT_EQ(two->fullName, Query(q("报告")).fullName);

    // Two words, one ideograph each, count together; the ASCII word keeps no pronunciation.
    const std::optional<Query> mixed = Query(q("报 告 pdf")).withHomophones();
    ASSERT_TRUE(mixed);
    EXPECT_TRUE(mixed->terms[0].pronunciation);
    EXPECT_TRUE(mixed->terms[1].pronunciation);
    EXPECT_FALSE(mixed->terms[2].pronunciation);

    EXPECT_FALSE(Query(q("报")).withHomophones());
    EXPECT_FALSE(Query(q("\"报告\"")).withHomophones());
    EXPECT_FALSE(Query(q("a/报告")).withHomophones());
    EXPECT_FALSE(Query(q("report")).withHomophones());
    // A character whose reading is not plain ASCII marks the encoding: that term keeps none, and
    // with no other term there is no variant.
    EXPECT_FALSE(Query(q("报告é")).withHomophones());
}

TEST_F(FileMatcherTest, FolderBonus)
{
    const Query query(q("proj/src/main"), fixedAliases());
    const std::vector<std::pair<const char*, double>> cases = {
        {"/Users/me/proj/src", 40},
        {"/Users/me/proj/src/sub", 30},
        {"/x/src", 10},
        {"/x/y", 0},
        {"/PROJ/Src", 40},
        {"/src/proj", 20},
        {"/", 0},
    };
    for (const auto& [path, bonus] : cases) EXPECT_EQ(query.folderBonus(q(path)), bonus) << path;
    EXPECT_EQ(Query(q("main")).folderBonus(q("/proj/src")), 0);
    // An alias set matches either name.
    EXPECT_EQ(Query(q("桌面/报告"), fixedAliases()).folderBonus(q("/home/me/Desktop")), 40);
}

TEST_F(FileMatcherTest, WordStarts)
{
    const std::vector<std::pair<const char*, bool>> cases = {
        {"a b", true},   {"a(b", true},   {"a-b", true},   {"a.b", true},    {"a[b", true},   {"a_b", true},
        {"aBb", false},  {"a1b", false},  {"a/b", false},  {"a]b", false},   {"年。b", true}, {"年「b", true},
        {"年！b", true}, {"年（b", true}, {"年／b", true}, {"年＠b", false}, {"年ab", false},
    };
    for (const auto& [text, expected] : cases) {
        const QByteArray bytes = QByteArray(text);
        const qsizetype p = bytes.size() - 1;
        EXPECT_EQ(FileMatcher::isWordStart(reinterpret_cast<const std::uint8_t*>(bytes.constData()), p), expected) << text;
    }
}

TEST_F(FileMatcherTest, TermsAndWorkerCopies)
{
    const FileMatcher::Term t(q("Cafe\u0301"));
    EXPECT_EQ(t.text, q("café"));
    EXPECT_FALSE(t.isASCII);
    EXPECT_EQ(t.bytes.size(), 5u);
    EXPECT_TRUE(FileMatcher::Term(q("ABC")).isASCII);

    const Query query(q("proj/src/Main Entry"), fixedAliases());
    const Query copy = query.workerCopy();
    EXPECT_EQ(copy, query);
    for (size_t i = 0; i < query.terms.size(); ++i) EXPECT_NE(copy.terms[i].bytes.data(), query.terms[i].bytes.data());
    EXPECT_NE(copy.nameTerms->front().bytes.data(), query.nameTerms->front().bytes.data());
}

TEST_F(FileMatcherTest, PastedParagraphParses)
{
    QString paragraph;
    for (int i = 0; i < 20000; ++i) paragraph += QStringLiteral("报告 a/b\\ ");
    const Query query(paragraph);
    EXPECT_FALSE(query.isPlainName);
    const Query plain(QString(100000, QChar(0x62A5)));
    ASSERT_EQ(plain.terms.size(), 1u);
    const std::optional<Query> homophones = plain.withHomophones();
    ASSERT_TRUE(homophones);
    // The encoding reads at most 1,000 characters: 1,000 syllables of three letters ("bao").
    EXPECT_EQ(homophones->terms[0].pronunciation->size(), 1000u * 3);
}

}  // namespace
