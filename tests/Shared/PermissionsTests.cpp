#include "Platform/Permissions.h"
#include "Platform/Sim/MemoryPasteboard.h"
#include "Platform/Sim/MemoryUserDefaults.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimPermissions.h"
#include "Platform/Sim/SimWorkspace.h"
#include "Shared/PasteboardAccess.h"
#include "Shared/Permissions.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <unistd.h>

using Status = PasteboardAccess::Status;

namespace {

// Open descriptors of this process.
int openDescriptors() { return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size()); }

}  // namespace

// Every system version × every access behaviour (default, ask, always allow, always deny, an
// unknown value) × the request flag (absent, false, true).
TEST(PasteboardAccess, StatusOverVersionsBehavioursAndTheRequestFlag)
{
    // Expected per behaviour, three letters each for the flag absent / false / true:
    // A allowed, N needsSetup, D denied.
    struct Row {
        OperatingSystemVersion version;
        const char* expected[5];
    };
    const Row rows[] = {
        {{14, 0, 0}, {"AAA", "AAA", "AAA", "AAA", "AAA"}}, {{15, 3, 9}, {"AAA", "AAA", "AAA", "AAA", "AAA"}},
        {{15, 4, 0}, {"AAA", "NNN", "AAA", "DDD", "AAA"}}, {{15, 7, 1}, {"AAA", "NNN", "AAA", "DDD", "AAA"}},
        {{25, 9, 0}, {"AAA", "NNN", "AAA", "DDD", "AAA"}}, {{26, 0, 0}, {"NNA", "NNN", "AAA", "DDD", "AAA"}},
        {{27, 2, 0}, {"NNA", "NNN", "AAA", "DDD", "AAA"}},
    };
    const int behaviours[] = {0, 1, 2, 3, 7};
    const std::optional<bool> flags[] = {std::nullopt, false, true};
    for (const Row& row : rows) {
        for (int b = 0; b < 5; ++b) {
            for (int f = 0; f < 3; ++f) {
                SimHost::Scope sim;
                sim->simPermissions().setOperatingSystemVersion(row.version);
                sim->simPermissions().setPasteboardAccessBehavior(behaviours[b]);
                if (flags[f]) sim->defaults().setBool(QStringLiteral("pasteboardAccessRequested"), *flags[f]);
                const char letter = row.expected[b][f];
                const Status expected = letter == 'A' ? Status::allowed : letter == 'N' ? Status::needsSetup : Status::denied;
                EXPECT_EQ(PasteboardAccess::status(), expected) << row.version.majorVersion << "." << row.version.minorVersion
                                                                << " behaviour " << behaviours[b] << " flag " << f;
            }
        }
    }
}

TEST(PasteboardAccess, RequestSetsTheFlagReadsThePasteboardOnceAndOpensThePastePane)
{
    SimHost::Scope sim;
    sim->simPermissions().setOperatingSystemVersion({26, 1, 0});
    EXPECT_EQ(PasteboardAccess::status(), Status::needsSetup);
    const int readsBefore = sim->simPasteboard().readCount();

    PasteboardAccess::request();
    EXPECT_EQ(sim->defaults().boolean(QStringLiteral("pasteboardAccessRequested")), true);
    EXPECT_EQ(sim->simPasteboard().readCount(), readsBefore + 1);
    EXPECT_EQ(sim->simWorkspace().openedURLs(),
              QList<QUrl>{QUrl(QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Pasteboard"))});
    EXPECT_EQ(PasteboardAccess::status(), Status::allowed);

    // Asking stays asking even after a request.
    sim->simPermissions().setPasteboardAccessBehavior(1);
    EXPECT_EQ(PasteboardAccess::status(), Status::needsSetup);
}

TEST(Permissions, FullDiskAccessTrustsThePreflightFirstThenTheDatabase)
{
    SimHost::Scope sim;
    TempFolder home;
    sim->simPermissions().setHomeDirectory(home.path());
    const QString database = home.path() + QStringLiteral("/Library/Application Support/com.apple.TCC/TCC.db");

    // The preflight decides whenever it exists, also against a readable database.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(database).path()));
    QFile file(database);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    sim->simPermissions().setAccessPreflight(1);
    EXPECT_FALSE(Permissions::fullDiskAccess());
    EXPECT_EQ(sim->simPermissions().state().lastPreflightService, QStringLiteral("kTCCServiceSystemPolicyAllFiles"));
    sim->simPermissions().setAccessPreflight(-1);
    EXPECT_FALSE(Permissions::fullDiskAccess());
    sim->simPermissions().setAccessPreflight(0);
    QFile::remove(database);
    EXPECT_TRUE(Permissions::fullDiskAccess());

    // Without one, the database that can be opened for reading decides; no descriptor is left open.
    sim->simPermissions().setAccessPreflight(std::nullopt);
    const int descriptors = openDescriptors();
    EXPECT_FALSE(Permissions::fullDiskAccess());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_TRUE(Permissions::fullDiskAccess());
    EXPECT_EQ(openDescriptors(), descriptors);
    if (::geteuid() != 0) {  // root reads it whatever its mode
        file.setPermissions(QFileDevice::WriteOwner);
        EXPECT_FALSE(Permissions::fullDiskAccess());
    }
}

TEST(Permissions, OpenHandsAddressesToTheWorkspaceAndIgnoresTextThatIsNoAddress)
{
    SimHost::Scope sim;
    Permissions::open(QString());
    Permissions::open(QStringLiteral("no address here"));
    EXPECT_TRUE(sim->simWorkspace().openedURLs().isEmpty());

    sim->simWorkspace().setOpenSucceeds(false);  // a pane that fails to open is ignored
    Permissions::open(Permissions::accessibilityPane);
    sim->simWorkspace().setOpenSucceeds(true);
    Permissions::open(Permissions::screenRecordingPane);
    EXPECT_EQ(
        sim->simWorkspace().openedURLs(),
        (QList<QUrl>{QUrl(QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility")),
                     QUrl(QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture"))}));
}
