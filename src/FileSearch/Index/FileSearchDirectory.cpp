#include "FileSearch/Index/FileSearchDirectory.h"

#include "FileSearch/Index/DirectoryStamp.h"
#include "FileSearch/Index/VolumePaths.h"
#include "Platform/FileManager.h"
#include "Shared/Text.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace {

using NameSet = std::unordered_set<std::string_view>;

// The fixed name lists of the reader, built once.
struct ReaderLists {
    // File-system bookkeeping, never stored.
    NameSet metadata{".",
                     "..",
                     ".DS_Store",
                     ".localized",
                     ".Trash",
                     ".Trashes",
                     ".Spotlight-V100",
                     ".fseventsd",
                     ".TemporaryItems",
                     ".DocumentRevisions-V100",
                     ".VolumeIcon.icns"};
    // Folders stored by name but never read.
    NameSet nameOnly{
        ".git",        ".hg",           ".svn",          ".build",      ".cache",           ".venv", "node_modules", "Pods",
        "DerivedData", "site-packages", "dist-packages", "__pycache__", "bower_components", "venv",  "Carthage"};
    // Tool caches stored by name but not read inside a folder of the given name.
    std::unordered_map<std::string_view, std::string_view> toolCacheParents{
        {"caches", ".gradle"}, {"registry", ".cargo"}, {"_cacache", ".npm"}, {"toolchains", ".rustup"}};
    // Folders left out at the root of a drive.
    NameSet windowsSystemFolders{"Windows",     "Program Files", "Program Files (x86)", "ProgramData",
                                 "AppData",     "$Recycle.Bin",  "$RECYCLE.BIN",        "System Volume Information",
                                 "Recovery",    "$WinREAgent",   "$SysReset",           "PerfLogs",
                                 "Config.Msi",  "MSOCache",      "$Windows.~BT",        "$Windows.~WS",
                                 "Windows.old", "OneDriveTemp"};
    // Files left out anywhere on a drive, by their lower-case name.
    NameSet windowsHiddenFiles{"desktop.ini",  "thumbs.db",    "ehthumbs.db",   "pagefile.sys",
                               "hiberfil.sys", "swapfile.sys", "dumpstack.log", "dumpstack.log.tmp",
                               "bootmgr",      "bootnxt",      "ntuser.ini",    "ntuser.pol"};
};

const ReaderLists& readerLists()
{
    static const ReaderLists lists;
    return lists;
}

std::string_view viewOf(QByteArrayView bytes) { return {bytes.data(), size_t(bytes.size())}; }

