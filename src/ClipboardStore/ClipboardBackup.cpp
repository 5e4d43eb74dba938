#include "ClipboardStore/ClipboardBackup.h"

#include "Base/Json.h"
#include "Base/WriteAll.h"
#include "ClipboardStore/ClipboardBlobName.h"
#include "ClipboardStore/ClipboardJson.h"
#include "Shared/Localization.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QUuid>

#include <zip.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <limits>
#include <set>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace ClipboardBackup {

namespace {

const QString backupHistoryName = QStringLiteral("history.json");
const QString backupGroupsName = QStringLiteral("groups.json");
const QString backupManifestName = QStringLiteral("backup.json");
const QString backupBlobsName = QStringLiteral("blobs");

// A file-system or decoding failure, with its own description.
Result failed(const QString& description) { return Result{std::nullopt, Failure::other(description)}; }

QString join(const QString& folder, const QString& name) { return folder + QLatin1Char('/') + name; }
QString freshUuid() { return ClipboardJson::uuidText(QUuid::createUuid()); }

enum class EntryType { missing, file, folder, other };

// The type of the entry itself: a symbolic link is `other`, never what it points to.
EntryType entryType(const QString& path, QString* error = nullptr)
{
    struct stat info { };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        if (errno != ENOENT && error) *error = QStringLiteral("%1：%2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return EntryType::missing;
    }
    if (S_ISREG(info.st_mode)) return EntryType::file;
    if (S_ISDIR(info.st_mode)) return EntryType::folder;
    return EntryType::other;
}

// Removes a file or a whole folder; links are removed, never followed.
void removeTree(const QString& path)
{
    if (entryType(path) == EntryType::missing) return;
    ::nftw(
        QFile::encodeName(path).constData(),
        [](const char* entry, const struct stat*, int, FTW*) {
            ::remove(entry);
            return 0;
        },
        16, FTW_DEPTH | FTW_PHYS);
}

bool folderIsEmpty(const QString& path, ClipboardStoreFiles& files)
{
    const std::optional<QStringList> names = files.list(path);
    return names && names->isEmpty();
}

// Copies `from` atomically (0600) to `to`, a piece at a time.
ClipboardStoreFiles::Status copyFile(ClipboardStoreFiles& files, const QString& from, const QString& to)
{
    return files.copy(from, to);
}

// The free bytes of the file system that holds `path`, or of its nearest existing parent, and that
// file system's id; absent when neither can be asked.
struct FreeSpace {
    dev_t device = 0;
    std::uint64_t bytes = 0;
};
std::optional<FreeSpace> freeSpaceAt(QString path)
{
    for (;;) {
        const QByteArray native = QFile::encodeName(path);
        struct stat info { };
        struct statvfs space { };
        if (::stat(native.constData(), &info) == 0 && ::statvfs(native.constData(), &space) == 0)
            return FreeSpace{info.st_dev, std::uint64_t(space.f_bavail) * std::uint64_t(space.f_frsize)};
        const QString parent = QFileInfo(path).absolutePath();
        if (parent == path) return std::nullopt;
        path = parent;
    }
}

// Whether `total` bytes fit twice, unpacked in `unpacking` and copied into `store`, each leaving
// the margin free.
bool spaceFor(std::int64_t total, const QString& unpacking, const QString& store, const Limits& limits)
{
    const std::optional<FreeSpace> there = freeSpaceAt(unpacking);
    const std::optional<FreeSpace> here = freeSpaceAt(store);
    const auto fits = [&](const std::optional<FreeSpace>& space, std::int64_t needed) {
        return !space
               || (limits.freeSpaceMargin <= std::numeric_limits<std::int64_t>::max() - needed
                   && std::uint64_t(needed + limits.freeSpaceMargin) <= space->bytes);
    };
    if (there && here && there->device == here->device) return fits(there, 2 * total);
    return fits(there, total) && fits(here, total);
}

// Removes the named entries when the scope ends.
struct Cleanup {
    std::vector<QString> paths;
    ~Cleanup()
    {
        for (const QString& path : paths) removeTree(path);
    }
};

QString zipErrorText(zip_error_t* error)
{
    const char* text = zip_error_strerror(error);
    return text ? QString::fromUtf8(text).trimmed() : QString();
}

// MARK: Reading the archive

struct ArchiveEntry {
    zip_uint64_t index = 0;
    QString name;  // as in the archive: "history.json", "blobs/", "blobs/<name>", …
    zip_uint64_t size = 0;  // declared uncompressed size
    zip_uint32_t crc = 0;
    bool folder = false;
};

struct ZipCloser {
    void operator()(zip_t* archive) const
    {
        if (archive) zip_discard(archive);
    }
};
using ZipArchive = std::unique_ptr<zip_t, ZipCloser>;

std::optional<QString> strictUtf8(const char* raw)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(QByteArrayView(raw, qsizetype(std::strlen(raw))));
    if (decoder.hasError() || text.contains(QChar(0))) return std::nullopt;
    return text;
}

