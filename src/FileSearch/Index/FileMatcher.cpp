#include "FileSearch/Index/FileMatcher.h"

#include "Base/BoundedFile.h"
#include "FileSearch/Index/FolderEntries.h"
#include "FileSearch/Query/SearchVolume.h"
#include "Platform/FileManager.h"
#include "Shared/Text.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>
#include <optional>

#include <span>

namespace FileMatcher {

namespace {

bool hasNonASCII(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() >= 0x80) return true;
    return false;
}

// Lower case, composed first when the text is not ASCII.
QString matcherLower(const QString& s) { return hasNonASCII(s) ? Text::lowercased(Text::nfc(s)) : s.toLower(); }

// White space that is not a line break.
bool isBlank(char32_t c)
{
    switch (c) {
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x85:
    case 0x2028:
    case 0x2029: return false;
    default: return Text::isWhitespace(c);
    }
}

QString trimmedBlanks(const QString& s)
{
    qsizetype start = 0, end = s.size();
    while (start < end) {
        const char32_t c = s.at(start).isHighSurrogate() && start + 1 < end ? QChar::surrogateToUcs4(s.at(start), s.at(start + 1))
                                                                            : s.at(start).unicode();
        if (!isBlank(c)) break;
        start += c > 0xFFFF ? 2 : 1;
    }
    while (end > start) {
        const char32_t c = s.at(end - 1).isLowSurrogate() && end - 2 >= start
                               ? QChar::surrogateToUcs4(s.at(end - 2), s.at(end - 1))
                               : s.at(end - 1).unicode();
        if (!isBlank(c)) break;
        end -= c > 0xFFFF ? 2 : 1;
    }
    return s.mid(start, end - start);
}

bool isIdeograph(char32_t c)
{
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x20000 && c <= 0x2A6DF)
           || (c >= 0xF900 && c <= 0xFAFF);
}

// Characters whose first scalar is a Chinese ideograph. A combining mark never is one, so counting
// scalars that are ideographs counts such characters.
int ideographCount(const QString& s)
{
    int n = 0;
    for (char32_t c : s.toUcs4())
        if (isIdeograph(c)) ++n;
    return n;
}

struct FixedAlias {
    const char* alias;
    const char* folder;
};
constexpr FixedAlias fixedAliases[] = {
    {"桌面", "desktop"},
    {"文稿", "documents"},
    {"文档", "documents"},
    {"我的文档", "documents"},
    {"my documents", "documents"},
    {"下载", "downloads"},
    {"图片", "pictures"},
    {"影片", "movies"},
    {"视频", "movies"},
    {"videos", "movies"},
    {"音乐", "music"},
    {"公共", "public"},
    {"资源库", "library"},
    {"应用程序", "applications"},
    {"用户", "users"},
};

struct UserFolder {
    const char* key;
    const char* standardName;
};
constexpr UserFolder userFolders[] = {
    {"XDG_DESKTOP_DIR", "desktop"},    {"XDG_DOCUMENTS_DIR", "documents"}, {"XDG_DOWNLOAD_DIR", "downloads"},
    {"XDG_PICTURES_DIR", "pictures"},  {"XDG_VIDEOS_DIR", "movies"},       {"XDG_MUSIC_DIR", "music"},
    {"XDG_PUBLICSHARE_DIR", "public"},
};

// "\\server\share\rest" (after its backslashes became "/"): the mounted share's folder and the
// rest, else the first volume folder, the share and the rest.
QString networkPath(const QStringList& pieces)
{
    const QString server = pieces.at(0).toLower();
    const QString share = pieces.at(1).toLower();
    const QStringList rest = pieces.mid(2);
    for (const SearchVolume& v : SearchVolume::mounted()) {
        if (v.server && v.share && v.server->toLower() == server && v.share->toLower() == share)
            return rest.isEmpty() ? v.path : v.path + QLatin1Char('/') + rest.join(QLatin1Char('/'));
    }
    const QStringList volumeFolders = FileManager::current().volumeFolders();
    const QString base = volumeFolders.isEmpty() ? QStringLiteral("/Volumes") : volumeFolders.first();
    return base + QLatin1Char('/') + pieces.mid(1).join(QLatin1Char('/'));
}