bool isPlainASCII(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The form a name is looked up by in the lists: itself when it is ASCII, else its composed form,
// so that membership holds under canonical equivalence.
QByteArray composedName(QByteArrayView name)
{
    return isPlainASCII(name) ? name.toByteArray() : Text::nfc(QString::fromUtf8(name)).toUtf8();
}

bool inNameSet(const NameSet& set, QByteArrayView name)
{
    if (isPlainASCII(name)) return set.contains(viewOf(name));
    const QByteArray composed = composedName(name);
    return set.contains(viewOf(composed));
}

QByteArray lowerCasedName(QByteArrayView name)
{
    if (!isPlainASCII(name)) return Text::nfc(Text::lowercased(QString::fromUtf8(name))).toUtf8();
    QByteArray lower = name.toByteArray();
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return lower;
}

// A Trash folder that the freedesktop trash makes at the top of a volume for one user:
// ".Trash-<uid>" (the shared ".Trash" is in the metadata list).
bool isUserTrashOfVolume(QByteArrayView name)
{
    static constexpr QByteArrayView prefix(".Trash-");
    if (name.size() <= prefix.size() || !name.startsWith(prefix)) return false;
    const QByteArrayView uid = name.sliced(prefix.size());
    return std::all_of(uid.begin(), uid.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isBookkeeping(QByteArrayView name)
{
    return name.startsWith('.')
           && (inNameSet(readerLists().metadata, name) || name.startsWith("._") || isUserTrashOfVolume(name));
}

QString lastComponent(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

QString parentOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0) return QStringLiteral("/");
    return path.left(slash);
}

QString childPathOf(const QString& folder, QByteArrayView name)
{
    // A subfolder's path becomes the key of its table for as long as the index lives: made at its
    // exact size (appending would leave the room that growth keeps spare).
    const QString decoded = QString::fromUtf8(name);
    const bool root = folder == QLatin1String("/");
    QString path;
    path.reserve((root ? 0 : folder.size()) + 1 + decoded.size());
    if (!root) path += folder;
    path += QLatin1Char('/');
    path += decoded;
    return path;
}

// What a read knows of the folder it reads.
struct FolderPlace {
    QString path;
    bool isHome = false;
    bool isVolumeRoot = false;
    bool mayHide = false;
    // The names in this folder of the file manager's private folders (kept by name, not read) and
    // of its Trash folders (left out); nearly always none.
    std::vector<QByteArray> privateNames;
    std::vector<QByteArray> trashNames;
};

FolderPlace placeFor(const QString& path, const FileManager& files)
{
    FolderPlace place;
    place.path = path;
    place.isHome = path == files.homeDirectory();
    FileManager::FolderRules rules = files.rulesIn(path);
    place.privateNames = std::move(rules.privateNames);
    place.trashNames = std::move(rules.trashNames);
    return place;
}

FolderPlace placeOf(const QString& path, int descriptor, const FileManager& files)
{
    FolderPlace place = placeFor(path, files);
    place.mayHide = files.mayHideFilesInOpenFolder(path, descriptor);
    return place;
}

bool namedIn(const std::vector<QByteArray>& names, QByteArrayView name)
{
    return std::any_of(names.begin(), names.end(), [&](const QByteArray& n) { return n == name; });
}

// Whether the entry is one of the Trash folders, which are never listed.
bool isTrashIn(const FolderPlace& place, QByteArrayView name)
{
    return !place.trashNames.empty() && namedIn(place.trashNames, name);
}

bool isToolCache(QByteArrayView name, const FolderPlace& place)
{
    const auto& pairs = readerLists().toolCacheParents;
    const auto it = isPlainASCII(name) ? pairs.find(viewOf(name)) : pairs.find(viewOf(composedName(name)));
    if (it == pairs.end()) return false;
    // The folder's own name, needed only for the few names of the rule.
    return viewOf(composedName(lastComponent(place.path).toUtf8())) == it->second;
}

// The flags of a folder that is neither a package nor a symbolic link.
std::uint8_t plainFolderFlags(QByteArrayView name, const FolderPlace& place)
{
    if (inNameSet(readerLists().nameOnly, name)) return FolderEntries::folder;
    if (!place.privateNames.empty() && namedIn(place.privateNames, name)) return FolderEntries::folder;
    if (isToolCache(name, place)) return FolderEntries::folder;
    return FolderEntries::folder | FolderEntries::scanned;
}

// An open folder listed with getdents64 straight into a buffer that the reading thread keeps from
// folder to folder: no stream object and no buffer allocated per folder, and no status calls
// beyond the one that the stamp needs.
class FolderListing {
public:
    struct Entry {
        const char* name = nullptr;
        qsizetype length = 0;
        unsigned char type = DT_UNKNOWN;
    };

    FolderListing() = default;
    explicit FolderListing(int fd) : m_fd(fd)
    {
        thread_local std::unique_ptr<char[]> shared;
        thread_local bool sharedInUse = false;
        if (!sharedInUse) {
            if (!shared) shared = std::make_unique_for_overwrite<char[]>(bufferSize);
            m_buffer = shared.get();
            m_releaseShared = &sharedInUse;
            sharedInUse = true;
        } else {
            m_own = std::make_unique_for_overwrite<char[]>(bufferSize);
            m_buffer = m_own.get();
        }
    }
    FolderListing(const FolderListing&) = delete;
    FolderListing& operator=(const FolderListing&) = delete;
    ~FolderListing()
    {
        if (m_fd >= 0) ::close(m_fd);
        if (m_releaseShared) *m_releaseShared = false;
    }

    explicit operator bool() const { return m_fd >= 0; }
    int fd() const { return m_fd; }

    // The next entry; false at the end of the listing or on an error (failed() then says so).
    bool next(Entry& out)
    {
        while (m_position >= m_end) {
            if (m_failed) return false;
            const ssize_t n = ::getdents64(m_fd, m_buffer, bufferSize);
            if (n < 0) {
                if (errno == EINTR) continue;
                m_failed = true;
                return false;
            }
            if (n == 0) return false;
            m_position = 0;
            m_end = size_t(n);
        }
        const auto* entry = reinterpret_cast<const struct dirent64*>(m_buffer + m_position);
        m_position += entry->d_reclen;
        out.name = entry->d_name;
        out.length = qsizetype(std::strlen(entry->d_name));
        out.type = entry->d_type;
        return true;
    }
    bool failed() const { return m_failed; }

    // Lists the folder again from its first entry.
    void rewind()
    {
        ::lseek(m_fd, 0, SEEK_SET);
        m_position = m_end = 0;
        m_failed = false;
    }

private:
    static constexpr size_t bufferSize = 32768;
    int m_fd = -1;
    char* m_buffer = nullptr;
    std::unique_ptr<char[]> m_own;
    bool* m_releaseShared = nullptr;
    size_t m_position = 0;
    size_t m_end = 0;
    bool m_failed = false;
};

// The parent folder that this thread's reads open folders relative to while a
// FileSearchDirectory::ParentHandles lives on it: its path and a handle of it (O_PATH), or -1.
struct ParentHandle {
    int active = 0;  // the ParentHandles living on the thread
    QString path;
    int fd = -1;
    void close()
    {
        if (fd >= 0) ::close(fd);
        fd = -1;
        path.clear();
    }
};
thread_local ParentHandle parentHandle;

// The handle of the parent folder of `path` that `name` (the bytes after the last "/" of the
// native path) is opened relative to, or -1 for an open by the whole path.
int openedParentOf(const QString& path)
{
    ParentHandle& parent = parentHandle;
    if (parent.active == 0) return -1;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0 || slash == path.size() - 1) return -1;
    const QStringView folder = QStringView(path).first(slash);
    if (parent.fd >= 0 && parent.path == folder) return parent.fd;
    parent.close();
    parent.path = folder.toString();
    const QByteArray native = QFile::encodeName(parent.path);
    parent.fd = ::open(native.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return parent.fd;
}

// Opens a folder for listing, never through a symbolic link; its stamp when asked for.
std::unique_ptr<FolderListing> openFolder(const QString& path, bool recordStamp, std::optional<DirectoryStamp>& stamp)
{
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty()) return nullptr;
    // Listing a folder leaves its access time alone where the system lets us (our own folders):
    // a scan of the whole home folder would otherwise write back the time of every folder it reads.
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    const int parent = openedParentOf(path);
    const char* name = parent >= 0 ? native.constData() + native.lastIndexOf('/') + 1 : native.constData();
    const int at = parent >= 0 ? parent : AT_FDCWD;
    int fd = ::openat(at, name, flags | O_NOATIME);
    if (fd < 0 && errno == EPERM) fd = ::openat(at, name, flags);
    if (fd < 0) return nullptr;
    if (recordStamp) {
        struct stat status { };
        if (::fstat(fd, &status) == 0) stamp = DirectoryStamp::from(status);
    }
    return std::make_unique<FolderListing>(fd);
}

bool shouldCancel(const FileSearchDirectory::Cancelled& isCancelled) { return isCancelled && isCancelled(); }

// The name without its extension, as a file manager removes it ("Safari.app" → "Safari").
QString withoutExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 && dot < name.size() - 1 ? name.left(dot) : name;
}

