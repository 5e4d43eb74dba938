#include "Platform/Linux/DesktopEntries.h"
#include "Platform/Linux/LinuxFacilities.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimWorkspace.h"
#include "Platform/Workspace.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

// Named, not anonymous: the test classes that derive from the fixture live outside it.
namespace DesktopEntriesTestsFixtures {

// Two data folders, as $XDG_DATA_HOME and one $XDG_DATA_DIRS entry.
class DesktopEntriesTest : public ::testing::Test {
protected:
    void write(const QString& data, const QString& relative, const QByteArray& content)
    {
        const QString path = data + QStringLiteral("/applications/") + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QString home() const { return temp.file(QStringLiteral("home")); }
    QString system() const { return temp.file(QStringLiteral("usr")); }

    TempFolder temp;
};

}  // namespace DesktopEntriesTestsFixtures

using namespace DesktopEntriesTestsFixtures;

TEST_F(DesktopEntriesTest, FindsNamesAndIconsOfInstalledApplications)
{
    write(system(), QStringLiteral("org.example.Editor.desktop"),
          "[Desktop "
          "Entry]\nType=Application\nName=Editor\nName[zh_CN]=编辑器\nName[de]=Bearbeiter\nIcon=/nonexistent/editor.png\n");
    write(system(), QStringLiteral("kde/files.desktop"), "[Desktop Entry]\nName=Files.app\n");
    write(system(), QStringLiteral("org.example.Loud.desktop"), "[Desktop Entry]\nName=Loud.APP\n");
    write(system(), QStringLiteral("org.example.Hidden.desktop"), "[Desktop Entry]\nName=Hidden\n");
    // The user's own entry hides the system one.
    write(home(), QStringLiteral("org.example.Hidden.desktop"), "[Desktop Entry]\nName=Hidden\nHidden=true\n");
    write(system(), QStringLiteral("org.example.Unreadable.desktop"), "[Desktop Entry]\nName=Secret\n");
    QFile::setPermissions(system() + QStringLiteral("/applications/org.example.Unreadable.desktop"), QFileDevice::WriteOwner);
    QDir().mkpath(system() + QStringLiteral("/applications/org.example.Folder.desktop"));
    write(system(), QStringLiteral("org.example.Group.desktop"), "[Other Group]\nName=Not an entry\n");
    QImage iconImage(8, 8, QImage::Format_ARGB32);
    iconImage.fill(Qt::red);
    ASSERT_TRUE(iconImage.save(temp.file(QStringLiteral("tagged.png"))));
    write(home(), QStringLiteral("org.example.Tagged.desktop"),
          "[Desktop Entry]\nName=<b>Tagged</b>\\sName\nIcon=" + temp.file(QStringLiteral("tagged.png")).toUtf8() + "\n");

    const auto workspace = makeLinuxWorkspace(std::make_shared<SimDesktop>(), {home(), system()});
    const QLocale chinese(QStringLiteral("zh_CN")), german(QStringLiteral("de_AT")), english(QStringLiteral("en_US"));
    struct Case {
        const char* id;
        const QLocale& locale;
        std::optional<QString> name;  // none: not installed
    };
    const Case cases[] = {
        {"org.example.Editor", chinese, QStringLiteral("编辑器")},
        {"org.example.Editor", german, QStringLiteral("Bearbeiter")},  // lang alone when lang_COUNTRY is missing
        {"org.example.Editor", english, QStringLiteral("Editor")},
        {"kde-files", english, QStringLiteral("Files.app")},  // sub-folder kde/ is "kde-"
        {"org.example.Loud", english, QStringLiteral("Loud.APP")},
        {"org.example.Hidden", english, std::nullopt},
        {"org.example.Missing", english, std::nullopt},
        {"org.example.Group", english, std::nullopt},
        {"org.example.Folder", english, std::nullopt},
        {"org.example.Tagged", english, QStringLiteral("<b>Tagged</b> Name")},
        {"../applications/org.example.Editor", english, std::nullopt},
        {"", english, std::nullopt},
    };
    // (Root reads any file; the unreadable case is then left out.)
    const bool root = QFile(system() + QStringLiteral("/applications/org.example.Unreadable.desktop")).open(QIODevice::ReadOnly);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const auto location = workspace->applicationLocation(QString::fromUtf8(c.id));
        ASSERT_EQ(location.has_value(), c.name.has_value());
        if (location) {
            EXPECT_EQ(workspace->displayName(*location, c.locale), *c.name);
        }
    }
    if (!root) {
        EXPECT_EQ(workspace->applicationLocation(QStringLiteral("org.example.Unreadable")), std::nullopt);
    }
    // An icon path that does not exist gives no icon.
    EXPECT_TRUE(workspace->icon(*workspace->applicationLocation(QStringLiteral("org.example.Editor"))).isNull());
    EXPECT_FALSE(workspace->icon(*workspace->applicationLocation(QStringLiteral("org.example.Tagged"))).isNull());
}

