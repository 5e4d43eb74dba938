#pragma once

// Update packages for tests: a minimal application bundle (Info.plist with identifier and version,
// an executable, a few resources and a link), packed with tar as the maker packs a release, and
// signed with a key pair made at run time. Spoiled variants are made by the tests from these
// pieces. Tests that include this link tovrane_updates.

#include "Updates/UpdateSigning.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace UpdatePackageBuilder {

inline const QString identifier = QStringLiteral("com.tovrane.Tovrane");

// The base64 text of a raw public key, as Info.plist carries it.
inline QString keyText(const QByteArray& publicKey) { return QString::fromLatin1(publicKey.toBase64()); }

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline QByteArray infoPlist(const QString& bundleIdentifier, const QString& version, const std::optional<QString>& key)
{
    QByteArray text = R"(<?xml version="1.0" encoding="UTF-8"?>)"
                      "\n<plist version=\"1.0\"><dict>"
                      "<key>CFBundleExecutable</key><string>Tovrane</string>"
                      "<key>CFBundleIdentifier</key><string>"
                      + bundleIdentifier.toUtf8() + "</string><key>CFBundleShortVersionString</key><string>" + version.toUtf8()
                      + "</string>";
    if (key) text += "<key>TovraneUpdateKey</key><string>" + key->toUtf8() + "</string>";
    return text + "</dict></plist>\n";
}

// A bundle at `path`: Info.plist, Contents/MacOS/Tovrane (a small shell script), two resources
// and a link between them.
inline bool makeBundle(const QString& path, const QString& version, const std::optional<QString>& key = std::nullopt,
                       const QString& bundleIdentifier = identifier)
{
    if (!writeFile(path + QStringLiteral("/Contents/Info.plist"), infoPlist(bundleIdentifier, version, key))) return false;
    const QString executable = path + QStringLiteral("/Contents/MacOS/Tovrane");
    if (!writeFile(executable, "#!/bin/sh\necho Tovrane " + version.toUtf8() + "\n")) return false;
    ::chmod(QFile::encodeName(executable).constData(), 0755);
    if (!writeFile(path + QStringLiteral("/Contents/Resources/notes.txt"), "version " + version.toUtf8() + "\n")) return false;
    if (!writeFile(path + QStringLiteral("/Contents/Resources/symbols/star.svg"), "<svg/>\n")) return false;
    return ::symlink("notes.txt", QFile::encodeName(path + QStringLiteral("/Contents/Resources/current.txt")).constData()) == 0;
}

// Packs the entries of `root` at the top level of a gzip-compressed tar archive.
inline bool pack(const QString& root, const QString& package)
{
    QStringList entries = QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    QProcess tar;
    tar.start(QStringLiteral("tar"), QStringList{QStringLiteral("--create"), QStringLiteral("--gzip"), QStringLiteral("--file"),
                                                 package, QStringLiteral("--directory"), root, QStringLiteral("--")}
                                         + entries);
    return tar.waitForFinished(60'000) && tar.exitStatus() == QProcess::NormalExit && tar.exitCode() == 0;
}

// Writes <package>.sig with the private key.
inline bool sign(const QString& package, const QByteArray& privateKeyPem)
{
    const auto signature = UpdateSigning::signFile(package, privateKeyPem);
    return signature && writeFile(package + QStringLiteral(".sig"), *signature);
}

// A digest of a whole tree: every path, its type and mode, a file's bytes and a link's target.
inline QByteArray treeDigest(const QString& root)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QStringList paths;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) paths << it.next();
    paths.sort();
    for (const QString& path : paths) {
        struct stat info { };
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0) continue;
        hash.addData(QDir(root).relativeFilePath(path).toUtf8());
        hash.addData(QByteArray::number(info.st_mode));
        if (S_ISLNK(info.st_mode)) {
            // The link's own text, not where it leads from here.
            char target[4096];
            const ssize_t length = ::readlink(QFile::encodeName(path).constData(), target, sizeof target);
            if (length > 0) hash.addData(QByteArray(target, int(length)));
        } else if (S_ISREG(info.st_mode)) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly)) hash.addData(file.readAll());
        }
    }
    return hash.result().toHex();
}

}  // namespace UpdatePackageBuilder
