#include "Shared/AppCatalog.h"

#include <gtest/gtest.h>

namespace {

AppIdentity identity(std::optional<QString> bundleID, std::optional<QString> name = std::nullopt)
{
    AppIdentity app{bundleID, name, false};
    app.isRemoteOrVM = AppCatalog::computeIsRemoteOrVM(bundleID, name);
    return app;
}

AppKind kindOf(std::optional<QString> bundleID, std::optional<QString> name = std::nullopt, const QStringList& excluded = {})
{
    return AppCatalog::kind(identity(bundleID, name), excluded);
}

// The identifier with its first lower-case letter (or, failing that, upper-case) in the other case.
QString otherCase(const QString& s)
{
    QString out = s;
    for (QChar& c : out) {
        if (c.isLower()) {
            c = c.toUpper();
            return out;
        }
    }
    for (QChar& c : out) {
        if (c.isUpper()) {
            c = c.toLower();
            return out;
        }
    }
    return out;
}

}  // namespace

TEST(AppCatalog, TerminalsByExactIdentifier)
{
    const QStringList terminals{"com.apple.Terminal",
                                "com.googlecode.iterm2",
                                "dev.warp.Warp-Stable",
                                "dev.warp.Warp",
                                "dev.warp.Warp-Preview",
                                "net.kovidgoyal.kitty",
                                "org.alacritty",
                                "io.alacritty",
                                "com.alacritty",
                                "com.github.wez.wezterm",
                                "co.zeit.hyper",
                                "com.mitchellh.ghostty",
                                "org.tabby",
                                "fun.tw93.kaku"};
    EXPECT_EQ(AppCatalog::terminals().size(), terminals.size());
    for (const QString& id : terminals) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_EQ(kindOf(id), AppKind::terminal);
        EXPECT_EQ(kindOf(otherCase(id)), AppKind::normal);
        EXPECT_EQ(kindOf(id, std::nullopt, {QStringLiteral("x"), id}), AppKind::excluded);
    }
    EXPECT_EQ(kindOf(QStringLiteral("com.apple.finder")), AppKind::finder);
    EXPECT_EQ(kindOf(QStringLiteral("com.apple.Finder")), AppKind::normal);
    EXPECT_EQ(kindOf(QStringLiteral("com.apple.finder"), std::nullopt, {QStringLiteral("com.apple.finder")}), AppKind::excluded);
    EXPECT_EQ(kindOf(QStringLiteral("com.apple.finder"), std::nullopt, {QStringLiteral("com.apple.Finder")}), AppKind::finder);
    EXPECT_EQ(kindOf(QStringLiteral("com.apple.TextEdit")), AppKind::normal);
}

TEST(AppCatalog, BrowsersByExactIdentifierOnly)
{
    const QStringList browsers{"com.apple.Safari",
                               "com.apple.SafariTechnologyPreview",
                               "com.google.Chrome",
                               "com.google.Chrome.beta",
                               "com.google.Chrome.dev",
                               "com.google.Chrome.canary",
                               "com.microsoft.edgemac",
                               "com.microsoft.edgemac.Beta",
                               "com.microsoft.edgemac.Dev",
                               "org.mozilla.firefox",
                               "org.mozilla.firefoxdeveloperedition",
                               "org.mozilla.nightly",
                               "com.brave.Browser",
                               "company.thebrowser.Browser",
                               "com.vivaldi.Vivaldi",
                               "com.operasoftware.Opera",
                               "org.chromium.Chromium",
                               "com.kagi.kagimacOS",
                               "net.qihoo.360browser",
                               "com.tencent.qqbrowserappmac",
                               "com.tencent.QQBrowser"};
    EXPECT_EQ(AppCatalog::browsers().size(), browsers.size());
    for (const QString& id : browsers) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_TRUE(AppCatalog::browsers().contains(id));
        EXPECT_FALSE(AppCatalog::browsers().contains(otherCase(id)));
        EXPECT_EQ(kindOf(id), AppKind::normal);
    }
    EXPECT_FALSE(AppCatalog::browsers().contains(QStringLiteral("com.google.Chrome.unknown")));
}