// The table each reading thread fills, kept from folder to folder so that its arrays grow only for
// the largest folder; a finished folder takes an exactly sized copy.
FolderEntries& scratchEntries()
{
    thread_local FolderEntries scratch;
    scratch.clearKeepingCapacity();
    return scratch;
}

std::optional<FileSearchDirectory> generalRead(const QString& path, bool recordStamp,
                                               const FileSearchDirectory::Cancelled& isCancelled)
{
    std::optional<DirectoryStamp> stamp;
    const std::unique_ptr<FolderListing> dir = openFolder(path, recordStamp, stamp);
    if (!dir) return std::nullopt;
    const int fd = dir->fd();
    const FileManager& files = FileManager::current();
    const FolderPlace place = placeOf(path, fd, files);
    const bool inApplications = files.isInApplicationFolder(path);

    FileSearchDirectory result;
    FolderEntries& entries = scratchEntries();
    qsizetype position = 0;
    FolderListing::Entry listed;
    while (dir->next(listed)) {
        const QByteArrayView name(listed.name, listed.length);
        if (name == QByteArrayView(".") || name == QByteArrayView("..")) continue;
        if (position++ % 256 == 0 && shouldCancel(isCancelled)) return std::nullopt;
        if (isBookkeeping(name) || isTrashIn(place, name)) continue;

        // What the entry is: the stream's type, the status only when the stream does not say.
        bool valuesRead = true;
        bool isFolder = false;
        bool isLink = false;
        unsigned char type = listed.type;
        if (type == DT_UNKNOWN) {
            struct stat status { };
            if (::fstatat(fd, listed.name, &status, AT_SYMLINK_NOFOLLOW) != 0)
                valuesRead = false;
            else
                type = S_ISDIR(status.st_mode) ? DT_DIR : S_ISLNK(status.st_mode) ? DT_LNK : DT_REG;
        }
        if (type == DT_DIR) isFolder = true;
        if (type == DT_LNK) {
            isLink = true;
            struct stat target { };
            isFolder = ::fstatat(fd, listed.name, &target, 0) == 0 && S_ISDIR(target.st_mode);
        }
        const bool dotName = name.startsWith('.');
        QString child;
        auto childPath = [&]() -> const QString& {
            if (child.isEmpty()) child = childPathOf(path, name);
            return child;
        };
        if (valuesRead && place.mayHide && !dotName && files.isHidden(childPath())) continue;

        const bool isPackage = valuesRead && isFolder && !isLink && name.endsWith(".app") && files.isPackage(childPath());
        std::uint8_t flags = 0;
        if (isPackage)
            flags = FolderEntries::folder | FolderEntries::package;
        else if (isFolder && isLink)
            flags = FolderEntries::folder;
        else if (isFolder)
            flags = plainFolderFlags(name, place);

        // The name the desktop shows, kept when it is more than the name with or without its
        // extension: application bundles, the folders of the home folder, desktop entries.
        QString alias;
        const bool mayHaveAlias = valuesRead && !dotName
                                  && ((isPackage && name.endsWith(".app")) || (isFolder && !isLink && place.isHome)
                                      || (!isFolder && inApplications && name.endsWith(".desktop")));
        if (mayHaveAlias) {
            const QString shown = files.displayName(childPath());
            const QString plain = QString::fromUtf8(name);
            if (!shown.isEmpty() && !Text::equal(shown, plain) && !Text::equal(shown, withoutExtension(plain))) alias = shown;
        }

        entries.items.append(entries.store(name, std::uint8_t(flags | (alias.isEmpty() ? 0 : FolderEntries::aliased))));
        ++entries.count;
        if (!alias.isEmpty()) entries.items.append(entries.store(alias, FolderEntries::alias));
        if (flags == (FolderEntries::folder | FolderEntries::scanned)) result.subfolders.append(childPath());
    }
    if (dir->failed()) return std::nullopt;
    entries.directoryFingerprint = stamp ? stamp->fingerprint() : 0;
    result.entries = entries.takeExact();
    result.stamp = stamp;
    return result;
}

