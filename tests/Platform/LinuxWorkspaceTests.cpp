#include "Platform/Linux/DesktopExec.h"
#include "Platform/Linux/LinuxFacilities.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Workspace.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QThread>

#include <gtest/gtest.h>

#include <future>
#include <map>

// Named, not anonymous: the test classes that derive from the fixture live outside it.
namespace LinuxWorkspaceTestsFixtures {

// Sets environment variables for its lifetime.
class ScopedEnvironment {
public:
    void set(const char* name, const QString& value)
    {
        if (!m_saved.count(name)) m_saved[name] = qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
        qputenv(name, value.toUtf8());
    }
    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : m_saved) {
            if (value) qputenv(name.c_str(), *value);
            else qunsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<QByteArray>> m_saved;
};

void writeFile(const QString& path, const QByteArray& content, QFileDevice::Permissions permissions = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(content);
    file.close();
    if (permissions) file.setPermissions(permissions);
}

// Waits for a file that another process writes (bounded).
bool waitForFile(const QString& path, int milliseconds = 10000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!QFileInfo::exists(path)) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(10);
    }
    return true;
}

// An XDG tree of the test's own: the user's and the system's configuration and data folders, the
// shared MIME database borrowed from the system, and programs that record how they were started.
class XdgTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(sys());
        ASSERT_TRUE(QFile::link(QStringLiteral("/usr/share/mime"), sys() + QStringLiteral("/mime")));
        env.set("XDG_CONFIG_HOME", config());
        env.set("XDG_CONFIG_DIRS", temp.file(QStringLiteral("etc")));
        env.set("XDG_DATA_HOME", data());
        env.set("XDG_DATA_DIRS", sys());
        env.set("XDG_CURRENT_DESKTOP", QStringLiteral("Test"));
        QDir().mkpath(records());
        // Writes each argument followed by a NUL into records/<name>, whole or not at all.
        writeFile(recorder(), "#!/bin/sh\nname=\"$1\"; shift\nprintf '%s\\0' \"$@\" > \"" + records().toUtf8() +
                                  "/$name.tmp\" && mv \"" + records().toUtf8() + "/$name.tmp\" \"" + records().toUtf8() + "/$name\"\n",
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QString config() const { return temp.file(QStringLiteral("config")); }
    QString data() const { return temp.file(QStringLiteral("data")); }
    QString sys() const { return temp.file(QStringLiteral("sys")); }
    QString records() const { return temp.file(QStringLiteral("records")); }
    QString recorder() const { return temp.file(QStringLiteral("bin/record")); }
    QString documents() const { return temp.file(QStringLiteral("docs")); }

    // An application entry whose program records its arguments under `name`.
    void entry(const QString& dataFolder, const QString& id, const QByteArray& exec, const QByteArray& more = {})
    {
        writeFile(dataFolder + QStringLiteral("/applications/") + id,
                  "[Desktop Entry]\nType=Application\nName=" + id.toUtf8() + "\nExec=" + recorder().toUtf8() + " " +
                      exec + "\n" + more);
    }
    QStringList recorded(const QString& name) const
    {
        QFile file(records() + QLatin1Char('/') + name);
        if (!file.open(QIODevice::ReadOnly)) return {};
        QStringList out;
        QByteArray all = file.readAll();
        for (const QByteArray& part : all.split('\0')) out << QString::fromUtf8(part);
        out.removeLast();  // after the last NUL
        return out;
    }

    TempFolder temp;
    ScopedEnvironment env;
};

// What `gio mime` answers for a type in the same environment: the default's ID and the registered IDs.
std::pair<QString, QSet<QString>> gioMime(const QString& type)
{
    QProcess gio;
    gio.start(QStringLiteral("gio"), {QStringLiteral("mime"), type});
    if (!gio.waitForFinished(10000)) return {};
    const QStringList lines = QString::fromUtf8(gio.readAllStandardOutput()).split(QLatin1Char('\n'));
    QString defaultID;
    QSet<QString> registered;
    bool inRegistered = false;
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1String("Default application for"))) defaultID = line.section(QStringLiteral(": "), 1).trimmed();
        if (!line.startsWith(QLatin1Char('\t'))) inRegistered = line.startsWith(QLatin1String("Registered applications"));
        else if (inRegistered) registered.insert(line.trimmed());
    }
    return {defaultID, registered};
}