TEST(AppCatalog, RemoteAndVirtualMachineClientsByIdentifierAndPrefix)
{
    const QStringList remote{"com.microsoft.rdc.macos",
                             "com.microsoft.rdc.mac",
                             "com.microsoft.rdc",
                             "com.microsoft.rdc.osx.beta",
                             "com.parallels.desktop.console",
                             "com.parallels.desktop",
                             "com.parallels.vm",
                             "com.vmware.fusion",
                             "org.virtualbox.app.VirtualBoxVM",
                             "com.utmapp.UTM",
                             "com.apple.ScreenSharing",
                             "com.teamviewer.TeamViewer",
                             "com.philandro.anydesk",
                             "com.carriez.rustdesk",
                             "com.carriez.flutterHbb",
                             "com.p5sys.jump.mac.viewer",
                             "com.p5sys.jump.mac.viewer.web",
                             "com.realvnc.vncviewer",
                             "com.realvnc.rvncconnect",
                             "com.edovia.screens.5",
                             "com.edovia.screens.mac",
                             "com.youqu.todesk.mac",
                             "com.oray.sunlogin.macclient",
                             "com.oray.remote",
                             "com.netease.uuremote"};
    EXPECT_EQ(AppCatalog::remoteAndVM().size(), remote.size());
    for (const QString& id : remote) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_TRUE(AppCatalog::computeIsRemoteOrVM(id, std::nullopt));
        EXPECT_FALSE(AppCatalog::computeIsRemoteOrVM(otherCase(id), std::nullopt));
        EXPECT_EQ(kindOf(id), AppKind::excluded);
    }

    struct Case {
        const char* id;
        bool remote;
    };
    const Case prefixes[] = {
        {"com.parallels.winapp.notepad", true},    {"com.parallels.winapp.", true},
        {"com.parallels.winapp", false},           {"com.parallels.winap", false},
        {"com.Parallels.winapp.notepad", false},   {"com.vmware.proxyApp.564d1234", true},
        {"com.vmware.proxyapp.564d1234", false},   {"com.vmware.proxyApp", false},
        {"com.microsoft.rdc.macos.helper", false},
    };
    for (const auto& c : prefixes) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(AppCatalog::computeIsRemoteOrVM(QString::fromUtf8(c.id), std::nullopt), c.remote);
    }
    EXPECT_FALSE(AppCatalog::computeIsRemoteOrVM(std::nullopt, std::nullopt));
}

TEST(AppCatalog, RemoteClientsByExactNameAndByKeywordInAnyCase)
{
    struct Case {
        const char* name;
        bool remote;
    };
    const Case cases[] = {
        {"Windows App", true},
        {"windows app", false},
        {"Windows App Beta", false},
        {"UTM", true},
        {"utm", false},
        {"UTM SE", false},
        {"ToDesk", true},
        {"todesk", true},
        {"向日葵", true},
        {"向日葵远程控制", true},
        {"Sunlogin", true},
        {"SUNLOGINCLIENT", true},
        {"UU远程", true},
        {"uu远程", true},
        {"UU Remote", true},
        {"uu remote beta", true},
        {"网易UU远程", true},
        {"TeamViewer", true},
        {"My teamviewer Host", true},
        {"AnyDesk", true},
        {"anydesk", true},
        {"RustDesk", true},
        {"RUSTDESK", true},
        {"Parallels Desktop", true},
        {"parallels desktop for Mac", true},
        {"Parallels", false},
        {"VMware Fusion", true},
        {"vmware fusion tech preview", true},
        {"VMware", false},
        {"VirtualBox", true},
        {"Oracle VM virtualbox Manager", true},
        {"Microsoft Remote Desktop", true},
        {"microsoft remote desktop beta", true},
        {"Remote Desktop", false},
        {"TextEdit", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(AppCatalog::computeIsRemoteOrVM(std::nullopt, name), c.remote);
        // Without a bundle identifier the kind follows the name alone; the user's list plays no part.
        EXPECT_EQ(kindOf(std::nullopt, name, {name}), c.remote ? AppKind::excluded : AppKind::normal);
    }
    // A remote client by name is excluded even with a terminal's identifier.
    EXPECT_EQ(kindOf(QStringLiteral("com.apple.Terminal"), QStringLiteral("TeamViewer")), AppKind::excluded);
}

TEST(AppCatalog, NativeSideButtonsByIdentifierPrefix)
{
    struct Case {
        const char* id;
        bool native;
    };
    const Case cases[] = {
        {"com.google.Chrome", true},
        {"com.google.Chrome.canary", true},
        {"com.google.ChromeHelper", true},
        {"com.microsoft.edgemac.Dev", true},
        {"org.mozilla.firefox", true},
        {"org.mozilla.", true},
        {"org.mozilla", false},
        {"com.brave.Browser.nightly", true},
        {"company.thebrowser.Browser", true},
        {"com.vivaldi.Vivaldi", true},
        {"com.operasoftware.OperaGX", true},
        {"org.chromium.Chromium", true},
        {"com.microsoft.VSCode", true},
        {"com.microsoft.VSCodeInsiders", true},
        {"com.visualstudio.code.oss", true},
        {"com.todesktop.230313mzl4w4u92", true},
        {"com.jetbrains.intellij", true},
        {"com.JetBrains.intellij", false},
        {"com.google.chrome", false},
        {"com.apple.Safari", false},
        {"com.microsoft.Word", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(AppCatalog::handlesSideButtonsNatively(identity(QString::fromUtf8(c.id))), c.native);
    }
    EXPECT_FALSE(AppCatalog::handlesSideButtonsNatively(identity(std::nullopt, QStringLiteral("Chrome"))));
    EXPECT_EQ(AppCatalog::nativeSideButtonPrefixes().size(), 12);
}

TEST(AppIdentity, EqualityIgnoresTheRemoteFlag)
{
    EXPECT_EQ((AppIdentity{QStringLiteral("a"), std::nullopt, true}), (AppIdentity{QStringLiteral("a"), std::nullopt, false}));
    EXPECT_NE((AppIdentity{QStringLiteral("a"), std::nullopt}), (AppIdentity{QStringLiteral("a"), QStringLiteral("")}));
    EXPECT_NE((AppIdentity{std::nullopt, std::nullopt}), (AppIdentity{QStringLiteral(""), std::nullopt}));
}