// Whether the name is one the archive may hold; `folder` tells the "blobs/" entry.
bool acceptedName(const QString& name, bool* folder)
{
    *folder = false;
    if (name == backupHistoryName || name == backupGroupsName || name == backupManifestName) return true;
    const QString blobsPrefix = backupBlobsName + QLatin1Char('/');
    if (name == blobsPrefix) {
        *folder = true;
        return true;
    }
    return name.startsWith(blobsPrefix) && ::isSafeBlobName(name.mid(blobsPrefix.size()));
}

// The Unix file type in the external attributes, when the archive records one (0 otherwise).
unsigned unixType(zip_t* archive, zip_uint64_t index, bool* dosFolder)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    *dosFolder = false;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) return 0;
    *dosFolder = (attributes & 0x10) != 0;
    if (system != ZIP_OPSYS_UNIX) return 0;
    return (attributes >> 16) & S_IFMT;
}

// Everything the central directory says, checked before a byte is extracted.
Result inspect(zip_t* archive, const Limits& limits, std::vector<ArchiveEntry>* entries)
{
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0) return {std::nullopt, BackupError::invalidArchive()};
    if (count > limits.maxEntries) return {std::nullopt, BackupError::unsupportedEntries()};

    std::set<QString> seen;
    std::int64_t total = 0;
    for (zip_uint64_t index = 0; index < zip_uint64_t(count); ++index) {
        const char* raw = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
        if (!raw) return {std::nullopt, BackupError::invalidArchive()};
        const std::optional<QString> name = strictUtf8(raw);
        ArchiveEntry entry;
        if (!name || !acceptedName(*name, &entry.folder) || !seen.insert(*name).second)
            return {std::nullopt, BackupError::unsupportedEntries()};
        entry.index = index;
        entry.name = *name;

        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, index, 0, &stat) != 0) return {std::nullopt, BackupError::invalidArchive()};
        const zip_uint64_t needed = ZIP_STAT_SIZE | ZIP_STAT_CRC | ZIP_STAT_ENCRYPTION_METHOD | ZIP_STAT_COMP_METHOD;
        if ((stat.valid & needed) != needed) return {std::nullopt, BackupError::invalidArchive()};
        if (stat.encryption_method != ZIP_EM_NONE) return {std::nullopt, BackupError::invalidArchive()};
        if (!zip_compression_method_supported(stat.comp_method, 0)) return {std::nullopt, BackupError::invalidArchive()};

        bool dosFolder = false;
        const unsigned type = unixType(archive, index, &dosFolder);
        if (entry.folder) {
            if ((type != 0 && type != S_IFDIR) || stat.size != 0) return {std::nullopt, BackupError::unsupportedEntries()};
        } else if ((type != 0 && type != S_IFREG) || (type == 0 && dosFolder)) {
            return {std::nullopt, BackupError::unsupportedEntries()};
        }

        const bool json = !entry.name.startsWith(backupBlobsName);
        if (stat.size > zip_uint64_t(json ? limits.maxJsonSize : limits.maxEntrySize))
            return {std::nullopt, BackupError::unsupportedEntries()};
        total += std::int64_t(stat.size);
        if (total > limits.maxTotalSize) return {std::nullopt, BackupError::unsupportedEntries()};
        entry.size = stat.size;
        entry.crc = stat.crc;
        entries->push_back(std::move(entry));
    }
    return {Summary{}, std::nullopt};
}

