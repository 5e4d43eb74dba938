#include "Platform/UserDefaults.h"

#include "Base/Json.h"

#include "support/TempFolder.h"

#include <QFile>
#include <gtest/gtest.h>

#include <sys/stat.h>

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
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(UserDefaults, ADamagedDocumentIsKeptAsideNotOverwritten)
{
    TempFolder tmp;
    const QString path = tmp.file(QStringLiteral("defaults.json"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{ not json");
    }
    FileUserDefaults d(path);
    EXPECT_TRUE(d.keys().isEmpty());
    d.setBool(QStringLiteral("k"), true);
    QFile aside(path + QStringLiteral(".damaged"));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), QByteArray("{ not json"));
    EXPECT_EQ(FileUserDefaults(path).boolean(QStringLiteral("k")), true);
}