const QRegularExpression& escapedCharacter()
{
    static const QRegularExpression re(QStringLiteral("\\\\(.)"));
    return re;
}

}  // namespace

Term::Term(const QString& word, std::optional<std::vector<std::uint8_t>> pronunciation)
    : text(matcherLower(word)), pronunciation(std::move(pronunciation))
{
    const QByteArray utf8 = text.toUtf8();
    bytes.assign(utf8.begin(), utf8.end());
    for (std::uint8_t b : bytes)
        if (b >= 0x80) {
            isASCII = false;
            break;
        }
    namePairs = FolderEntries::pairMask(bytes);
    grams = NameGrams::ofWord(bytes, isASCII);
    if (isASCII && !this->pronunciation && !bytes.empty())
        syllables = std::make_shared<const PinyinIndex::SyllablePattern>(bytes);
}

std::vector<Term> terms(const QString& text)
{
    std::vector<Term> out;
    // A word typed again is the same term: a pasted text prepares each distinct word once.
    QHash<QString, size_t> seen;
    auto add = [&](const QString& piece) {
        const auto known = seen.constFind(piece);
        if (known != seen.constEnd()) {
            out.push_back(out[known.value()]);
            return;
        }
        seen.insert(piece, out.size());
        out.emplace_back(piece);
    };
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        char32_t c = text.at(i).unicode();
        int width = 1;
        if (text.at(i).isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            width = 2;
        }
        if (Text::isWhitespace(c)) {
            if (i > start) add(text.mid(start, i - start));
            start = i + width;
        }
        i += width;
    }
    if (n > start) add(text.mid(start));
    return out;
}

Query::Query(const QString& raw) : Query(raw, folderAliases()) { }

Query::Query(const QString& raw, const Aliases& aliases)
{
    QString t = Text::trimmingWhitespaceAndNewlines(raw);

    // A pair of quotes makes the text literal, looked up by its opening character.
    bool quoted = false;
    if (t.size() >= 2) {
        const char16_t first = t.front().unicode(), last = t.back().unicode();
        const char16_t closing = first == u'"'     ? u'"'
                                 : first == u'\''  ? u'\''
                                 : first == 0x201C ? 0x201D
                                 : first == 0x2018 ? 0x2019
                                                   : 0;
        if (closing != 0 && last == closing) {
            t = t.mid(1, t.size() - 2);
            quoted = true;
        }
    }
    isLiteral = quoted;

    if (!t.contains(QLatin1Char('/')) && !t.contains(QLatin1Char('\\'))) {
        FileSearchFilters::Parsed parsed = FileSearchFilters::parse(t, quoted);
        filters = std::move(parsed.filters);
        contentText = parsed.words;
        fullName = Term(parsed.words);
        terms = FileMatcher::terms(parsed.words);
        isPlainName = true;
        return;
    }
    isPlainName = false;

    bool trailingSlash = t.endsWith(QLatin1Char('/'));
    bool fromURL = false;
    if (t.startsWith(QLatin1String("file://"))) {
        const QUrl url(t, QUrl::StrictMode);
        if (url.isValid() && url.isLocalFile() && !url.path().isEmpty()) {
            t = url.path(QUrl::FullyDecoded);
            trailingSlash = t.endsWith(QLatin1Char('/'));
            fromURL = true;
        }
    }

    const bool anchored = t.startsWith(QLatin1Char('/')) || t.startsWith(QLatin1String("~/"));

    if (t.contains(QLatin1Char('/'))) {
        if (t.contains(QLatin1Char('\\'))) t.replace(escapedCharacter(), QStringLiteral("\\1"));
    } else {
        t.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (t.startsWith(QLatin1String("//"))) {
            const QStringList pieces = t.split(QLatin1Char('/'), Qt::SkipEmptyParts);
            if (pieces.size() >= 2) t = networkPath(pieces);
        }
    }

    const bool rooted = t.startsWith(QLatin1Char('/')) || t.startsWith(QLatin1Char('~'));

    if (t == QLatin1String("~") || t.startsWith(QLatin1String("~/"))) t = FileManager::current().homeDirectory() + t.mid(1);

    if (t.size() >= 2 && t.at(0).unicode() < 0x80 && t.at(0).isLetter() && t.at(1) == QLatin1Char(':')
        && (t.size() == 2 || t.at(2) == QLatin1Char('/')))
        t = t.mid(2);

    QStringList components;
    for (const QString& piece : t.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const QString c = trimmedBlanks(piece);
        if (c == QLatin1String("..")) {
            if (!components.isEmpty()) components.removeLast();
        } else if (!c.isEmpty() && c != QLatin1String(".")) {
            components << c;
        }
    }
    std::optional<QString> absolute;
    if (t.startsWith(QLatin1Char('/'))) absolute = QLatin1Char('/') + components.join(QLatin1Char('/'));

    FileSearchFilters::Parsed parsed = FileSearchFilters::parse(components.isEmpty() ? QString() : components.last(),
                                                                quoted || fromURL || trailingSlash);
    filters = std::move(parsed.filters);
    const bool noFilters = filters.isEmpty();
    contentText = noFilters ? raw : parsed.words;
    fullName = Term(parsed.words);
    terms = FileMatcher::terms(parsed.words);

    if (noFilters && absolute && absolute->size() > 1) absolutePath = absolute;

    if (anchored && absolute) {
        QString folder = *absolute;
        if (!trailingSlash) {
            const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
            folder = slash <= 0 ? QStringLiteral("/") : folder.left(slash);
        }
        directoryInput = DirectoryInput{folder, trailingSlash};
    }

    if (noFilters && !rooted && !raw.contains(QLatin1Char('\\'))) {
        QString named = t;
        named.replace(QLatin1Char('/'), QLatin1Char(':'));
        nameTerms = FileMatcher::terms(named);
    }

    for (qsizetype i = 0; i + 1 < components.size(); ++i) {
        const QString lc = matcherLower(components.at(i));
        std::set<QString> set{lc};
        if (const auto it = aliases.constFind(lc); it != aliases.constEnd()) set.insert(it.value());
        folders.push_back(std::move(set));
    }
}

