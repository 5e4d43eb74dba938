#include "Platform/UserDefaults.h"

#include "Base/Json.h"
#include "Platform/Linux/FileUserDefaults.h"
#include "Platform/Sim/MemoryUserDefaults.h"
#include "support/LogCapture.h"
#include "support/OrdinaryUser.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <limits>
#include <thread>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The stored document's value for `key`, as the file holds it now.
std::optional<Json> storedValue(const QString& path, const char* key)
{
    const auto document = JsonIO::parse(readFile(path));
    if (!document || !document->contains(key)) return std::nullopt;
    return (*document)[key];
}

// Waits (bounded) for the defaults' own queue to have written what a test expects.
bool eventually(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

ino_t inode(const QString& path)
{
    struct stat st { };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

}  // namespace

TEST(UserDefaults, TypedReadsAnswerOnlyForTheirType)
{
    MemoryUserDefaults d;
    d.setBool(QStringLiteral("b"), true);
    d.setInteger(QStringLiteral("i"), 42);
    d.setNumber(QStringLiteral("x"), 1.5);
    d.setString(QStringLiteral("s"), QStringLiteral("文"));
    d.setData(QStringLiteral("data"), QByteArray("\x00\x01\xff", 3));
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC);
    d.setDate(QStringLiteral("date"), when);
    d.setStringList(QStringLiteral("list"), {QStringLiteral("en")});
    d.set(QStringLiteral("dict"), Json::object({{"k", 1}}));

    EXPECT_EQ(d.boolean(QStringLiteral("b")), true);
    EXPECT_EQ(d.integer(QStringLiteral("i")), 42);
    EXPECT_EQ(d.number(QStringLiteral("x")), 1.5);
    EXPECT_EQ(d.number(QStringLiteral("i")), 42.0);  // an integer is a number
    EXPECT_EQ(d.string(QStringLiteral("s")), QStringLiteral("文"));
    EXPECT_EQ(d.data(QStringLiteral("data")), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(d.date(QStringLiteral("date")), when);
    EXPECT_EQ(d.stringList(QStringLiteral("list")), QStringList{QStringLiteral("en")});
    EXPECT_TRUE(d.dictionary(QStringLiteral("dict")).has_value());

    // Another type reads as absent.
    EXPECT_FALSE(d.boolean(QStringLiteral("i")));
    EXPECT_FALSE(d.integer(QStringLiteral("x")));
    EXPECT_FALSE(d.integer(QStringLiteral("b")));
    EXPECT_FALSE(d.string(QStringLiteral("i")));
    EXPECT_FALSE(d.data(QStringLiteral("s")));
    EXPECT_FALSE(d.dictionary(QStringLiteral("data")));
    EXPECT_FALSE(d.stringList(QStringLiteral("s")));
    EXPECT_FALSE(d.date(QStringLiteral("i")));
    EXPECT_FALSE(d.string(QStringLiteral("missing")));
    // A stored date beyond any calendar reads as absent.
    for (const Json& far : {Json(1e300), Json(-1e300), Json(std::int64_t(9'000'000'000'000'000'000))}) {
        d.set(QStringLiteral("far"), Json::object({{"$date", far}}));
        EXPECT_FALSE(d.date(QStringLiteral("far"))) << far.dump();
    }

    d.remove(QStringLiteral("s"));
    EXPECT_FALSE(d.object(QStringLiteral("s")));
}

TEST(UserDefaults, FileDefaultsSurviveReopeningAndAreOwnerOnly)
{
    TempFolder tmp;
    const QString path = tmp.file(QStringLiteral("conf/defaults.json"));
    {
        FileUserDefaults d(path);
        d.setData(QStringLiteral("config.v1"), QByteArray(R"({"keyboard":{}})"));
        d.setStringList(QStringLiteral("AppleLanguages"), {QStringLiteral("en")});
        d.setBool(QStringLiteral("gone"), true);
        d.remove(QStringLiteral("gone"));
    }
    FileUserDefaults reopened(path);
    EXPECT_EQ(reopened.data(QStringLiteral("config.v1")), QByteArray(R"({"keyboard":{}})"));
    EXPECT_EQ(reopened.stringList(QStringLiteral("AppleLanguages")), QStringList{QStringLiteral("en")});
    EXPECT_FALSE(reopened.object(QStringLiteral("gone")));
    struct stat st { };
    ::stat(QFile::encodeName(path).constData(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(UserDefaults, ChangesGatherForHalfASecondAndAreWrittenTogetherOffTheCaller)
{
    TempFolder tmp;
    FakeScheduler clock;
    const QString path = tmp.file(QStringLiteral("conf/defaults.json"));
    FileUserDefaults d(path, clock);
    d.setInteger(QStringLiteral("a"), 1);
    d.setInteger(QStringLiteral("b"), 2);
    EXPECT_EQ(d.integer(QStringLiteral("b")), 2);  // readers see a change at once
    clock.advance(0.4);
    EXPECT_FALSE(QFile::exists(path));
    clock.advance(0.1);
    ASSERT_TRUE(eventually([&] { return storedValue(path, "b") == Json(2); }));
    EXPECT_EQ(storedValue(path, "a"), Json(1));
    // Both changes went in that one write: nothing is left for a flush to write.
    const ino_t written = inode(path);
    EXPECT_TRUE(d.flush());
    EXPECT_EQ(inode(path), written);

    // The next change waits for its own half second.
    d.setInteger(QStringLiteral("a"), 3);
    clock.advance(0.3);
    EXPECT_EQ(storedValue(path, "a"), Json(1));
    clock.advance(0.2);
    EXPECT_TRUE(eventually([&] { return storedValue(path, "a") == Json(3); }));
}

TEST(UserDefaults, AChangeFollowedAtOnceByTerminationIsOnDisk)
{
    TempFolder tmp;
    FakeScheduler clock;  // never advanced: the coalescing timer never fires
    const QString path = tmp.file(QStringLiteral("defaults.json"));
    {
        FileUserDefaults d(path, clock);
        d.setString(QStringLiteral("k"), QStringLiteral("flushed"));
        EXPECT_TRUE(d.flush());  // what termination calls
        EXPECT_EQ(storedValue(path, "k"), Json("flushed"));
        d.setString(QStringLiteral("k"), QStringLiteral("destroyed"));
    }
    EXPECT_EQ(storedValue(path, "k"), Json("destroyed"));
}

TEST(UserDefaults, AFailedWriteIsLoggedAndTriedAgainWithTheNextChange)
{
    TempFolder tmp;
    FakeScheduler clock;
    const QString blocker = tmp.file(QStringLiteral("conf"));
    writeFile(blocker, "a file where the folder goes");
    const QString path = blocker + QStringLiteral("/defaults.json");
    LogCapture log;
    FileUserDefaults d(path, clock);
    d.setBool(QStringLiteral("first"), true);
    EXPECT_FALSE(d.flush());
    EXPECT_EQ(log.count(QStringLiteral("用户设置保存失败")), 1);

    ASSERT_TRUE(QFile::remove(blocker));
    d.setBool(QStringLiteral("second"), true);
    EXPECT_TRUE(d.flush());
    EXPECT_EQ(storedValue(path, "first"), Json(true));
    EXPECT_EQ(storedValue(path, "second"), Json(true));
}

TEST(UserDefaults, ANonFiniteNumberIsRefusedAndTheRestStillSaves)
{
    TempFolder tmp;
    FakeScheduler clock;
    const QString path = tmp.file(QStringLiteral("defaults.json"));
    LogCapture log;
    FileUserDefaults d(path, clock);
    d.setNumber(QStringLiteral("x"), 1.5);
    for (double bad : {std::numeric_limits<double>::infinity(), std::nan("")}) {
        d.setNumber(QStringLiteral("x"), bad);
        d.set(QStringLiteral("nested"), Json::object({{"a", Json::array({1, bad})}}));
    }
    EXPECT_EQ(log.count(QStringLiteral("非有限")), 4);
    EXPECT_EQ(d.number(QStringLiteral("x")), 1.5);
    EXPECT_FALSE(d.object(QStringLiteral("nested")));
    d.setBool(QStringLiteral("later"), true);
    EXPECT_TRUE(d.flush());
    EXPECT_EQ(storedValue(path, "later"), Json(true));
    EXPECT_EQ(log.count(QStringLiteral("用户设置保存失败")), 0);
}

// A document that cannot be used is moved aside under a name no earlier copy has, and reading
// starts empty; what is saved later goes to a new file.
TEST(UserDefaults, AnUnusableDocumentIsMovedAsideUnderAFreshName)
{
    struct Case {
        const char* what;
        std::function<void(const QString& path)> make;
    };
    const QByteArray deep = QByteArray(100'000, '[') + QByteArray(100'000, ']');
    const Case cases[] = {
        {"not json", [](const QString& p) { writeFile(p, "{ not json"); }},
        {"not an object", [](const QString& p) { writeFile(p, "[1]"); }},
        {"nested far too deep", [&](const QString& p) { writeFile(p, deep); }},
        // Unreadable although present; a folder is unreadable as a file even for root.
        {"a folder in its place", [](const QString& p) { ASSERT_TRUE(QDir().mkpath(p + QStringLiteral("/inside"))); }},
        // Read at start on the main thread: a FIFO must not hold it, nor a huge file fill the
        // memory (sparse here).
        {"a FIFO in its place", [](const QString& p) { ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0); }},
        {"larger than the limit",
         [](const QString& p) {
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             ASSERT_TRUE(f.write("{}") == 2 && f.resize(FileUserDefaults::fileLimit + 1));
         }},
        {"a link to a FIFO in its place",
         [](const QString& p) {
             ASSERT_EQ(::mkfifo(QFile::encodeName(p + QStringLiteral(".elsewhere")).constData(), 0600), 0);
             ASSERT_TRUE(QFile::link(p + QStringLiteral(".elsewhere"), p));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder tmp;
        FakeScheduler clock;
        const QString path = tmp.file(QStringLiteral("defaults.json"));
        writeFile(path + QStringLiteral(".damaged"), "an earlier copy");
        c.make(path);
        LogCapture log;
        FileUserDefaults d(path, clock);
        EXPECT_TRUE(d.keys().isEmpty());
        EXPECT_EQ(log.count(QStringLiteral("已移到：") + path + QStringLiteral(".damaged-2")), 1);
        EXPECT_EQ(readFile(path + QStringLiteral(".damaged")), QByteArray("an earlier copy"));
        EXPECT_TRUE(QFileInfo::exists(path + QStringLiteral(".damaged-2")));
        d.setBool(QStringLiteral("k"), true);
        ASSERT_TRUE(d.flush());
        EXPECT_EQ(FileUserDefaults(path, clock).boolean(QStringLiteral("k")), true);
    }
}

// A configuration kept elsewhere (a dotfiles folder) through a link is read where it is.
TEST(UserDefaults, ALinkedDocumentIsRead)
{
    TempFolder tmp;
    FakeScheduler clock;
    const QString path = tmp.file(QStringLiteral("defaults.json"));
    writeFile(tmp.file(QStringLiteral("kept-elsewhere.json")), R"({"k":true})");
    ASSERT_TRUE(QFile::link(tmp.file(QStringLiteral("kept-elsewhere.json")), path));
    LogCapture log;
    FileUserDefaults d(path, clock);
    EXPECT_EQ(d.boolean(QStringLiteral("k")), true);
    EXPECT_EQ(log.count(QStringLiteral("已移到")), 0);
}

TEST(UserDefaults, AnUnreadableDocumentThatCannotBeMovedIsNeverOverwritten)
{
    TempFolder tmp;
    ASSERT_EQ(::chmod(QFile::encodeName(tmp.path()).constData(), 0755), 0);
    const QString folder = tmp.file(QStringLiteral("conf"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/defaults.json");
    writeFile(path, R"({"kept":true})");

    const bool refused = asOrdinaryUser(
        [&] {
            // Unreadable, and its folder does not let it be renamed.
            if (::chmod(QFile::encodeName(path).constData(), 0) != 0) return false;
            if (::chmod(QFile::encodeName(folder).constData(), 0500) != 0) return false;
            FakeScheduler clock;
            LogCapture log;
            bool ok = true;
            {
                FileUserDefaults d(path, clock);
                ok &= d.keys().isEmpty();
                d.setBool(QStringLiteral("a"), true);
                ok &= !d.flush();
                d.setBool(QStringLiteral("b"), true);
                ok &= !d.flush();
                ok &= d.boolean(QStringLiteral("b")) == true;  // the run goes on in memory
            }
            ok &= log.count(QStringLiteral("本次运行不保存设置")) == 1;
            ok &= log.count(QStringLiteral("不覆盖它")) == 3;  // each refused save, the last at the end
            ::chmod(QFile::encodeName(folder).constData(), 0755);
            ::chmod(QFile::encodeName(path).constData(), 0600);
            return ok;
        },
        {folder, path});
    EXPECT_TRUE(refused);
    EXPECT_EQ(readFile(path), QByteArray(R"({"kept":true})"));
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("defaults.json")});
}
