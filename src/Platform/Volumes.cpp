#include "Platform/Volumes.h"

#include <QByteArrayList>
#include <QSet>
#include <QUrl>

#include <sys/sysmacros.h>

namespace {

// Longer fields are not paths or names of this system: the line is malformed.
constexpr qsizetype maxMountFieldBytes = 4096;
constexpr qsizetype maxMountLineBytes = 4 * maxMountFieldBytes;

// A mountinfo field with its "\ooo" escapes decoded.
QByteArray unescapeMountField(QByteArrayView field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field[i];
        if (c == '\\' && i + 3 < field.size()) {
            const char a = field[i + 1], b = field[i + 2], d = field[i + 3];
            if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && d >= '0' && d <= '7') {
                out.append(char((a - '0') * 64 + (b - '0') * 8 + (d - '0')));
                i += 3;
                continue;
            }
        }
        out.append(c);
    }
    return out;
}

std::optional<int> decimal(QByteArrayView text)
{
    bool ok = false;
    const int value = text.toByteArray().toInt(&ok);
    return ok && value >= 0 ? std::optional(value) : std::nullopt;
}

}  // namespace

Volumes::~Volumes() = default;

bool Volumes::isLocalType(const QString& type)
{
    static const QSet<QString> network{
        QStringLiteral("cifs"),        QStringLiteral("smb3"), QStringLiteral("smbfs"),      QStringLiteral("nfs"),
        QStringLiteral("nfs4"),        QStringLiteral("9p"),   QStringLiteral("ceph"),       QStringLiteral("glusterfs"),
        QStringLiteral("davfs"),       QStringLiteral("afs"),  QStringLiteral("fuse.sshfs"), QStringLiteral("fuse.gvfsd-fuse"),
        QStringLiteral("fuse.rclone"),
    };
    return !network.contains(type);
}

bool Volumes::isKernelSMB(const QString& type) { return type == QLatin1String("cifs") || type == QLatin1String("smb3"); }

std::optional<Volumes::Share> Volumes::userSpaceShare(const QString& folderName)
{
    static const QLatin1String prefix("smb-share:");
    if (!folderName.startsWith(prefix)) return std::nullopt;
    Share share;
    for (const QString& pair : folderName.mid(prefix.size()).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        if (eq <= 0) continue;
        const QString key = pair.left(eq);
        const QString value = QUrl::fromPercentEncoding(pair.mid(eq + 1).toUtf8()).toLower();
        if (key == QLatin1String("server")) share.server = value;
        if (key == QLatin1String("share")) share.share = value;
    }
    if (share.server.isEmpty() || share.share.isEmpty()) return std::nullopt;
    return share;
}

std::vector<Volumes::Mount> Volumes::parseMountInfo(const QByteArray& text, int* skipped)
{
    std::vector<Mount> mounts;
    int bad = 0;
    for (const QByteArray& line : text.split('\n')) {
        if (line.trimmed().isEmpty()) continue;
        if (line.size() > maxMountLineBytes) {
            ++bad;
            continue;
        }
        const QList<QByteArray> fields = line.split(' ');
        // id parent major:minor root mount-point options [optional…] - type source super-options
        qsizetype separator = -1;
        for (qsizetype i = 6; i < fields.size(); ++i) {
            if (fields[i] == "-") {
                separator = i;
                break;
            }
        }
        const auto id = fields.size() > 2 ? decimal(fields[0]) : std::nullopt;
        const qsizetype colon = fields.size() > 2 ? fields[2].indexOf(':') : -1;
        const auto major = colon > 0 ? decimal(fields[2].first(colon)) : std::nullopt;
        const auto minor = colon > 0 ? decimal(fields[2].sliced(colon + 1)) : std::nullopt;
        if (separator < 0 || fields.size() < separator + 3 || !id || !major || !minor || fields[4].isEmpty()
            || fields[separator + 1].isEmpty()) {
            ++bad;
            continue;
        }
        bool tooLong = false;
        for (const QByteArray& f : fields) tooLong = tooLong || f.size() > maxMountFieldBytes;
        if (tooLong) {
            ++bad;
            continue;
        }
        Mount m;
        m.mountID = *id;
        m.device = ::makedev(unsigned(*major), unsigned(*minor));
        m.mountPoint = QString::fromUtf8(unescapeMountField(fields[4]));
        m.type = QString::fromUtf8(unescapeMountField(fields[separator + 1]));
        m.source = QString::fromUtf8(unescapeMountField(fields[separator + 2]));
        QByteArray options = unescapeMountField(fields[5]);
        if (separator + 3 < fields.size()) options += ',' + unescapeMountField(fields[separator + 3]);
        m.options = QString::fromUtf8(options);
        mounts.push_back(std::move(m));
    }
    if (skipped) *skipped = bad;
    return mounts;
}
