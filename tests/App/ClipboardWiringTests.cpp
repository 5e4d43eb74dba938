#include "App/ClipboardWiring.h"
#include "App/TerminationSignals.h"
#include "Clipboard/Store/ClipboardStore.h"
#include "Clipboard/Store/ClipboardWatcher.h"
#include "Platform/Pasteboard.h"
#include "Platform/Sim/SimApplication.h"
#include "Platform/Sim/SimHost.h"
#include "Shared/Config/ConfigStore.h"
#include "Shared/FrontAppTracker.h"
#include "support/TempFolder.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>

class ClipboardWiringTest : public ::testing::Test {
protected:
    SimHost::Scope sim;
    TempFolder temp;
    ConfigStore config{sim->userDefaults()};
    FrontAppTracker tracker;
    QString folder = temp.path() + QStringLiteral("/Clipboard");
    ClipboardWiring wiring{config, tracker, folder};

    void copyText(const QString& text)
    {
        PasteboardItem item;
        item.setData(text.toUtf8(), PasteboardType::string);
        ASSERT_TRUE(sim->simPasteboard().write({item}));
    }
    // Lets the poll run once.
    void poll() { sim->clock().advance(ClipboardWatcher::pollInterval); }
    std::size_t itemCount() { return wiring.store().items().size(); }
    void setEnabled(bool enabled)
    {
        config.editConfig([&](AppConfig& c) { c.clipboard.enabled = enabled; });
    }
};

TEST_F(ClipboardWiringTest, CopiesAreRecordedOnlyWhileTheHistoryIsEnabled)
{
    ASSERT_TRUE(wiring.watcher().isRunning());
    copyText(QStringLiteral("first"));
    poll();
    EXPECT_EQ(itemCount(), 1u);

    setEnabled(false);
    EXPECT_FALSE(wiring.watcher().isRunning());
    copyText(QStringLiteral("while off"));
    poll();
    EXPECT_EQ(itemCount(), 1u);

    // Switched on again: what was copied while off stays unrecorded, the next copy is recorded.
    setEnabled(true);
    poll();
    EXPECT_EQ(itemCount(), 1u);
    copyText(QStringLiteral("second"));
    poll();
    EXPECT_EQ(itemCount(), 2u);
}

// A copy made just before the user switches to another application is recorded at the switch,
// with the application that was in front as its source.
TEST_F(ClipboardWiringTest, ASwitchOfTheFrontApplicationRecordsTheCopyWithTheOneLeft)
{
    const auto editor = sim->world().launch<SimApplication>(QStringLiteral("com.example.editor"), QStringLiteral("Editor"));
    const auto other = sim->world().launch<SimApplication>(QStringLiteral("com.example.other"), QStringLiteral("Other"));
    sim->desktop().activate(editor->pid());
    sim->clock().runDue();
    copyText(QStringLiteral("copied before the switch"));
    sim->desktop().activate(other->pid());
    sim->clock().runDue();
    ASSERT_EQ(itemCount(), 1u);
    EXPECT_EQ(wiring.store().items()[0].sourceApp, QStringLiteral("com.example.editor"));
}

TEST_F(ClipboardWiringTest, ATerminationSignalWritesTheHistoryBeforeTheLoopEnds)
{
    copyText(QStringLiteral("剪贴板"));
    poll();
    ASSERT_EQ(itemCount(), 1u);
    const QString history = folder + QStringLiteral("/history.json");
    ASSERT_FALSE(QFile::exists(history));  // the fake clock has not run the queued save

    TerminationSignals signals;
    bool writtenBeforeQuit = false;
    wiring.endOn(signals, [&] {
        writtenBeforeQuit = QFile::exists(history);
        QCoreApplication::exit(0);
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(5000);
    ::raise(SIGTERM);
    ASSERT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(writtenBeforeQuit);
    QFile file(history);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("剪贴板"));
}
