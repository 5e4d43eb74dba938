#include "Shared/AppBundle.h"

#include "Base/BoundedFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

namespace {

// Deeper nesting than this is no property list a bundle holds; it is read as nothing.
constexpr int maxPlistDepth = 32;

QVariant readPlistValue(QXmlStreamReader& xml, int depth);

QVariantMap readDict(QXmlStreamReader& xml, int depth)
{
    QVariantMap map;
    QString key;
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("key")) {
            key = xml.readElementText();
        } else {
            const QVariant value = readPlistValue(xml, depth + 1);
            if (!key.isNull()) map.insert(key, value);
            key.clear();
        }
    }
    return map;
}

// Reads the element the reader stands on (string, integer, real, true, false, array, dict).
QVariant readPlistValue(QXmlStreamReader& xml, int depth)
{
    if (depth > maxPlistDepth) {
        xml.skipCurrentElement();
        return {};
    }
    const auto name = xml.name();
    if (name == QLatin1String("string")) return xml.readElementText();
    if (name == QLatin1String("integer")) return xml.readElementText().toLongLong();
    if (name == QLatin1String("real")) return xml.readElementText().toDouble();
    if (name == QLatin1String("true")) {
        xml.skipCurrentElement();
        return true;
    }
    if (name == QLatin1String("false")) {
        xml.skipCurrentElement();
        return false;
    }
    if (name == QLatin1String("dict")) return readDict(xml, depth);
    if (name == QLatin1String("array")) {
        QVariantList list;
        while (xml.readNextStartElement()) list.append(readPlistValue(xml, depth + 1));
        return list;
    }
    xml.skipCurrentElement();
    return {};
}

QVariantMap readInfo(const QString& plistPath)
{
    // An update package's Info.plist comes from outside: a FIFO or a huge file in its place is not read.
    const BoundedFile::Contents contents = BoundedFile::read(plistPath, AppBundle::infoFileLimit, BoundedFile::Links::followed);
    if (!contents.data) return {};
    return AppBundle::parseInfo(*contents.data);
}

QString runningExecutable()
{
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    const QString resolved = self.canonicalFilePath();
    if (!resolved.isEmpty()) return resolved;
    return QCoreApplication::applicationFilePath();
}

}  // namespace

QVariantMap AppBundle::parseInfo(const QByteArray& plist)
{
    QXmlStreamReader xml(plist);
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("plist")) continue;
        if (xml.name() == QLatin1String("dict")) return readDict(xml, 0);
        xml.skipCurrentElement();
    }
    return {};
}

const AppBundle& AppBundle::main()
{
    static const AppBundle bundle = forExecutable(runningExecutable());
    return bundle;
}

std::optional<QString> AppBundle::ownExecutable()
{
    static const std::optional<QString> executable = []() -> std::optional<QString> {
        const AppBundle& bundle = main();
        if (!bundle.runsFromBundle() || bundle.identifier() != QStringLiteral(TOVRANE_BUNDLE_ID)) return std::nullopt;
        if (bundle.executablePath().isEmpty()) return std::nullopt;
        return bundle.executablePath();
    }();
    return executable;
}

AppBundle AppBundle::at(const QString& bundlePath)
{
    AppBundle bundle;
    bundle.m_path = QDir::cleanPath(QFileInfo(bundlePath).absoluteFilePath());
    const QString plist = bundle.m_path + QStringLiteral("/Contents/Info.plist");
    bundle.m_valid = QFileInfo::exists(plist);
    if (bundle.m_valid) bundle.m_info = readInfo(plist);
    return bundle;
}

AppBundle AppBundle::forExecutable(const QString& executablePath)
{
    const QFileInfo exe(executablePath);
    const QDir macOS = exe.absoluteDir();
    QDir contents = macOS;
    const bool shaped = macOS.dirName() == QLatin1String("MacOS") && contents.cdUp()
                        && contents.dirName() == QLatin1String("Contents");
    if (shaped) {
        QDir root = contents;
        root.cdUp();
        AppBundle bundle = at(root.absolutePath());
        bundle.m_executablePath = exe.absoluteFilePath();
        bundle.m_runsFromBundle = bundle.m_valid;
        return bundle;
    }
    AppBundle bare;
    bare.m_executablePath = exe.absoluteFilePath();
    return bare;
}

QString AppBundle::resourcesPath() const { return m_valid ? m_path + QStringLiteral("/Contents/Resources") : QString(); }

QString AppBundle::resourcePath(const QString& relative) const
{
    if (!m_valid) return {};
    const QString full = resourcesPath() + QLatin1Char('/') + relative;
    return QFileInfo::exists(full) ? full : QString();
}

std::optional<QString> AppBundle::infoString(const QString& key) const
{
    const QVariant v = m_info.value(key);
    if (v.typeId() != QMetaType::QString) return std::nullopt;
    return v.toString();
}

std::optional<QStringList> AppBundle::infoStringList(const QString& key) const
{
    const QVariant v = m_info.value(key);
    if (v.typeId() != QMetaType::QVariantList) return std::nullopt;
    QStringList list;
    for (const QVariant& e : v.toList()) {
        if (e.typeId() != QMetaType::QString) return std::nullopt;
        list.append(e.toString());
    }
    return list;
}

std::optional<bool> AppBundle::infoBool(const QString& key) const
{
    const QVariant v = m_info.value(key);
    if (v.typeId() != QMetaType::Bool) return std::nullopt;
    return v.toBool();
}
