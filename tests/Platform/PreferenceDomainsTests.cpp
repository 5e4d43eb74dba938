#include "Platform/PreferenceDomains.h"

#include "Base/Json.h"
#include "Platform/Host.h"
#include "Platform/Linux/FilePreferenceStorage.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimPermissions.h"
#include "Platform/UserDefaults.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <utility>
#include <vector>

namespace PreferenceDomainsFixtures {

const QString accessDomain = QStringLiteral("com.apple.universalaccess");
const QString sizeKey = QStringLiteral("mouseDriverCursorSize");

}  // namespace PreferenceDomainsFixtures

using namespace PreferenceDomainsFixtures;

TEST(PreferenceDomains, AChangeIsLocalUntilStoredAndARefusedOneIsDroppedForTheApplication)
{
    SimHost::Scope sim;
    PreferenceDomains& prefs = Host::current().preferences();
    SimPreferenceDomains& system = sim->simPreferences();
    system.setStored(accessDomain, sizeKey, Json(2.0));

    // Full Disk Access granted: the change is seen locally at once, stored by the synchronisation.
    prefs.setValue(accessDomain, sizeKey, Json(3.0));
    EXPECT_EQ(prefs.value(accessDomain, sizeKey), Json(3.0));
    EXPECT_EQ(system.stored(accessDomain, sizeKey), Json(2.0));
    EXPECT_TRUE(prefs.synchronize(accessDomain));
    EXPECT_EQ(system.stored(accessDomain, sizeKey), Json(3.0));

    // Denied (the same switch the accessDomain preflight answers from): nothing is stored, and the
    // application's synchronisation drops the refused change.
    sim->simPermissions().setFullDiskAccess(false);
    EXPECT_NE(sim->simPermissions().accessPreflight(QStringLiteral("kTCCServiceSystemPolicyAllFiles")), 0);
    prefs.setValue(accessDomain, sizeKey, Json(4.0));
    EXPECT_FALSE(prefs.synchronize(accessDomain));
    EXPECT_EQ(system.stored(accessDomain, sizeKey), Json(3.0));
    EXPECT_EQ(prefs.value(accessDomain, sizeKey), Json(4.0));
    prefs.synchronizeForApplication(accessDomain);
    EXPECT_EQ(prefs.value(accessDomain, sizeKey), Json(3.0));

    // Other domains are not protected; a removal is a change like any other.
    const QString toolbox = QStringLiteral("com.apple.HIToolbox");
    system.setStored(toolbox, QStringLiteral("TISRomanSwitchState"), Json(1));
    prefs.setValue(toolbox, QStringLiteral("TISRomanSwitchState"), std::nullopt);
    EXPECT_EQ(prefs.value(toolbox, QStringLiteral("TISRomanSwitchState")), std::nullopt);
    EXPECT_TRUE(prefs.synchronize(toolbox));
    EXPECT_EQ(system.stored(toolbox, QStringLiteral("TISRomanSwitchState")), std::nullopt);
    EXPECT_EQ(system.synchronizations(toolbox), 1);
}

TEST(PreferenceDomains, SuitesAndTheStandardSearchOrder)
{
    SimHost::Scope sim;
    PreferenceDomains& prefs = Host::current().preferences();
    const QString hotKeys = QStringLiteral("com.apple.symbolichotkeys");
    sim->simPreferences().setStored(hotKeys, QStringLiteral("AppleSymbolicHotKeys"), Json::object());
    auto suite = prefs.openSuite(hotKeys);
    ASSERT_TRUE(suite);
    EXPECT_EQ(suite->dictionary(QStringLiteral("AppleSymbolicHotKeys")), Json::object());
    sim->simPreferences().setSuiteFails(hotKeys, true);
    EXPECT_FALSE(prefs.openSuite(hotKeys));

    // The program's own defaults first, then the global domain; a Boolean stays a Boolean.
    const QString linear = QStringLiteral("com.apple.mouse.linear");
    EXPECT_EQ(prefs.standardValue(Host::current().userDefaults(), linear), std::nullopt);
    sim->simPreferences().setStored(PreferenceDomains::globalDomain(), linear, Json(true));
    EXPECT_EQ(prefs.standardValue(Host::current().userDefaults(), linear), Json(true));
    Host::current().userDefaults().setInteger(linear, 0);
    EXPECT_EQ(prefs.standardValue(Host::current().userDefaults(), linear), Json(0));
}

TEST(PreferenceDomains, TheLinuxFilesSurviveANewHostAndADamagedOneIsMovedAside)
{
    TempFolder folder;
    const QString dir = folder.file(QStringLiteral("SystemPreferences"));
    {
        SimPermissions permissions;
        SimPreferenceDomains prefs(permissions, std::make_unique<FilePreferenceStorage>(dir));
        prefs.setValue(accessDomain, sizeKey, Json(2.5));
        EXPECT_TRUE(prefs.synchronize(accessDomain));
        // A name that cannot be a file stays unsaved rather than escaping the folder.
        prefs.setValue(QStringLiteral("../escape"), sizeKey, Json(1));
        EXPECT_FALSE(prefs.synchronize(QStringLiteral("../escape")));
        // Names of letters, digits, ".", "_" and "-", at most 200 of them, and nothing after them.
        for (const auto& [domain, saved] : std::vector<std::pair<QString, bool>>{{QString(200, QLatin1Char('a')), true},
                                                                                 {QString(201, QLatin1Char('a')), false},
                                                                                 {QStringLiteral("org.x_y-z.2"), true},
                                                                                 {QStringLiteral(".."), false},
                                                                                 {QStringLiteral("com.x\n"), false},
                                                                                 {QStringLiteral("com.x y"), false},
                                                                                 {QStringLiteral("com.\u00e9"), false}}) {
            prefs.setValue(domain, sizeKey, Json(1));
            EXPECT_EQ(prefs.synchronize(domain), saved) << domain.toStdString();
            EXPECT_EQ(QFile::exists(dir + QLatin1Char('/') + domain + QStringLiteral(".json")), saved) << domain.toStdString();
        }
    }
    const QString file = dir + QStringLiteral("/com.apple.universalaccess.json");
    struct stat st { };
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("escape.json"))));
    {
        SimPermissions permissions;
        SimPreferenceDomains prefs(permissions, std::make_unique<FilePreferenceStorage>(dir));
        EXPECT_EQ(prefs.value(accessDomain, sizeKey), Json(2.5));
    }

    {
        QFile damaged(file);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write("{\"mouseDriverCursorSize\": ");
    }
    LogCapture log;
    SimPermissions permissions;
    SimPreferenceDomains prefs(permissions, std::make_unique<FilePreferenceStorage>(dir));
    EXPECT_EQ(prefs.value(accessDomain, sizeKey), std::nullopt);
    EXPECT_TRUE(QFile::exists(file + QStringLiteral(".damaged")));
    EXPECT_EQ(log.count(QStringLiteral("系统偏好设置文件无法使用，已移到")), 1);
    prefs.setValue(accessDomain, sizeKey, Json(3.0));
    EXPECT_TRUE(prefs.synchronize(accessDomain));
    QFile kept(file + QStringLiteral(".damaged"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("{\"mouseDriverCursorSize\": "));

    // A FIFO in place of the file is refused at once, not waited on, and moved aside too.
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    SimPreferenceDomains again(permissions, std::make_unique<FilePreferenceStorage>(dir));
    EXPECT_EQ(again.value(accessDomain, sizeKey), std::nullopt);
    EXPECT_EQ(log.count(QStringLiteral("系统偏好设置文件无法使用，已移到")), 2);
    EXPECT_FALSE(QFile::exists(file));
}