// Writes one entry to `path` (a new file, owner-only): at most its declared size, and only data
// whose CRC matches.
Result extractEntry(zip_t* archive, const ArchiveEntry& entry, const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return failed(QStringLiteral("%1：%2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};

    zip_file_t* file = zip_fopen_index(archive, entry.index, 0);
    if (!file) return {std::nullopt, BackupError::invalidArchive()};
    struct FileCloser {
        zip_file_t* file;
        ~FileCloser() { zip_fclose(file); }
    } fileCloser{file};

    std::vector<char> buffer(1 << 16);
    zip_uint64_t written = 0;
    uLong crc = crc32(0L, Z_NULL, 0);
    for (;;) {
        const zip_int64_t n = zip_fread(file, buffer.data(), buffer.size());
        if (n < 0) return {std::nullopt, BackupError::invalidArchive()};  // damaged data or a CRC mismatch
        if (n == 0) break;
        if (written + zip_uint64_t(n) > entry.size) return {std::nullopt, BackupError::invalidArchive()};
        crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()), uInt(n));
        if (!Descriptor::writeAll(fd, buffer.data(), std::size_t(n)))
            return failed(QStringLiteral("%1：%2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        written += zip_uint64_t(n);
    }
    if (written != entry.size || crc != entry.crc) return {std::nullopt, BackupError::invalidArchive()};
    return {Summary{}, std::nullopt};
}

// Validates the archive from its central directory, then extracts it into `folder`.
Result unpack(const QString& archivePath, const QString& folder, const QString& store, const Limits& limits)
{
    int code = 0;
    ZipArchive archive(zip_open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
    if (!archive) {
        // The reader calls a directory with a name twice inconsistent. Only to tell that case (an
        // archive with entries we do not take) from a damaged one, the names are read again without
        // the consistency checks; nothing of such an archive is extracted.
        ZipArchive lenient(zip_open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY, &code));
        std::vector<ArchiveEntry> ignored;
        if (lenient
            && inspect(lenient.get(), limits, &ignored)
                   .failure.value_or(BackupError::invalidArchive())
                   .is(BackupError::Case::unsupportedEntries))
            return {std::nullopt, BackupError::unsupportedEntries()};
        return {std::nullopt, BackupError::invalidArchive()};
    }

    std::vector<ArchiveEntry> entries;
    if (Result checked = inspect(archive.get(), limits, &entries); !checked) return checked;

    std::int64_t total = 0;
    for (const ArchiveEntry& entry : entries) total += std::int64_t(entry.size);
    if (!spaceFor(total, folder, store, limits)) return {std::nullopt, BackupError::ioFailed(L("没有足够的磁盘空间解压备份"))};

    const QString blobs = join(folder, backupBlobsName);
    auto ensureBlobs = [&]() -> Result {
        if (entryType(blobs) == EntryType::folder) return {Summary{}, std::nullopt};
        if (::mkdir(QFile::encodeName(blobs).constData(), 0700) != 0)
            return failed(QStringLiteral("%1：%2").arg(blobs, QString::fromLocal8Bit(std::strerror(errno))));
        return {Summary{}, std::nullopt};
    };
    for (const ArchiveEntry& entry : entries) {
        if (entry.folder) {
            if (Result made = ensureBlobs(); !made) return made;
            continue;
        }
        if (entry.name.startsWith(backupBlobsName + QLatin1Char('/')))
            if (Result made = ensureBlobs(); !made) return made;
        if (Result extracted = extractEntry(archive.get(), entry, join(folder, entry.name)); !extracted) return extracted;
    }
    return {Summary{}, std::nullopt};
}

// The checks on the unpacked folder, whatever the reader let through; the counts on success.
Result checkUnpacked(const QString& folder, ClipboardStoreFiles& files)
{
    const std::optional<QStringList> names = files.list(folder);
    if (!names) return failed(QStringLiteral("无法列出 %1").arg(folder));
    for (const QString& name : *names) {
        if (name != backupHistoryName && name != backupGroupsName && name != backupManifestName && name != backupBlobsName)
            return {std::nullopt, BackupError::unsupportedEntries()};
        QString error;
        const EntryType type = entryType(join(folder, name), &error);
        if (!error.isEmpty()) return failed(error);
        if (type == EntryType::other) return {std::nullopt, BackupError::unsupportedEntries()};
    }

    Summary summary;
    const ClipboardStoreFiles::ReadResult history = files.read(join(folder, backupHistoryName));
    if (!history.data) return {std::nullopt, BackupError::unreadableHistory()};
    const std::optional<std::vector<ClipboardItem>> items = ClipboardJson::decodeItems(*history.data);
    if (!items) return {std::nullopt, BackupError::unreadableHistory()};
    // A restored history must not lead the store outside its folder.
    for (const ClipboardItem& item : *items) {
        if (item.imageFile && !::isSafeBlobName(*item.imageFile)) return {std::nullopt, BackupError::unsupportedEntries()};
        for (const auto& [type, name] : item.extraFiles)
            if (!::isSafeBlobName(name)) return {std::nullopt, BackupError::unsupportedEntries()};
    }
    summary.itemCount = std::int64_t(items->size());

    if (names->contains(backupGroupsName)) {
        const ClipboardStoreFiles::ReadResult groupsFile = files.read(join(folder, backupGroupsName));
        if (!groupsFile.data) return {std::nullopt, BackupError::unreadableHistory()};
        const std::optional<std::vector<ClipboardGroup>> groups = ClipboardJson::decodeGroups(*groupsFile.data);
        if (!groups) return {std::nullopt, BackupError::unreadableHistory()};
        summary.groupCount = std::int64_t(groups->size());
    }

    if (names->contains(backupBlobsName)) {
        const QString blobs = join(folder, backupBlobsName);
        if (entryType(blobs) != EntryType::folder) return {std::nullopt, BackupError::unsupportedEntries()};
        const std::optional<QStringList> blobNames = files.list(blobs);
        if (!blobNames) return failed(QStringLiteral("无法列出 %1").arg(blobs));
        for (const QString& name : *blobNames) {
            QString error;
            const EntryType type = entryType(join(blobs, name), &error);
            if (!error.isEmpty()) return failed(error);
            if (!::isSafeBlobName(name) || type != EntryType::file) return {std::nullopt, BackupError::unsupportedEntries()};
        }
        summary.blobCount = blobNames->size();
    }
    return {summary, std::nullopt};
}

// The three entries of the store folder that a restore replaces, in the order they are moved.
const QStringList swappedNames{backupHistoryName, backupGroupsName, backupBlobsName};

// Copies the unpacked files into the store folder.
ClipboardStoreFiles::Status copyIn(const QString& unpacked, const QString& store, ClipboardStoreFiles& files)
{
    if (auto copied = copyFile(files, join(unpacked, backupHistoryName), join(store, backupHistoryName)); !copied) return copied;
    if (entryType(join(unpacked, backupGroupsName)) == EntryType::file)
        if (auto copied = copyFile(files, join(unpacked, backupGroupsName), join(store, backupGroupsName)); !copied)
            return copied;
    const QString blobs = join(store, backupBlobsName);
    if (auto created = files.createFolder(blobs); !created) return created;
    const QString unpackedBlobs = join(unpacked, backupBlobsName);
    if (entryType(unpackedBlobs) != EntryType::folder) return {};
    const std::optional<QStringList> names = files.list(unpackedBlobs);
    if (!names) return ClipboardStoreFiles::Status::failure(QStringLiteral("无法列出 %1").arg(unpackedBlobs));
    for (const QString& name : *names)
        if (auto copied = copyFile(files, join(unpackedBlobs, name), join(blobs, name)); !copied) return copied;
    return {};
}

}  // namespace

// MARK: Records

QByteArray encodeManifest(const Manifest& manifest)
{
    Json j = Json::object();
    j["version"] = manifest.version;
    j["createdAt"] = ClipboardJson::dateText(manifest.createdAt);
    j["itemCount"] = manifest.itemCount;
    j["groupCount"] = manifest.groupCount;
    return JsonIO::dump(j).value_or(QByteArray());
}

std::optional<Manifest> decodeManifest(const QByteArray& data, QString* error)
{
    auto fail = [&](const QString& message) -> std::optional<Manifest> {
        if (error) *error = message;
        return std::nullopt;
    };
    const std::optional<Json> parsed = JsonIO::parse(data);
    if (!parsed || !parsed->is_object()) return fail(QStringLiteral("backup.json 不是 JSON 对象"));
    const Json& j = *parsed;
    Manifest manifest;
    for (const char* key : {"version", "itemCount", "groupCount"}) {
        if (!j.contains(key) || !j[key].is_number_integer())
            return fail(QStringLiteral("backup.json 缺少或不符合键 %1").arg(QLatin1String(key)));
    }
    if (!j.contains("createdAt") || !j["createdAt"].is_string())
        return fail(QStringLiteral("backup.json 缺少或不符合键 createdAt"));
    const std::optional<WallTime> date = ClipboardJson::dateFromText(QString::fromStdString(j["createdAt"].get<std::string>()));
    if (!date) return fail(QStringLiteral("backup.json 的 createdAt 不是有效日期"));
    manifest.version = j["version"].get<std::int64_t>();
    manifest.createdAt = *date;
    manifest.itemCount = j["itemCount"].get<std::int64_t>();
    manifest.groupCount = j["groupCount"].get<std::int64_t>();
    return manifest;
}

QString BackupError::errorDescription() const
{
    switch (m_case) {
    case Case::ioFailed: return m_message.isEmpty() ? L("压缩或解压备份失败") : m_message;
    case Case::invalidArchive: return L("备份文件无效或已损坏");
    case Case::unsupportedEntries: return L("备份文件包含不受支持的内容");
    case Case::unreadableHistory: return L("无法读取备份里的剪贴板历史");
    }
    return {};
}

bool isSafeBlobName(const QString& name) { return ::isSafeBlobName(name); }

// MARK: Export

Result exportBackup(const QString& from, const QString& to, WallTime date, std::shared_ptr<ClipboardStoreFiles> files)
{
    if (!files) files = ClipboardStoreFiles::posix();
    Cleanup cleanup;

    // 1. The staging folder.
    const QString staging = join(QDir::tempPath(), QStringLiteral("TovraneBackupExport-") + freshUuid());
    if (auto created = files->createFolder(staging); !created) return failed(created.error);
    cleanup.paths.push_back(staging);

    Manifest manifest;
    manifest.createdAt = date;

    // 2. The history, decoded to count it and carried byte for byte.
    const ClipboardStoreFiles::ReadResult history = files->read(join(from, backupHistoryName));
    QByteArray historyBytes("[]");
    if (!history.missing) {
        if (!history.data) return failed(history.error);
        QString error;
        const auto items = ClipboardJson::decodeItems(*history.data, &error);
        if (!items) return failed(error);
        manifest.itemCount = std::int64_t(items->size());
        historyBytes = *history.data;
    }
    if (auto written = files->write(join(staging, backupHistoryName), historyBytes); !written) return failed(written.error);

    // 3. The groups, likewise, when there is a file.
    const ClipboardStoreFiles::ReadResult groups = files->read(join(from, backupGroupsName));
    const bool hasGroups = !groups.missing;
    if (hasGroups) {
        if (!groups.data) return failed(groups.error);
        QString error;
        const auto decoded = ClipboardJson::decodeGroups(*groups.data, &error);
        if (!decoded) return failed(error);
        manifest.groupCount = std::int64_t(decoded->size());
        if (auto written = files->write(join(staging, backupGroupsName), *groups.data); !written) return failed(written.error);
    }

    // 4. Payload files: safe names and regular files only (a link is skipped, never followed).
    QStringList blobNames;
    const QString storeBlobs = join(from, backupBlobsName);
    const bool hasBlobs = entryType(storeBlobs) == EntryType::folder;
    if (hasBlobs) {
        const QString stagingBlobs = join(staging, backupBlobsName);
        if (auto created = files->createFolder(stagingBlobs); !created) return failed(created.error);
        for (const QString& name : files->list(storeBlobs).value_or(QStringList())) {
            if (!::isSafeBlobName(name) || entryType(join(storeBlobs, name)) != EntryType::file) continue;
            if (auto copied = copyFile(*files, join(storeBlobs, name), join(stagingBlobs, name)); !copied)
                return failed(copied.error);
            blobNames.append(name);
        }
    }

    // 5. The manifest.
    if (auto written = files->write(join(staging, backupManifestName), encodeManifest(manifest)); !written)
        return failed(written.error);

    // 6. The archive, beside the destination, owner-only from the start (the writer keeps the mode
    // of the file it replaces).
    const QString destinationFolder = QFileInfo(to).absolutePath();
    const QString temporary = join(destinationFolder, QStringLiteral(".TovraneBackup-") + freshUuid() + QStringLiteral(".zip"));
    {
        const int fd = ::open(QFile::encodeName(temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              0600);
        if (fd < 0) return failed(QStringLiteral("%1：%2").arg(temporary, QString::fromLocal8Bit(std::strerror(errno))));
        ::close(fd);
    }
    cleanup.paths.push_back(temporary);

    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(temporary).constData(), ZIP_TRUNCATE, &code);
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const QString message = zipErrorText(&error);
        zip_error_fini(&error);
        return {std::nullopt, BackupError::ioFailed(message)};
    }
    auto abandon = [&]() -> Result {
        const QString message = zipErrorText(zip_get_error(archive));
        zip_discard(archive);
        return {std::nullopt, BackupError::ioFailed(message)};
    };
    auto addFile = [&](const QString& entryName, const QString& path) {
        zip_source_t* source = zip_source_file(archive, QFile::encodeName(path).constData(), 0, -1);
        if (!source) return false;
        const zip_int64_t index = zip_file_add(archive, entryName.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            return false;
        }
        return zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 0) == 0
               && zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                                   zip_uint32_t(S_IFREG | 0600) << 16)
                      == 0;
    };
    if (!addFile(backupHistoryName, join(staging, backupHistoryName))) return abandon();
    if (hasGroups && !addFile(backupGroupsName, join(staging, backupGroupsName))) return abandon();
    if (!addFile(backupManifestName, join(staging, backupManifestName))) return abandon();
    if (hasBlobs) {
        const zip_int64_t index = zip_dir_add(archive, "blobs", ZIP_FL_ENC_UTF_8);
        if (index < 0
            || zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                                zip_uint32_t(S_IFDIR | 0700) << 16)
                   != 0)
            return abandon();
        for (const QString& name : blobNames)
            if (!addFile(backupBlobsName + QLatin1Char('/') + name, join(join(staging, backupBlobsName), name))) return abandon();
    }
    if (zip_close(archive) != 0) return abandon();
    ::chmod(QFile::encodeName(temporary).constData(), 0600);

    // 7. Complete: one rename over the destination.
    if (auto moved = files->rename(temporary, to); !moved) return failed(moved.error);
    return {Summary{manifest.itemCount, manifest.groupCount, std::int64_t(blobNames.size())}, std::nullopt};
}