TEST_F(DesktopEntriesTest, TheDataFoldersComeFromTheEnvironment)
{
    ScopedEnvironment environment;
    environment.set("XDG_DATA_HOME", home().toUtf8());
    environment.set("XDG_DATA_DIRS", (system() + QStringLiteral(":/elsewhere")).toUtf8());
    EXPECT_EQ(DesktopEntries::fromEnvironment().dataFolders(), (QStringList{home(), system(), QStringLiteral("/elsewhere")}));
    environment.unset("XDG_DATA_HOME");
    environment.unset("XDG_DATA_DIRS");
    EXPECT_EQ(DesktopEntries::fromEnvironment().dataFolders().mid(1),
              (QStringList{QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")}));
}

// A scan asks for a few keys only: for those it reads what the whole entry would say.
TEST_F(DesktopEntriesTest, ReadingChosenKeysAgreesWithTheWholeEntry)
{
    const QStringList keys = {QStringLiteral("Hidden"), QStringLiteral("StartupWMClass")};
    const QByteArray cases[] = {
        "[Desktop Entry]\nName=A\nStartupWMClass=Alpha\n",
        // Localised and other keys around them; the first value of a key decides.
        "[Desktop Entry]\nName[zh_CN]=编辑器\nStartupWMClass = 编辑 \nHidden=TRUE\nStartupWMClass=Second\n",
        // Only the entry's own group counts, however often it appears; comments and blank lines skipped.
        "# c\n[Desktop Action New]\nStartupWMClass=Wrong\n\n  [Desktop Entry]  \n\tHidden=false\n[Other]\nHidden=true\n",
        // Escapes, a key that only starts like one asked for, a line without "=", CRLF endings.
        "[Desktop Entry]\r\nStartupWMClassX=No\r\nStartupWMClass=a\\sb\\\\c\r\nnot a key\r\n=x\r\n",
        // No entry group: no entry at all; an empty group: an entry without values.
        "[Other]\nHidden=true\n",
        "[Desktop Entry]\n",
        "",
    };
    int n = 0;
    for (const QByteArray& text : cases) {
        const QString relative = QStringLiteral("case%1.desktop").arg(n++);
        write(system(), relative, text);
        const QString path = system() + QStringLiteral("/applications/") + relative;
        const auto whole = DesktopEntries::read(path);
        const auto chosen = DesktopEntries::read(path, keys);
        ASSERT_EQ(whole.has_value(), chosen.has_value()) << text.constData();
        if (!whole) continue;
        QMap<QString, QString> expected;
        for (const QString& key : keys)
            if (whole->values.contains(key)) expected.insert(key, whole->values.value(key));
        EXPECT_EQ(chosen->values, expected) << text.constData();
        EXPECT_EQ(chosen->hidden(), whole->hidden()) << text.constData();
    }
    EXPECT_FALSE(DesktopEntries::read(system() + QStringLiteral("/applications/missing.desktop"), keys));
}
