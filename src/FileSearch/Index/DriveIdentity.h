#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// What tells one external drive from another, and whether a drive's saved event history may be
// resumed: the volume's stable identifier, the UUID of the device's event history and the boot
// session in which the identity was taken.
struct DriveIdentity {
    QString volumeID;
    std::optional<QString> fseventsUUID;
    std::optional<QString> bootUUID;

    bool operator==(const DriveIdentity&) const = default;

    // The identity of the drive whose root is `root`: only a root on a volume has one. "uuid:" and
    // the file system's UUID, else "meta:" type|name|capacity|created; none when the name is empty
    // or both the capacity and the creation time are unknown. A root below the volume's mount
    // point (an indexed folder on the drive) gets the volume's identifier followed by "/" and its
    // path inside the volume, so that its snapshot file never takes the place of the volume's.
    static std::optional<DriveIdentity> current(const QString& root);
    // This boot session's identifier, read once.
    static std::optional<QString> currentBootUUID();
    // The kernel's boot identifier from `path`, trimmed; none when unreadable or empty.
    static std::optional<QString> readBootUUID(const QString& path);

    // The saved event id from which this drive's stream may resume, or none.
    std::optional<std::uint64_t> resumableEventID(std::uint64_t savedEventID, const std::optional<QString>& savedFSEventsUUID,
                                                  const std::optional<QString>& savedBootUUID,
                                                  std::uint64_t currentEventID) const;
};
