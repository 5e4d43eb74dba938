#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// The application bundle the program runs from: <name>.app/Contents/ with MacOS/<executable>,
// Info.plist and Resources/. A bare executable outside such a folder runs "not from its bundle".
class AppBundle {
public:
    // The bundle of the running executable (found once).
    static const AppBundle& main();
    // The bundle at `path` (the .app folder), or of the executable at `executablePath`.
    static AppBundle at(const QString& bundlePath);
    static AppBundle forExecutable(const QString& executablePath);
    // The running executable, for starting the program's own worker processes: only when it runs
    // from this program's own bundle (found once).
    static std::optional<QString> ownExecutable();

    // Whether the folder holds Contents/Info.plist.
    bool isValid() const { return m_valid; }
    // Whether the executable runs from inside this bundle's Contents/MacOS.
    bool runsFromBundle() const { return m_runsFromBundle; }

    QString path() const { return m_path; }
    QString executablePath() const { return m_executablePath; }
    QString resourcesPath() const;
    // The path of a resource (relative to Resources/); empty when it does not exist.
    QString resourcePath(const QString& relative) const;

    // The largest Info.plist read.
    static constexpr qint64 infoFileLimit = 1024 * 1024;
    // The top dictionary of an Info.plist's text (XML); empty when it has none.
    static QVariantMap parseInfo(const QByteArray& plist);

    // Info.plist values; absent or of another type reads as absent.
    std::optional<QString> infoString(const QString& key) const;
    std::optional<QStringList> infoStringList(const QString& key) const;
    std::optional<bool> infoBool(const QString& key) const;

    std::optional<QString> identifier() const { return infoString(QStringLiteral("CFBundleIdentifier")); }
    std::optional<QString> shortVersion() const { return infoString(QStringLiteral("CFBundleShortVersionString")); }
    std::optional<QString> version() const { return infoString(QStringLiteral("CFBundleVersion")); }

private:
    bool m_valid = false;
    bool m_runsFromBundle = false;
    QString m_path;
    QString m_executablePath;
    QVariantMap m_info;
};