bool includesDriveFileAt(QByteArrayView name, bool volumeRoot)
{
    if (volumeRoot && name.startsWith('$')) return false;
    if (name.startsWith("~$")) return false;
    // Only an ASCII name, or one holding the Kelvin sign (which lower-cases to "k"), can lower-case
    // to one of the listed names; any name can begin with "ntuser.dat" in another case.
    static constexpr QByteArrayView kelvinSign("\xE2\x84\xAA");
    if (isPlainASCII(name) || name.contains(kelvinSign)) {
        const QByteArray lower = lowerCasedName(name);
        if (readerLists().windowsHiddenFiles.contains(viewOf(lower))) return false;
        return !lower.startsWith("ntuser.dat");
    }
    static constexpr QByteArrayView ntuser("ntuser.dat");
    if (name.size() < ntuser.size()) return true;
    for (qsizetype i = 0; i < ntuser.size(); ++i) {
        const char c = name[i];
        if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != ntuser[i]) return true;
    }
    return false;
}

// One pass over an open stream: a new table, or with `previous` a check of the stream against it.
std::optional<FileSearchDirectory> listDrive(FolderListing& dir, const FolderPlace& place, const FolderEntries* previous,
                                             const FileSearchDirectory::Cancelled& isCancelled)
{
    const FileManager& files = FileManager::current();
    const int fd = dir.fd();
    FileSearchDirectory result;
    FolderEntries& fresh = scratchEntries();
    qsizetype position = 0;
    qsizetype matched = 0;
    FolderListing::Entry listed;
    while (dir.next(listed)) {
        if (position++ % 256 == 0 && shouldCancel(isCancelled)) return std::nullopt;
        const QByteArrayView name(listed.name, listed.length);
        if (isBookkeeping(name) || (place.isVolumeRoot && name.startsWith('$')) || isTrashIn(place, name)) {
            continue;
        }
        bool isFolder = listed.type == DT_DIR;
        if (listed.type == DT_UNKNOWN) {
            struct stat status { };
            if (::fstatat(fd, listed.name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
                continue;
            }
            isFolder = S_ISDIR(status.st_mode);
        }
        QString child;
        std::uint8_t flags = 0;
        if (!isFolder) {
            if (!includesDriveFileAt(name, place.isVolumeRoot)) {
                continue;
            }
        } else {
            const bool systemFolder = place.isVolumeRoot
                                          ? (name.startsWith('$') || inNameSet(readerLists().windowsSystemFolders, name))
                                          : name == QByteArrayView("AppData");
            if (systemFolder) {
                continue;
            }
            child = childPathOf(place.path, name);
            if (place.mayHide && !name.startsWith('.') && files.isHidden(child)) {
                continue;
            }
            const bool isPackage = name.contains('.') && files.isPackage(child);
            flags = isPackage ? std::uint8_t(FolderEntries::folder | FolderEntries::package) : plainFolderFlags(name, place);
        }

        if (previous) {
            if (matched >= previous->items.size()) return std::nullopt;
            const FolderEntries::Item& item = previous->items[matched++];
            if (item.flags != flags || !previous->nameIs(item, name)) return std::nullopt;
        } else {
            fresh.items.append(fresh.store(name, flags));
            ++fresh.count;
        }
        if (flags == (FolderEntries::folder | FolderEntries::scanned)) result.subfolders.append(child);
    }
    if (dir.failed()) return std::nullopt;
    if (previous) {
        if (matched != previous->items.size()) return std::nullopt;
        result.entries = *previous;
    } else {
        result.entries = fresh.takeExact();
    }
    return result;
}

// Whether names on the file system of `folder` may match in another letter case (FAT, exFAT,
// NTFS, HFS+, SMB shares).
bool foldsCase(const QByteArray& folder)
{
    struct statfs info { };
    if (::statfs(folder.constData(), &info) != 0) return true;
    switch (static_cast<unsigned long>(info.f_type)) {
    case 0x4d44UL:  // FAT
    case 0x2011BAB0UL:  // exFAT
    case 0x5346544eUL:  // NTFS
    case 0x7366746eUL:  // NTFS (ntfs3)
    case 0x482bUL:  // HFS+
    case 0xFF534D42UL:  // CIFS
    case 0xFE534D42UL:  // SMB 2
    case 0x517BUL:  // SMB
        return true;
    default: return false;
    }
}

// Whether `folder` lists an entry of exactly these name bytes.
bool listsExactName(const QByteArray& folder, QByteArrayView name)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    FolderListing listing(fd);
    FolderListing::Entry listed;
    while (listing.next(listed))
        if (QByteArrayView(listed.name, listed.length) == name) return true;
    return false;
}

}  // namespace

