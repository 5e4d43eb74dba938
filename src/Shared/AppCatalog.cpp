#include "Shared/AppCatalog.h"

#include "Shared/Text.h"

namespace AppCatalog {

const QSet<QString>& terminals()
{
    static const QSet<QString> set{
        QStringLiteral("com.apple.Terminal"),
        QStringLiteral("com.googlecode.iterm2"),
        QStringLiteral("dev.warp.Warp-Stable"),
        QStringLiteral("dev.warp.Warp"),
        QStringLiteral("dev.warp.Warp-Preview"),
        QStringLiteral("net.kovidgoyal.kitty"),
        QStringLiteral("org.alacritty"),
        QStringLiteral("io.alacritty"),
        QStringLiteral("com.alacritty"),
        QStringLiteral("com.github.wez.wezterm"),
        QStringLiteral("co.zeit.hyper"),
        QStringLiteral("com.mitchellh.ghostty"),
        QStringLiteral("org.tabby"),
        QStringLiteral("fun.tw93.kaku"),
    };
    return set;
}

const QSet<QString>& browsers()
{
    static const QSet<QString> set{
        QStringLiteral("com.apple.Safari"),
        QStringLiteral("com.apple.SafariTechnologyPreview"),
        QStringLiteral("com.google.Chrome"),
        QStringLiteral("com.google.Chrome.beta"),
        QStringLiteral("com.google.Chrome.dev"),
        QStringLiteral("com.google.Chrome.canary"),
        QStringLiteral("com.microsoft.edgemac"),
        QStringLiteral("com.microsoft.edgemac.Beta"),
        QStringLiteral("com.microsoft.edgemac.Dev"),
        QStringLiteral("org.mozilla.firefox"),
        QStringLiteral("org.mozilla.firefoxdeveloperedition"),
        QStringLiteral("org.mozilla.nightly"),
        QStringLiteral("com.brave.Browser"),
        QStringLiteral("company.thebrowser.Browser"),
        QStringLiteral("com.vivaldi.Vivaldi"),
        QStringLiteral("com.operasoftware.Opera"),
        QStringLiteral("org.chromium.Chromium"),
        QStringLiteral("com.kagi.kagimacOS"),
        QStringLiteral("net.qihoo.360browser"),
        QStringLiteral("com.tencent.qqbrowserappmac"),
        QStringLiteral("com.tencent.QQBrowser"),
    };
    return set;
}

const QSet<QString>& remoteAndVM()
{
    static const QSet<QString> set{
        QStringLiteral("com.microsoft.rdc.macos"),
        QStringLiteral("com.microsoft.rdc.mac"),
        QStringLiteral("com.microsoft.rdc"),
        QStringLiteral("com.microsoft.rdc.osx.beta"),
        QStringLiteral("com.parallels.desktop.console"),
        QStringLiteral("com.parallels.desktop"),
        QStringLiteral("com.parallels.vm"),
        QStringLiteral("com.vmware.fusion"),
        QStringLiteral("org.virtualbox.app.VirtualBoxVM"),
        QStringLiteral("com.utmapp.UTM"),
        QStringLiteral("com.apple.ScreenSharing"),
        QStringLiteral("com.teamviewer.TeamViewer"),
        QStringLiteral("com.philandro.anydesk"),
        QStringLiteral("com.carriez.rustdesk"),
        QStringLiteral("com.carriez.flutterHbb"),
        QStringLiteral("com.p5sys.jump.mac.viewer"),
        QStringLiteral("com.p5sys.jump.mac.viewer.web"),
        QStringLiteral("com.realvnc.vncviewer"),
        QStringLiteral("com.realvnc.rvncconnect"),
        QStringLiteral("com.edovia.screens.5"),
        QStringLiteral("com.edovia.screens.mac"),
        QStringLiteral("com.youqu.todesk.mac"),
        QStringLiteral("com.oray.sunlogin.macclient"),
        QStringLiteral("com.oray.remote"),
        QStringLiteral("com.netease.uuremote"),
    };
    return set;
}

const QStringList& remoteAndVMPrefixes()
{
    static const QStringList list{QStringLiteral("com.parallels.winapp."), QStringLiteral("com.vmware.proxyApp.")};
    return list;
}

const QSet<QString>& remoteAndVMExactNames()
{
    static const QSet<QString> set{QStringLiteral("Windows App"), QStringLiteral("UTM")};
    return set;
}

const QStringList& remoteAndVMNameKeywords()
{
    static const QStringList list{
        QStringLiteral("ToDesk"),
        QStringLiteral("向日葵"),
        QStringLiteral("Sunlogin"),
        QStringLiteral("SunloginClient"),
        QStringLiteral("UU远程"),
        QStringLiteral("UU Remote"),
        QStringLiteral("网易UU远程"),
        QStringLiteral("TeamViewer"),
        QStringLiteral("AnyDesk"),
        QStringLiteral("RustDesk"),
        QStringLiteral("Parallels Desktop"),
        QStringLiteral("VMware Fusion"),
        QStringLiteral("VirtualBox"),
        QStringLiteral("Microsoft Remote Desktop"),
    };
    return list;
}

const QStringList& nativeSideButtonPrefixes()
{
    static const QStringList list{
        QStringLiteral("com.google.Chrome"),
        QStringLiteral("com.microsoft.edgemac"),
        QStringLiteral("org.mozilla."),
        QStringLiteral("com.brave.Browser"),
        QStringLiteral("company.thebrowser."),
        QStringLiteral("com.vivaldi."),
        QStringLiteral("com.operasoftware."),
        QStringLiteral("org.chromium."),
        QStringLiteral("com.microsoft.VSCode"),
        QStringLiteral("com.visualstudio.code"),
        QStringLiteral("com.todesktop.230313mzl4w4u92"),
        QStringLiteral("com.jetbrains."),
    };
    return list;
}

namespace {

bool startsWithAny(const QString& bundleID, const QStringList& prefixes)
{
    for (const QString& prefix : prefixes)
        if (bundleID.startsWith(prefix, Qt::CaseSensitive)) return true;
    return false;
}

}  // namespace

bool computeIsRemoteOrVM(const std::optional<QString>& bundleID, const std::optional<QString>& name)
{
    if (bundleID && (remoteAndVM().contains(*bundleID) || startsWithAny(*bundleID, remoteAndVMPrefixes()))) return true;
    if (name) {
        if (remoteAndVMExactNames().contains(*name)) return true;
        for (const QString& keyword : remoteAndVMNameKeywords())
            if (Text::caseInsensitiveContains(*name, keyword)) return true;
    }
    return false;
}

AppKind kind(const AppIdentity& app, const QStringList& userExcluded)
{
    if (!app.bundleID) return app.isRemoteOrVM ? AppKind::excluded : AppKind::normal;
    const QString& id = *app.bundleID;
    if (app.isRemoteOrVM || userExcluded.contains(id, Qt::CaseSensitive)) return AppKind::excluded;
    if (id == QLatin1String("com.apple.finder")) return AppKind::finder;
    if (terminals().contains(id)) return AppKind::terminal;
    return AppKind::normal;
}

bool handlesSideButtonsNatively(const AppIdentity& app)
{
    return app.bundleID && startsWithAny(*app.bundleID, nativeSideButtonPrefixes());
}

}  // namespace AppCatalog
