#include "Platform/Linux/DesktopEntries.h"
#include "Platform/Linux/LinuxLoginItem.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// The Exec value's argument list by the Desktop Entry rules (after the string escapes, which the
// entry reader undoes): "%%" is a literal "%", a double-quoted argument takes "\" before `"`,
// "`", "$" and "\" as escapes. Reserved characters outside quotes make the value invalid (nullopt).
std::optional<QStringList> parseExecArguments(const QString& exec)
{
    QStringList args;
    QString current;
    bool inArg = false;
    for (int i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (c == QLatin1Char('%')) {
            if (i + 1 < exec.size() && exec[i + 1] == QLatin1Char('%')) {
                current += c;
                ++i;
                inArg = true;
                continue;
            }
            return std::nullopt;  // a field code: we write none
        }
        if (c == QLatin1Char(' ')) {
            if (inArg) args << current;
            current.clear();
            inArg = false;
            continue;
        }
        if (c == QLatin1Char('"')) {
            inArg = true;
            for (++i;; ++i) {
                if (i >= exec.size()) return std::nullopt;
                const QChar q = exec[i];
                if (q == QLatin1Char('"')) break;
                if (q == QLatin1Char('\\')) {
                    if (i + 1 >= exec.size()) return std::nullopt;
                    const QChar e = exec[++i];
                    if (!QStringLiteral("\"`$\\").contains(e)) return std::nullopt;
                    current += e;
                    continue;
                }
                if (q == QLatin1Char('%')) {
                    if (i + 1 < exec.size() && exec[i + 1] == QLatin1Char('%'))
                        ++i;
                    else
                        return std::nullopt;
                }
                current += q;
            }
            continue;
        }
        if (QStringLiteral("\t\n'\\><~|&;$*?#()`").contains(c)) return std::nullopt;
        current += c;
        inArg = true;
    }
    if (inArg) args << current;
    return args;
}

}  // namespace

namespace LoginItemTestsFixtures {

class LinuxLoginItemTest : public ::testing::Test {
protected:
    LinuxLoginItem item(const QString& executable)
    {
        return LinuxLoginItem({[this] { return temp.file(QStringLiteral("config")); }, QStringLiteral("org.example.Tovrane"),
                               [executable] { return executable; }});
    }
    QString entry() const { return temp.file(QStringLiteral("config/autostart/org.example.Tovrane.desktop")); }
    void writeEntry(const QByteArray& text)
    {
        QFile file(entry());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    TempFolder temp;
};

}  // namespace LoginItemTestsFixtures
using LoginItemTestsFixtures::LinuxLoginItemTest;

TEST_F(LinuxLoginItemTest, TheEntryStartsExactlyTheBundleExecutableWhateverItsPathHolds)
{
    const QStringList paths = {
        QStringLiteral("/opt/Tovrane.app/Contents/MacOS/Tovrane"),
        QStringLiteral("/home/a b/My Apps/Tovrane.app/Contents/MacOS/Tovrane"),
        QStringLiteral("/home/x/\"quoted\" 'single'/Tovrane.app/Contents/MacOS/Tovrane"),
        QStringLiteral("/home/x/$HOME `id` $(id)/Tovrane.app/Contents/MacOS/Tovrane"),
        QStringLiteral("/home/x/100% %f %U %%/Tovrane.app/Contents/MacOS/Tovrane"),
        QStringLiteral("/home/x/back\\slash\\\\two\\s\\n/Tovrane.app/Contents/MacOS/Tovrane"),
        QStringLiteral("/home/x/中文 ;&|<>*?#~/Tovrane.app/Contents/MacOS/Tovrane"),
    };
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        auto login = item(path);
        ASSERT_FALSE(login.registerItem().has_value());
        const auto read = DesktopEntries::read(entry());
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->values.value(QStringLiteral("Type")), QStringLiteral("Application"));
        EXPECT_EQ(read->values.value(QStringLiteral("Name")), QStringLiteral("Tovrane"));
        EXPECT_EQ(read->values.value(QStringLiteral("X-GNOME-Autostart-enabled")), QStringLiteral("true"));
        const auto args = parseExecArguments(read->values.value(QStringLiteral("Exec")));
        ASSERT_TRUE(args.has_value()) << read->values.value(QStringLiteral("Exec")).toStdString();
        EXPECT_EQ(*args, QStringList{path});
        EXPECT_EQ(login.status(), LoginItem::Status::enabled);
    }
}