std::optional<FileSearchDirectory> FileSearchDirectory::read(const QString& path, bool recordStamp, const Cancelled& isCancelled)
{
    if (VolumePaths::isOnVolume(path)) return readDrive(path, std::nullopt, recordStamp, isCancelled);
    return generalRead(path, recordStamp, isCancelled);
}

std::optional<FileSearchDirectory> FileSearchDirectory::readDrive(const QString& path,
                                                                  const std::optional<FolderEntries>& reusing, bool recordStamp,
                                                                  const Cancelled& isCancelled)
{
    std::optional<DirectoryStamp> stamp;
    const std::unique_ptr<FolderListing> dir = openFolder(path, recordStamp, stamp);
    if (!dir) return std::nullopt;
    const FileManager& files = FileManager::current();
    FolderPlace place = placeOf(path, dir->fd(), files);
    place.isVolumeRoot = VolumePaths::isVolumeRoot(path, files.volumeFolders());
    const std::size_t fingerprint = stamp ? stamp->fingerprint() : 0;

    if (reusing) {
        if (auto same = listDrive(*dir, place, &*reusing, isCancelled)) {
            same->entries.directoryFingerprint = fingerprint;
            same->stamp = stamp;
            return same;
        }
        if (shouldCancel(isCancelled)) return std::nullopt;
        dir->rewind();
    }
    auto fresh = listDrive(*dir, place, nullptr, isCancelled);
    if (fresh) {
        fresh->entries.directoryFingerprint = fingerprint;
        fresh->stamp = stamp;
    }
    return fresh;
}