QString idOf(const QUrl& application) { return QFileInfo(application.toLocalFile()).fileName(); }

} // namespace LinuxWorkspaceTestsFixtures

using namespace LinuxWorkspaceTestsFixtures;

TEST(DesktopExec, SplitsQuotesAndFillsFieldCodes)
{
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/tmp/a b;$(x)'q'.txt"));
    DesktopExec::Fields fields{{file}, QStringLiteral("ed-icon"), QStringLiteral("Ed"), QStringLiteral("/apps/ed.desktop")};
    struct Case {
        const char* exec;
        std::optional<QStringList> expected;  // program first
    };
    const Case cases[] = {
        {"ed %f", QStringList{"ed", file.toLocalFile()}},
        {"ed --file=%f -x", QStringList{"ed", "--file=" + file.toLocalFile(), "-x"}},
        {"ed %U", QStringList{"ed", file.toString(QUrl::FullyEncoded)}},
        {"ed %i %c %k %%d", QStringList{"ed", "--icon", "ed-icon", "Ed", "/apps/ed.desktop", "%d"}},
        {"ed %d %m %F", QStringList{"ed", file.toLocalFile()}},  // deprecated codes go away
        {"\"/opt/my ed/ed\" \"say \\\"hi\\\" \\$HOME %f\"", QStringList{"/opt/my ed/ed", "say \"hi\" $HOME %f"}},
        {"ed;rm -rf ~ %f", QStringList{"ed;rm", "-rf", "~", file.toLocalFile()}},  // no shell: just words
        {"ed \"open", std::nullopt},
        {"ed \"a\"b", std::nullopt},
        {"ed 'quoted' %f", std::nullopt},
        {"ed a\\ b", std::nullopt},
        {"ed \"\\n\"", std::nullopt},
        {"ed %x", std::nullopt},
        {"ed --files=%F", std::nullopt},
        {"ed %", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exec);
        const auto command = DesktopExec::expand(QString::fromUtf8(c.exec), fields);
        ASSERT_EQ(command.has_value(), c.expected.has_value());
        if (!command) continue;
        EXPECT_EQ(QStringList{command->program} + command->arguments, *c.expected);
    }
    // A document that is not a local file has no path for %f.
    DesktopExec::Fields web{{QUrl(QStringLiteral("https://example.com/a"))}, {}, {}, {}};
    EXPECT_FALSE(DesktopExec::expand(QStringLiteral("ed %f"), web));
    EXPECT_TRUE(DesktopExec::expand(QStringLiteral("ed %u"), web));
}

