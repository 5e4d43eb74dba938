// The panel's Return and delete button on real files with this computer's own workspace: an XDG
// tree of the test's own, whose text application records the arguments it was started with, and
// the freedesktop Trash under its data folder.

#include "FileSearch/Panel/FileSearchController.h"
#include "FileSearch/Panel/FileSearchModel.h"
#include "FileSearch/Panel/FileSearchView.h"
#include "Platform/Linux/LinuxFacilities.h"
#include "Platform/Sim/MemoryUserDefaults.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimWorkspace.h"
#include "Shared/Config/ConfigStore.h"
#include "Shared/UI/SearchField.h"
#include "support/FakeContentIndex.h"
#include "support/FakeFileIndex.h"
#include "support/TempFolder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

namespace FileSearchLinuxActionsFixtures {

class XdgVariables {
public:
    void set(const char* name, const QString& value)
    {
        if (!m_saved.count(name)) m_saved[name] = qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
        qputenv(name, value.toUtf8());
    }
    ~XdgVariables()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                qputenv(name.c_str(), *value);
            else
                qunsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<QByteArray>> m_saved;
};

void writeTreeFile(const QString& path, const QByteArray& content, QFileDevice::Permissions permissions = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    file.close();
    if (permissions) file.setPermissions(permissions);
}

bool waitUntil(const std::function<bool()>& done)
{
    QDeadlineTimer limit(15000);
    while (!done()) {
        if (limit.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

}  // namespace FileSearchLinuxActionsFixtures

using namespace FileSearchLinuxActionsFixtures;

class FileSearchLinuxActionsTest : public ::testing::Test {
protected:
    FileSearchLinuxActionsTest()
    {
        QDir().mkpath(tree.file(QStringLiteral("sys")));
        QFile::link(QStringLiteral("/usr/share/mime"), tree.file(QStringLiteral("sys/mime")));
        env.set("XDG_CONFIG_HOME", tree.file(QStringLiteral("config")));
        env.set("XDG_CONFIG_DIRS", tree.file(QStringLiteral("etc")));
        env.set("XDG_DATA_HOME", tree.file(QStringLiteral("data")));
        env.set("XDG_DATA_DIRS", tree.file(QStringLiteral("sys")));
        env.set("XDG_CURRENT_DESKTOP", QStringLiteral("Test"));
        // The text application writes its arguments, one a line, into a file of the tree.
        writeTreeFile(tree.file(QStringLiteral("bin/record")),
                      "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + record().toUtf8() + ".tmp\" && mv \"" + record().toUtf8()
                          + ".tmp\" \"" + record().toUtf8() + "\"\n",
                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        writeTreeFile(tree.file(QStringLiteral("data/applications/recorder.desktop")),
                      "[Desktop Entry]\nType=Application\nName=Recorder\nMimeType=text/plain;\nExec="
                          + tree.file(QStringLiteral("bin/record")).toUtf8() + " %f\n");
        writeTreeFile(tree.file(QStringLiteral("config/mimeapps.list")), "[Default Applications]\ntext/plain=recorder.desktop\n");
        writeTreeFile(file(QStringLiteral("keep.txt")), "keep\n");
        writeTreeFile(file(QStringLiteral("drop me.txt")), "drop\n");

        SimHost::Options options;
        options.workspace = [](std::shared_ptr<SimDesktop> desktop) { return makeLinuxWorkspace(std::move(desktop)); };
        sim = std::make_unique<SimHost::Scope>(std::move(options));
        config = std::make_unique<ConfigStore>((*sim)->defaults());
        FileSearchController::Environment environment;
        environment.index = index;
        environment.contentIndex = content;
        environment.makeView = [this](FileSearchModel& model, FileIndexing& i, ContentIndexing& c) {
            view = new FileSearchView(model, i, c);
            return view;
        };
        controller = std::make_unique<FileSearchController>(*config, std::move(environment));
        controller->applyConfig();
    }
    ~FileSearchLinuxActionsTest() override { controller.reset(); }

    QString record() const { return tree.file(QStringLiteral("record")); }
    QString file(const QString& name) const { return tree.file(QStringLiteral("docs/") + name); }

    void search()
    {
        controller->show({300, 300});
        QCoreApplication::processEvents();
        QTest::keyClicks(view->searchField(), QStringLiteral("txt"));
        std::vector<FileSearchResult> results;
        for (const QString& name : {QStringLiteral("drop me.txt"), QStringLiteral("keep.txt")}) {
            FileSearchResult r;
            r.path = file(name);
            r.name = name;
            results.push_back(r);
        }
        index->searches.back().answer(FileNameSearch::Page{results, std::nullopt});
        QCoreApplication::processEvents();
    }

    TempFolder tree;
    XdgVariables env;
    std::unique_ptr<SimHost::Scope> sim;
    std::unique_ptr<ConfigStore> config;
    std::shared_ptr<FakeFileIndex> index = std::make_shared<FakeFileIndex>();
    std::shared_ptr<FakeContentIndex> content = std::make_shared<FakeContentIndex>();
    std::unique_ptr<FileSearchController> controller;
    FileSearchView* view = nullptr;
};

TEST_F(FileSearchLinuxActionsTest, TheDeleteButtonMovesToTheTrashAndReturnOpensWithTheApplication)
{
    search();
    FileSearchModel& model = controller->model();
    ASSERT_EQ(model.rows().size(), 2u);
    const FileSearchResult dropped = *model.rows()[0].fileResult();
    model.deleteTapped(dropped, 1);
    model.deleteTapped(dropped, 1);
    ASSERT_TRUE(waitUntil([&] { return model.rows().size() == 1; }));
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("drop me.txt"))));
    EXPECT_TRUE(QFileInfo::exists(tree.file(QStringLiteral("data/Trash/files/drop me.txt"))));
    EXPECT_TRUE(QFileInfo::exists(tree.file(QStringLiteral("data/Trash/info/drop me.txt.trashinfo"))));

    QTest::keyClick(view->searchField(), Qt::Key_Return);
    EXPECT_FALSE(controller->panelVisible());
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(record()); }));
    QFile recorded(record());
    ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(recorded.readAll()), file(QStringLiteral("keep.txt")) + QLatin1Char('\n'));
}