Query::Query(const Query& copying, std::vector<Term> newTerms) : Query(copying) { terms = std::move(newTerms); }

Query Query::workerCopy() const
{
    // Every byte array is built anew, so no two workers share the storage of a term. A word typed
    // several times shares one prepared pattern within the copy.
    QHash<const PinyinIndex::SyllablePattern*, std::shared_ptr<const PinyinIndex::SyllablePattern>> patterns;
    auto fresh = [&patterns](const Term& t) {
        Term c;
        c.text = QString(t.text.constData(), t.text.size());
        c.bytes = std::vector<std::uint8_t>(t.bytes.begin(), t.bytes.end());
        c.isASCII = t.isASCII;
        c.namePairs = t.namePairs;
        c.grams = t.grams;
        if (t.pronunciation) c.pronunciation = std::vector<std::uint8_t>(t.pronunciation->begin(), t.pronunciation->end());
        if (t.syllables) {
            std::shared_ptr<const PinyinIndex::SyllablePattern>& copied = patterns[t.syllables.get()];
            if (!copied) copied = std::make_shared<const PinyinIndex::SyllablePattern>(*t.syllables);
            c.syllables = copied;
        }
        return c;
    };
    // Every field but the terms is copied as it is; the terms are not copied twice.
    Query q;
    q.filters = filters;
    q.contentText = contentText;
    q.isPlainName = isPlainName;
    q.isLiteral = isLiteral;
    q.directoryInput = directoryInput;
    q.folders = folders;
    q.absolutePath = absolutePath;
    q.terms.reserve(terms.size());
    for (const Term& t : terms) q.terms.push_back(fresh(t));
    q.fullName = fresh(fullName);
    if (nameTerms) {
        q.nameTerms = std::vector<Term>();
        for (const Term& t : *nameTerms) q.nameTerms->push_back(fresh(t));
    }
    return q;
}