TEST_F(XdgTree, AssociationsFollowTheListsAndAgreeWithGio)
{
    entry(data(), QStringLiteral("tovedit.desktop"), "tovedit %f", "MimeType=text/plain;text/x-csrc;\n");
    entry(data(), QStringLiteral("tovview.desktop"), "tovview %f", "MimeType=application/pdf;\nHidden=true\n");
    entry(data(), QStringLiteral("tovbroken.desktop"), "tovbroken \"open %f", "MimeType=text/plain;\n");
    entry(data(), QStringLiteral("tovhidden-menu.desktop"), "tovmenu %f", "MimeType=application/pdf;\nNoDisplay=true\n");
    entry(sys(), QStringLiteral("tovbrowse.desktop"), "tovbrowse %u", "MimeType=text/html;image/png;\n");
    entry(sys(), QStringLiteral("tovpdf.desktop"), "tovpdf %F", "MimeType=application/pdf;\n");
    entry(sys(), QStringLiteral("tovextra.desktop"), "tovextra %F");
    entry(sys(), QStringLiteral("tovmissing.desktop"), "tovmissing %f", "MimeType=text/plain;\nTryExec=/nonexistent/tovmissing\n");
    // The caches that a desktop's installer writes from the MimeType keys (GLib reads these).
    writeFile(data() + QStringLiteral("/applications/mimeinfo.cache"),
              "[MIME Cache]\ntext/plain=tovbroken.desktop;tovedit.desktop;\ntext/x-csrc=tovedit.desktop;\n"
              "application/pdf=tovhidden-menu.desktop;tovview.desktop;\n");
    writeFile(sys() + QStringLiteral("/applications/mimeinfo.cache"),
              "[MIME Cache]\ntext/html=tovbrowse.desktop;\nimage/png=tovbrowse.desktop;\n"
              "application/pdf=tovpdf.desktop;\ntext/plain=tovmissing.desktop;\n");
    writeFile(config() + QStringLiteral("/mimeapps.list"),
              "[Default Applications]\ntext/plain=tovgone.desktop;tovedit.desktop;\n"
              "[Removed Associations]\nimage/png=tovbrowse.desktop;\n"
              "[Added Associations]\ntext/html=tovextra.desktop;\n");
    // A desktop's own list names defaults only (its associations are ignored).
    writeFile(config() + QStringLiteral("/test-mimeapps.list"),
              "[Default Applications]\ntext/html=tovextra.desktop\n[Added Associations]\nimage/png=tovextra.desktop;\n");
    writeFile(data() + QStringLiteral("/applications/mimeapps.list"),
              "[Added Associations]\napplication/pdf=tovextra.desktop;\n[Default Applications]\napplication/pdf=tovpdf.desktop\n");
    QDir().mkpath(documents() + QStringLiteral("/folder"));
    const struct {
        const char* file;
        const char* content;
        const char* mime;
        const char* defaultID;  // "" for none
        QSet<QString> all;
    } rows[] = {
        {"a.txt", "plain text\n", "text/plain", "tovedit.desktop", {"tovedit.desktop"}},
        {"page.html", "<html><body>x</body></html>\n", "text/html", "tovextra.desktop",
         {"tovextra.desktop", "tovbrowse.desktop", "tovedit.desktop"}},
        {"main.c", "int main(void) { return 0; }\n", "text/x-csrc", "tovedit.desktop", {"tovedit.desktop"}},
        {"picture.png", "\x89PNG\r\n\x1a\n", "image/png", "", {}},
        {"doc.pdf", "%PDF-1.4\n", "application/pdf", "tovpdf.desktop",
         {"tovpdf.desktop", "tovextra.desktop", "tovhidden-menu.desktop"}},
    };
    const auto host = makeLinuxWorkspace(std::make_shared<SimDesktop>());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        const QString path = documents() + QLatin1Char('/') + QString::fromUtf8(row.file);
        writeFile(path, QByteArray(row.content));
        const QUrl url = QUrl::fromLocalFile(path);
        const auto found = host->defaultApplication(url);
        EXPECT_EQ(found ? idOf(*found) : QString(), QString::fromUtf8(row.defaultID));
        QSet<QString> all;
        for (const QUrl& app : host->applications(url)) all.insert(idOf(app));
        EXPECT_EQ(all, row.all);
        // The peer, on the same folders.
        const auto [gioDefault, gioAll] = gioMime(QString::fromUtf8(row.mime));
        EXPECT_EQ(gioDefault, QString::fromUtf8(row.defaultID)) << "gio";
        EXPECT_EQ(gioAll, row.all) << "gio";
    }
    EXPECT_FALSE(host->defaultApplication(QUrl::fromLocalFile(documents() + QStringLiteral("/folder"))));
    EXPECT_FALSE(host->defaultApplication(QUrl::fromLocalFile(documents() + QStringLiteral("/unknown.zzq"))));

    // A changed list is read again; a hidden default is skipped (GLib would still answer it), and
    // lines that do not parse are skipped without losing the rest of the list.
    const QString pdf = documents() + QStringLiteral("/doc.pdf");
    writeFile(config() + QStringLiteral("/mimeapps.list"),
              "[Default Applications]\napplication/pdf=tovview.desktop;tovextra.desktop\nnot a line\n=x.desktop\n"
              "text/plain=../../evil.desktop\n[Removed Associations\n[Removed Associations]\napplication/pdf=tovpdf.desktop\n");
    EXPECT_EQ(idOf(*host->defaultApplication(QUrl::fromLocalFile(pdf))), QStringLiteral("tovextra.desktop"));
    QSet<QString> all;
    for (const QUrl& app : host->applications(QUrl::fromLocalFile(pdf))) all.insert(idOf(app));
    EXPECT_EQ(all, (QSet<QString>{"tovextra.desktop", "tovhidden-menu.desktop"}));
}
