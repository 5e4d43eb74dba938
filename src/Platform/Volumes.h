#pragma once

#include "Base/ObserverList.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// The system's mount table: what is mounted where, what each file system is, the values of a
// volume that tell drives apart, and notices when something is mounted or unmounted. The one
// place that reads the mount table; any thread.
class Volumes {
public:
    // The installed host's, as Host::current().volumes() is, for code that uses this facility only.
    static Volumes& current();

    // One mounted file system.
    struct Mount {
        QString mountPoint;
        QString type;  // "ext4", "cifs", "fuse.sshfs", …
        QString source;  // "/dev/sdb1", "//server/share", …
        QString options;  // the mount's own options, then the file system's, comma-separated
        int mountID = 0;
        std::uint64_t device = 0;

        bool operator==(const Mount&) const = default;
    };

    // The table, or why it could not be had. A readable table is never empty: every system has
    // a root mount.
    struct Table {
        std::vector<Mount> mounts;
        QString error;  // empty when the table was read
        bool isReadable() const { return error.isEmpty(); }
    };

    // The values of one mounted volume.
    struct Values {
        std::int64_t totalCapacity = 0;  // bytes
        QString type;
        QString uuid;  // the file system's UUID; empty when it has none
        QString name;  // its label, else the mount point's last component
        std::optional<double> created;  // seconds since 1970, when the file system records it
        bool isRootFileSystem = false;
        bool isBrowsable = true;  // shown to the user (not hidden, not a pseudo file system)
        bool isDiskImage = false;  // a loop device with a backing file, or a FUSE image mount

        bool operator==(const Values&) const = default;
    };

    enum class Change { mounted, unmounted };
    using Observer = std::function<void(Change, const Mount&)>;

    virtual ~Volumes();

    virtual Table mounted() const = 0;
    // The values of the volume mounted at `mountPoint`; none when nothing is mounted there.
    virtual std::optional<Values> values(const QString& mountPoint) const = 0;
    // Called on the main thread for each mount that appears or goes.
    [[nodiscard]] virtual Subscription addObserver(Observer observer) = 0;

    // Whether a file system of this type lies on this computer (network file systems do not).
    static bool isLocalType(const QString& type);
    // Whether a file system of this type is the kernel's SMB client (source "//server/share…").
    static bool isKernelSMB(const QString& type);
    // The server and share of a folder that the desktop's user-space file system shows for an SMB
    // share ("smb-share:server=<host>,share=<name>[,user=…]"), percent-decoded and lower-cased.
    struct Share {
        QString server;
        QString share;
        bool operator==(const Share&) const = default;
    };
    static std::optional<Share> userSpaceShare(const QString& folderName);
    // The desktop's user-space file system, whose folders are the shares it mounted.
    static bool isUserSpaceMounter(const QString& type) { return type == QLatin1String("fuse.gvfsd-fuse"); }

    // Parses the kernel's mount table (proc(5) "mountinfo"): one mount per line, the octal escapes
    // of its fields decoded, the optional fields up to "-" skipped. A malformed line is skipped and
    // counted in `skipped`. Fields are cut to bounded lengths; invalid UTF-8 is replaced.
    static std::vector<Mount> parseMountInfo(const QByteArray& text, int* skipped = nullptr);
};