// MARK: Restore

Result restoreBackup(const QString& from, const QString& to, std::shared_ptr<ClipboardStoreFiles> files, const Limits& limits)
{
    if (!files) files = ClipboardStoreFiles::posix();
    Cleanup cleanup;

    // Validation: nothing in the store folder changes until every check has passed.
    const QString unpacked = join(QDir::tempPath(), QStringLiteral("TovraneBackupRestore-") + freshUuid());
    if (auto created = files->createFolder(unpacked); !created) return failed(created.error);
    cleanup.paths.push_back(unpacked);
    if (Result extracted = unpack(from, unpacked, QDir::cleanPath(QDir(to).absolutePath()), limits); !extracted) return extracted;
    Result checked = checkUnpacked(unpacked, *files);
    if (!checked) return checked;

    // The swap. The rollback folder lies beside the store folder, so that moving is renaming.
    const QString store = QDir::cleanPath(QDir(to).absolutePath());
    if (auto created = files->createFolder(store); !created) return failed(created.error);
    const QString rollback = join(QFileInfo(store).absolutePath(), QStringLiteral("TovraneBackupRollback-") + freshUuid());
    if (auto created = files->createFolder(rollback); !created) return failed(created.error);

    QStringList movedAside;
    auto moveBack = [&] {
        for (const QString& name : movedAside) files->rename(join(rollback, name), join(store, name));
        // Only an emptied rollback folder goes: a previous file that could not be moved back stays.
        if (folderIsEmpty(rollback, *files)) {
            removeTree(rollback);
            return true;
        }
        return false;
    };
    for (const QString& name : swappedNames) {
        if (entryType(join(store, name)) == EntryType::missing) continue;
        if (auto moved = files->rename(join(store, name), join(rollback, name)); !moved) {
            if (moveBack()) return failed(moved.error);
            return {std::nullopt, BackupError::ioFailed(L("%@。之前的剪贴板历史仍保存在“%@”中", moved.error, rollback))};
        }
        movedAside.append(name);
    }

    if (auto copied = copyIn(unpacked, store, *files); !copied) {
        for (const QString& name : swappedNames) removeTree(join(store, name));
        if (moveBack()) return {std::nullopt, BackupError::ioFailed(copied.error)};
        return {std::nullopt, BackupError::ioFailed(L("%@。之前的剪贴板历史仍保存在“%@”中", copied.error, rollback))};
    }
    removeTree(rollback);
    return checked;
}

}  // namespace ClipboardBackup