TEST_F(LinuxLoginItemTest, APathWithAControlCharacterIsRefusedAndNothingIsWritten)
{
    for (const QString& path : {QStringLiteral("/tmp/a\nExec=/bin/evil/Tovrane.app/Contents/MacOS/Tovrane"),
                                QStringLiteral("/tmp/a\rb/Tovrane.app/Contents/MacOS/Tovrane"),
                                QStringLiteral("/tmp/a\tb/Tovrane.app/Contents/MacOS/Tovrane"),
                                QStringLiteral("/tmp/a\x1b[0m/Tovrane.app/Contents/MacOS/Tovrane")}) {
        auto login = item(path);
        EXPECT_EQ(login.registerItem(), LoginItem::Error::unsafePath);
        EXPECT_FALSE(QFileInfo::exists(entry()));
        EXPECT_EQ(login.status(), LoginItem::Status::notRegistered);
    }
}

TEST_F(LinuxLoginItemTest, TheDesktopSwitchingTheEntryOffReadsAsNotRegistered)
{
    auto login = item(QStringLiteral("/opt/Tovrane.app/Contents/MacOS/Tovrane"));
    EXPECT_EQ(login.status(), LoginItem::Status::notRegistered);
    ASSERT_FALSE(login.registerItem().has_value());
    EXPECT_EQ(login.status(), LoginItem::Status::enabled);

    writeEntry("[Desktop Entry]\nType=Application\nName=Tovrane\nExec=/x\nHidden=true\n");
    EXPECT_EQ(login.status(), LoginItem::Status::notRegistered);
    writeEntry("[Desktop Entry]\nType=Application\nName=Tovrane\nExec=/x\nX-GNOME-Autostart-enabled=false\n");
    EXPECT_EQ(login.status(), LoginItem::Status::notRegistered);
    // Registering again writes a working entry over the switched-off one.
    ASSERT_FALSE(login.registerItem().has_value());
    EXPECT_EQ(login.status(), LoginItem::Status::enabled);
}

TEST_F(LinuxLoginItemTest, UnregisterRemovesOnlyTheProgramsOwnEntry)
{
    auto login = item(QStringLiteral("/opt/Tovrane.app/Contents/MacOS/Tovrane"));
    ASSERT_FALSE(login.registerItem().has_value());
    const QString other = temp.file(QStringLiteral("config/autostart/other.desktop"));
    QFile file(other);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Desktop Entry]\nType=Application\nExec=/bin/true\n");
    file.close();

    EXPECT_FALSE(login.unregisterItem().has_value());
    EXPECT_FALSE(QFileInfo::exists(entry()));
    EXPECT_TRUE(QFileInfo::exists(other));
    EXPECT_EQ(QDir(temp.file(QStringLiteral("config/autostart"))).entryList(QDir::Files),
              QStringList{QStringLiteral("other.desktop")});
    EXPECT_EQ(login.status(), LoginItem::Status::notRegistered);
    // Nothing to remove is no failure.
    EXPECT_FALSE(login.unregisterItem().has_value());
}

TEST_F(LinuxLoginItemTest, OutsideABundleTheItemIsNotFoundAndCannotRegister)
{
    auto login = item(QString());
    EXPECT_EQ(login.status(), LoginItem::Status::notFound);
    EXPECT_EQ(login.registerItem(), LoginItem::Error::notInBundle);
    EXPECT_FALSE(QFileInfo::exists(entry()));
    EXPECT_FALSE(LoginItem::description(LoginItem::Error::notInBundle).isEmpty());
}