bool FileSearchDirectory::includesDriveFile(QByteArrayView name, const QString& folder)
{
    return includesDriveFileAt(name, VolumePaths::isVolumeRoot(folder));
}

bool FileSearchDirectory::includesDriveFile(const QString& name, const QString& folder)
{
    return includesDriveFile(QByteArrayView(name.toUtf8()), folder);
}

bool FileSearchDirectory::matchesDriveFile(const QString& path, QByteArrayView name, const FolderEntries& entries)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat status { };
    if (native.isEmpty()) return false;
    if (::lstat(native.constData(), &status) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return !entries.indexOfName(name).has_value();
        return false;
    }
    if (!S_ISREG(status.st_mode)) return false;
    // The name on disk: the path's own last component, unless the file system matches names in
    // another case, where the folder must list these very bytes.
    const qsizetype slash = native.lastIndexOf('/');
    const QByteArrayView diskName = QByteArrayView(native).sliced(slash + 1);
    if (diskName != name) return false;
    const QByteArray folder = slash <= 0 ? QByteArray("/") : native.left(slash);
    if (foldsCase(folder) && !listsExactName(folder, name)) return false;
    const auto index = entries.indexOfName(name);
    return index && (entries.items[*index].flags & FolderEntries::folder) == 0;
}

bool FileSearchDirectory::matchesDriveFile(const QString& path, const QString& name, const FolderEntries& entries)
{
    return matchesDriveFile(path, QByteArrayView(name.toUtf8()), entries);
}

FileSearchDirectory::ParentHandles::ParentHandles() { ++parentHandle.active; }

FileSearchDirectory::ParentHandles::~ParentHandles()
{
    if (--parentHandle.active == 0) parentHandle.close();
}

bool FileSearchDirectory::mayReadNewFolder(const QString& path)
{
    const QString nameText = lastComponent(path);
    const QByteArray name = nameText.toUtf8();
    if (isBookkeeping(name)) return false;
    const QByteArray native = QFile::encodeName(path);
    struct stat status { };
    if (native.isEmpty() || ::lstat(native.constData(), &status) != 0 || !S_ISDIR(status.st_mode)) return false;
    const FileManager& files = FileManager::current();
    const QString parent = parentOf(path);
    if (!name.startsWith('.') && files.mayHideFiles(parent) && files.isHidden(path)) return false;
    const QStringList volumes = files.volumeFolders();
    if (VolumePaths::isOnVolume(path, volumes)) {
        if (VolumePaths::isVolumeRoot(parent, volumes)) {
            if (name.startsWith('$') || inNameSet(readerLists().windowsSystemFolders, name)) return false;
        } else if (name == "AppData") {
            return false;
        }
    }
    if (files.isPackage(path)) return false;
    const FolderPlace place = placeFor(parent, files);
    if (isTrashIn(place, name)) return false;
    return plainFolderFlags(name, place) == (FolderEntries::folder | FolderEntries::scanned);
}