std::optional<Query> Query::withHomophones() const
{
    if (!isPlainName || isLiteral) return std::nullopt;
    int ideographs = 0;
    for (const Term& t : terms) ideographs += ideographCount(t.text);
    if (ideographs < 2) return std::nullopt;
    std::vector<Term> changed;
    bool any = false;
    QHash<QString, size_t> encoded;  // a word typed again takes the term made the first time
    for (const Term& t : terms) {
        if (const auto known = encoded.constFind(t.text); known != encoded.constEnd()) {
            changed.push_back(changed[known.value()]);
            continue;
        }
        encoded.insert(t.text, changed.size());
        if (ideographCount(t.text) > 0) {
            // encodePinyin reads at most its first 1,000 characters, so a pasted paragraph costs
            // no more than that.
            std::vector<std::uint8_t> encoding = FolderEntries::encodePinyin(t.text);
            if (!encoding.empty() && std::find(encoding.begin(), encoding.end(), PinyinIndex::packedUnusable) == encoding.end()) {
                changed.emplace_back(t.text, std::move(encoding));
                any = true;
                continue;
            }
        }
        changed.push_back(t);
    }
    if (!any) return std::nullopt;
    return Query(*this, std::move(changed));
}

double Query::folderBonus(const QString& folderPath) const
{
    const qsizetype n = qsizetype(folders.size());
    if (n == 0) return 0;
    const QStringList c = matcherLower(folderPath).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const qsizetype count = c.size();
    if (count >= n) {
        for (qsizetype e = count; e >= n; --e) {
            bool matches = true;
            for (qsizetype i = 0; i < n && matches; ++i) matches = folders[size_t(i)].contains(c.at(e - n + i));
            if (matches) return e == count ? 40 : 30;
        }
    }
    int matched = 0;
    for (const std::set<QString>& set : folders) {
        for (const QString& component : c)
            if (set.contains(component)) {
                ++matched;
                break;
            }
    }
    return 20.0 * matched / double(n);
}

Aliases makeFolderAliases(const QString& userDirsPath, const QString& home)
{
    // A small settings file, often a link into a folder of dotfiles; a FIFO, a device or anything
    // beyond 64 KiB is not one, and is not read.
    const BoundedFile::Contents contents = BoundedFile::read(userDirsPath, 64 * 1024, BoundedFile::Links::followed);
    return folderAliasesFrom(contents.data.value_or(QByteArray()), home);
}

Aliases folderAliasesFrom(const QByteArray& content, const QString& home)
{
    Aliases aliases;
    for (const FixedAlias& a : fixedAliases) aliases.insert(QString::fromUtf8(a.alias), QString::fromUtf8(a.folder));
    QHash<QString, QString> folderByKey;
    for (const QByteArray& rawLine : content.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.startsWith(QLatin1Char('#'))) continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0) continue;
        QString value = line.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        if (value.startsWith(QLatin1String("$HOME"))) value = home + value.mid(5);
        folderByKey.insert(line.left(eq).trimmed(), value);
    }
    for (const UserFolder& u : userFolders) {
        const QString folder = folderByKey.value(QLatin1String(u.key));
        QString name = folder.section(QLatin1Char('/'), -1, -1, QString::SectionSkipEmpty);
        if (name.isEmpty()) continue;
        name = matcherLower(name);
        const QString standard = QLatin1String(u.standardName);
        if (name != standard) aliases.insert(standard, name);
    }
    return aliases;
}

QString userDirsPath(const QString& home)
{
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    return (config.startsWith(QLatin1Char('/')) ? config : home + QStringLiteral("/.config")) + QStringLiteral("/user-dirs.dirs");
}

std::array<std::int64_t, 4> userDirsStamp(const QString& path)
{
    struct stat st { };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {-1, -1, -1, -1};
    return {std::int64_t(st.st_ino), std::int64_t(st.st_size), std::int64_t(st.st_mtim.tv_sec), std::int64_t(st.st_mtim.tv_nsec)};
}

Aliases folderAliases()
{
    // One stat per call: the table is made again only when the file (or the home folder) changed.
    struct Made {
        QString path, home;
        std::array<std::int64_t, 4> stamp;
        Aliases table;
    };
    static std::mutex mutex;
    static std::optional<Made> made;
    const QString home = FileManager::current().homeDirectory();
    const QString path = userDirsPath(home);
    const std::array<std::int64_t, 4> stamp = userDirsStamp(path);
    std::lock_guard guard(mutex);
    if (!made || made->path != path || made->home != home || made->stamp != stamp)
        made = Made{path, home, stamp, makeFolderAliases(path, home)};
    return made->table;
}

}  // namespace FileMatcher
