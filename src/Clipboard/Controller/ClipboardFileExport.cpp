#include "Clipboard/Controller/ClipboardFileExport.h"

#include "Base/AtomicFile.h"
#include "Base/Log.h"
#include "Base/NoReplaceFile.h"
#include "ClipboardStore/ClipboardImage.h"
#include "ClipboardStore/ClipboardItem.h"
#include "ClipboardStore/ClipboardStore.h"
#include "Shared/Localization.h"
#include "Shared/PrivateTemporary.h"
#include "Shared/Text.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QXmlStreamWriter>

#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

namespace ClipboardFileExport {
namespace {

constexpr int nameLength = 40;

bool isLineBreak(char16_t c)
{
    return c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isBlankLine(const QString& line)
{
    for (const QChar c : line)
        if (c != u' ' && c != u'\t') return false;
    return true;
}

QString firstLine(const QString& text)
{
    const QStringList lines = splitLines(text);
    return lines.isEmpty() ? QString() : lines.first();
}

// A path component made from a name that came from content or a peer: never a separator, a NUL,
// "." or "..", so the file lands in the folder it is written to and nowhere else.
QString safeComponent(QString name)
{
    name.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QChar(u'\0'), QLatin1Char('_'));
    if (name == QLatin1String(".") || name == QLatin1String("..")) name = QStringLiteral("clipboard");
    return name;
}

QString candidateName(const QString& name, int n, const QString& extension)
{
    QString candidate = n == 1 ? name : QStringLiteral("%1 (%2)").arg(name).arg(n);
    if (!extension.isEmpty()) candidate += QLatin1Char('.') + extension;
    return candidate;
}

QString baseOrDefault(const QString& baseName)
{
    return safeComponent(baseName.isEmpty() ? QStringLiteral("clipboard") : baseName);
}

bool isXmlCharacter(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
           || (c >= 0x10000 && c <= 0x10FFFF);
}

void planText(const ClipboardItem& item, WallTime date, std::vector<PlannedFile>& files)
{
    const QString text = item.text.value_or(QString());
    const DetectedTextKind kind = detectTextKind(text, item.isWebLink());
    PlannedFile file;
    file.baseName = baseName(text, kind, item.note, date);
    file.fileExtension = fileExtension(kind);
    file.data = kind == DetectedTextKind::webLink ? weblocData(text)
                : kind == DetectedTextKind::table ? csvData(text)
                                                  : text.toUtf8();
    files.push_back(std::move(file));
}

void planImage(const ClipboardItem& item, const ClipboardStore& store, std::vector<PlannedFile>& files)
{
    if (!item.imageFile) return;
    // The store's resolver follows a converted TIFF to its PNG and accepts only its own payload names.
    const std::optional<QUrl> url = store.imageURL(item);
    if (!url) return;
    const QString source = url->toLocalFile();
    QString extension = QFileInfo(source).suffix().toLower();
    if (extension.isEmpty()) extension = QStringLiteral("png");
    PlannedFile file;
    const QString note = item.note ? cleanFileName(*item.note, nameLength) : QString();
    file.baseName = !note.isEmpty() ? note : imagePrefix() + QLatin1Char(' ') + timestampString(item.created);
    file.fileExtension = extension;
    if (extension == QLatin1String("tiff")) {
        const BoundedFile::Contents tiff = ClipboardImage::readFile(source);
        if (tiff.data) {
            if (std::optional<QByteArray> png = ClipboardImage::png(*tiff.data)) {
                file.data = std::move(*png);
                file.fileExtension = QStringLiteral("png");
            }
        }
    }
    if (!file.data) file.sourceURL = *url;
    files.push_back(std::move(file));
}

void planFiles(const ClipboardItem& item, std::vector<PlannedFile>& files)
{
    for (const QUrl& url : item.fileURLs.value_or(QList<QUrl>())) {
        if (!url.isLocalFile()) continue;
        QString path = url.toLocalFile();
        const bool folderPath = path.endsWith(QLatin1Char('/')) || QFileInfo(path).isDir();
        while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
        const QString last = QFileInfo(path).fileName();
        PlannedFile file;
        file.sourceURL = QUrl::fromLocalFile(path);
        if (folderPath) {
            file.baseName = last;
        } else {
            const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
            // A leading dot alone (".profile") is part of the name, not an extension.
            if (dot > 0 && dot + 1 < last.size()) {
                file.baseName = last.left(dot);
                file.fileExtension = last.mid(dot + 1);
            } else {
                file.baseName = last;
            }
        }
        files.push_back(std::move(file));
    }
}

// Makes `path` a folder of this user's that nobody else can enter; refuses a link or a foreign one.
bool ensurePrivateFolder(const QString& path)
{
    ::mkdir(QFile::encodeName(path).constData(), 0700);
    if (PrivateTemporary::isPrivateFolder(path)) return true;
    Log::clipboard().error(
        QStringLiteral("The drag folder %1 is not a private folder of this user; nothing is written there").arg(path));
    return false;
}

}  // namespace

QString defaultPrefix(DetectedTextKind kind)
{
    switch (kind) {
    case DetectedTextKind::plain: return L("文本");
    case DetectedTextKind::table: return L("表格");
    case DetectedTextKind::html: return L("网页");
    case DetectedTextKind::svg:
    case DetectedTextKind::xml:
    case DetectedTextKind::json: return L("数据");
    case DetectedTextKind::shellScript:
    case DetectedTextKind::pythonScript: return L("脚本");
    case DetectedTextKind::webLink: return L("链接");
    }
    return L("文本");
}

QString fileExtension(DetectedTextKind kind)
{
    switch (kind) {
    case DetectedTextKind::plain: return QStringLiteral("txt");
    case DetectedTextKind::table: return QStringLiteral("csv");
    case DetectedTextKind::html: return QStringLiteral("html");
    case DetectedTextKind::svg: return QStringLiteral("svg");
    case DetectedTextKind::xml: return QStringLiteral("xml");
    case DetectedTextKind::json: return QStringLiteral("json");
    case DetectedTextKind::shellScript: return QStringLiteral("sh");
    case DetectedTextKind::pythonScript: return QStringLiteral("py");
    case DetectedTextKind::webLink: return QStringLiteral("webloc");
    }
    return QStringLiteral("txt");
}

QString imagePrefix() { return L("图片"); }

QStringList splitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (!isLineBreak(c)) continue;
        lines.append(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') ++i;
        start = i + 1;
    }
    lines.append(text.mid(start));
    return lines;
}

QString timestampString(WallTime date)
{
    const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    return QLocale::c().toString(QDateTime::fromMSecsSinceEpoch(ms), QStringLiteral("yyyy-MM-dd HHmmss"));
}

DetectedTextKind detectTextKind(const QString& text, bool isWebLink)
{
    const QString t = Text::trimmingWhitespaceAndNewlines(text);
    if (t.isEmpty()) return DetectedTextKind::plain;
    if (isWebLink) return DetectedTextKind::webLink;
    const QString head = Text::lowercased(Text::prefix(t, 128));
    if (head.startsWith(QLatin1String("<!doctype html")) || head.startsWith(QLatin1String("<html")))
        return DetectedTextKind::html;
    if (head.startsWith(QLatin1String("<svg"))) return DetectedTextKind::svg;
    if (head.startsWith(QLatin1String("<?xml"))) return DetectedTextKind::xml;
    if (head.startsWith(QLatin1String("#!"))) {
        const QString line = Text::lowercased(firstLine(t));
        if (line.contains(QLatin1String("python"))) return DetectedTextKind::pythonScript;
        if (line.contains(QLatin1String("sh"))) return DetectedTextKind::shellScript;  // sh, bash, zsh
    }
    if ((t.startsWith(QLatin1Char('{')) && t.endsWith(QLatin1Char('}')))
        || (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')))) {
        const QByteArray bytes = t.toUtf8();
        if (nlohmann::json::accept(bytes.begin(), bytes.end())) return DetectedTextKind::json;
    }
    if (looksLikeTabTable(t)) return DetectedTextKind::table;
    return DetectedTextKind::plain;
}

bool looksLikeTabTable(const QString& text)
{
    QStringList kept;
    for (const QString& line : splitLines(text))
        if (!isBlankLine(line)) kept.append(line);
    if (kept.size() < 2) return false;
    const qsizetype tabs = kept.first().count(QLatin1Char('\t'));
    if (tabs == 0) return false;
    for (qsizetype i = 0; i < std::min<qsizetype>(kept.size(), 10); ++i)
        if (kept.at(i).count(QLatin1Char('\t')) != tabs) return false;
    return true;
}

QByteArray csvData(const QString& tabText)
{
    QStringList lines = splitLines(tabText);
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    QString out(QChar(0xFEFF));
    for (const QString& line : lines) {
        QStringList fields = line.split(QLatin1Char('\t'));
        for (QString& field : fields) {
            if (field.contains(QLatin1Char(',')) || field.contains(QLatin1Char('"')) || field.contains(QLatin1Char('\n'))
                || field.contains(QLatin1Char('\r')))
                field = QLatin1Char('"') + field.replace(QLatin1String("\""), QLatin1String("\"\"")) + QLatin1Char('"');
        }
        out += fields.join(QLatin1Char(',')) + QLatin1String("\r\n");
    }
    return out.toUtf8();
}

QByteArray weblocData(const QString& urlText)
{
    const QString url = Text::trimmingWhitespaceAndNewlines(urlText);
    for (const char32_t c : url.toUcs4())
        if (!isXmlCharacter(c)) return urlText.toUtf8();  // no property list can hold it
    QByteArray data;
    QXmlStreamWriter xml(&data);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(-1);
    xml.writeStartDocument(QStringLiteral("1.0"));
    xml.writeDTD(QStringLiteral("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"));
    xml.writeStartElement(QStringLiteral("plist"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    xml.writeStartElement(QStringLiteral("dict"));
    xml.writeTextElement(QStringLiteral("key"), QStringLiteral("URL"));
    xml.writeTextElement(QStringLiteral("string"), url);
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    if (xml.hasError()) return urlText.toUtf8();
    return data;
}

QString cleanFileName(const QString& name, int maxChars)
{
    QString s = Text::trimmingWhitespaceAndNewlines(name);
    while (!s.isEmpty() && QStringLiteral("#-*> ").contains(s.front())) s.remove(0, 1);
    QString replaced;
    replaced.reserve(s.size());
    for (const QChar c : s) {
        const bool control = c.category() == QChar::Other_Control || c.category() == QChar::Other_Format;
        replaced += (control || QStringLiteral("/:\\*?\"<>|").contains(c)) ? QChar(u' ') : c;
    }
    // Split at whitespace and line breaks, one scalar at a time.
    QStringList pieces;
    QString piece;
    for (const char32_t c : replaced.toUcs4()) {
        if (Text::isWhitespaceOrNewline(c) || Text::isWhitespace(c)) {
            if (!piece.isEmpty()) pieces.append(std::exchange(piece, QString()));
        } else {
            piece += QString::fromUcs4(&c, 1);
        }
    }
    if (!piece.isEmpty()) pieces.append(piece);
    const auto trimDotsAndSpaces = [](QString value) {
        while (!value.isEmpty() && (value.front() == u'.' || value.front() == u' ')) value.remove(0, 1);
        while (!value.isEmpty() && (value.back() == u'.' || value.back() == u' ')) value.chop(1);
        return value;
    };
    QString result = trimDotsAndSpaces(pieces.join(QLatin1Char(' ')));
    if (result.isEmpty()) return result;
    if (Text::graphemeCount(result) > maxChars) result = trimDotsAndSpaces(Text::prefix(result, maxChars));
    return result;
}

std::optional<QString> htmlTitle(const QString& html)
{
    const qsizetype open = html.indexOf(QLatin1String("<title"), 0, Qt::CaseInsensitive);
    if (open < 0) return std::nullopt;
    const qsizetype close = html.indexOf(QLatin1Char('>'), open);
    if (close < 0) return std::nullopt;
    const qsizetype end = html.indexOf(QLatin1String("</title>"), close + 1, Qt::CaseInsensitive);
    if (end < 0) return std::nullopt;
    QString title = html.mid(close + 1, end - close - 1);
    // The ampersand last: decoding it first would turn an escaped "&amp;lt;" into "<".
    title.replace(QLatin1String("&lt;"), QLatin1String("<"))
        .replace(QLatin1String("&gt;"), QLatin1String(">"))
        .replace(QLatin1String("&quot;"), QLatin1String("\""))
        .replace(QLatin1String("&#39;"), QLatin1String("'"))
        .replace(QLatin1String("&amp;"), QLatin1String("&"));
    title = cleanFileName(title, nameLength);
    if (title.isEmpty()) return std::nullopt;
    return title;
}

QString baseName(const QString& text, DetectedTextKind kind, const std::optional<QString>& note, WallTime date)
{
    if (note && !note->isEmpty()) {
        const QString cleaned = cleanFileName(*note, nameLength);
        if (!cleaned.isEmpty()) return cleaned;
    }
    switch (kind) {
    case DetectedTextKind::plain:
        for (const QString& line : splitLines(text)) {
            if (isBlankLine(line)) continue;
            const QString cleaned = cleanFileName(line, nameLength);
            if (!cleaned.isEmpty()) return cleaned;
            break;
        }
        break;
    case DetectedTextKind::html:
        if (std::optional<QString> title = htmlTitle(text)) return *title;
        break;
    case DetectedTextKind::webLink: {
        const QUrl url(Text::trimmingWhitespaceAndNewlines(text));
        if (url.isValid() && !url.host().isEmpty()) {
            const QString cleaned = cleanFileName(url.host(), nameLength);
            if (!cleaned.isEmpty()) return cleaned;
        }
        break;
    }
    default: break;
    }
    return defaultPrefix(kind) + QLatin1Char(' ') + timestampString(date);
}

std::vector<PlannedFile> plan(const std::vector<ClipboardItem>& items, const ClipboardStore& store, bool merged,
                              const QString& separator, WallTime date)
{
    std::vector<PlannedFile> files;
    if (merged) {
        QStringList texts;
        for (const ClipboardItem& item : items)
            if (item.kind == ClipboardItem::Kind::text && item.text) texts.append(*item.text);
        if (texts.isEmpty()) return files;
        const QString joined = texts.join(separator);
        const DetectedTextKind kind = detectTextKind(joined, false);
        PlannedFile file;
        file.baseName = baseName(joined, kind, items.front().note, date);
        file.fileExtension = fileExtension(kind);
        file.data = kind == DetectedTextKind::table ? csvData(joined) : joined.toUtf8();
        files.push_back(std::move(file));
        return files;
    }
    for (const ClipboardItem& item : items) {
        switch (item.kind) {
        case ClipboardItem::Kind::text: planText(item, date, files); break;
        case ClipboardItem::Kind::image: planImage(item, store, files); break;
        case ClipboardItem::Kind::files: planFiles(item, files); break;
        }
    }
    return files;
}

QString uniqueDestination(const QString& folder, const QString& baseName, const QString& extension)
{
    const QString name = baseOrDefault(baseName);
    const QString ext = safeComponent(extension);
    const QDir dir(folder);
    for (int n = 1;; ++n) {
        const QString path = dir.filePath(candidateName(name, n, ext));
        if (!NoReplaceFile::exists(path)) return path;
    }
}

SaveResult write(const std::vector<PlannedFile>& files, const QString& folder, int fileMode)
{
    SaveResult result;
    AtomicFile::ensureFolder(folder, 0755);
    const QDir dir(folder);
    for (const PlannedFile& file : files) {
        if (file.sourceURL && !NoReplaceFile::exists(file.sourceURL->toLocalFile())) {
            ++result.missingCount;
            continue;
        }
        const QString name = baseOrDefault(file.baseName);
        const QString ext = safeComponent(file.fileExtension);
        // Claim the first free number; a name taken meanwhile makes the claim fail with "exists".
        std::optional<QString> saved;
        QString error;
        for (int n = 1;; ++n) {
            const QString path = dir.filePath(candidateName(name, n, ext));
            if (NoReplaceFile::exists(path)) continue;
            const NoReplaceFile::Result claim = file.data ? NoReplaceFile::write(path, *file.data, fileMode)
                                                          : NoReplaceFile::copy(file.sourceURL->toLocalFile(), path);
            if (claim.outcome == NoReplaceFile::Outcome::exists) continue;
            if (claim.outcome == NoReplaceFile::Outcome::created) saved = path;
            error = claim.error;
            break;
        }
        if (!saved) {
            ++result.failedCount;
            Log::clipboard().error(QStringLiteral("Exporting %1 failed: %2").arg(name, error));
            continue;
        }
        result.savedURLs.append(QUrl::fromLocalFile(*saved));
    }
    return result;
}

std::optional<QString> dragCacheFolder()
{
    const std::optional<QString> temporary = PrivateTemporary::folder();
    if (!temporary) return std::nullopt;
    return QDir(*temporary).filePath(QStringLiteral("TovraneClipboardDrag"));
}

std::optional<QUrl> prepareDragURL(const ClipboardItem& item, const ClipboardStore& store, WallTime now)
{
    if (item.kind == ClipboardItem::Kind::files && item.fileURLs && !item.fileURLs->isEmpty()) {
        const QUrl& first = item.fileURLs->first();
        if (first.isLocalFile() && QFileInfo::exists(first.toLocalFile())) return first;
    }
    std::vector<PlannedFile> files = plan({item}, store, false, QStringLiteral("\n"), now);
    if (files.empty()) return std::nullopt;
    files.resize(1);
    const std::optional<QString> cache = dragCacheFolder();
    if (!cache) {
        Log::clipboard().error(QStringLiteral("No private temporary folder for the drag cache"));
        return std::nullopt;
    }
    const QString folder = QDir(*cache).filePath(item.id.toString(QUuid::WithoutBraces).toUpper());
    if (!ensurePrivateFolder(*cache) || !ensurePrivateFolder(folder)) return std::nullopt;
    const SaveResult result = write(files, folder, AtomicFile::ownerReadWrite);
    if (result.savedURLs.isEmpty()) return std::nullopt;
    return result.savedURLs.first();
}

void cleanDragCache()
{
    const std::optional<QString> cache = dragCacheFolder();
    if (!cache) return;
    struct stat info { };
    const QByteArray path = QFile::encodeName(*cache);
    if (::lstat(path.constData(), &info) != 0) return;
    if (!S_ISDIR(info.st_mode)) {
        ::unlink(path.constData());  // a link is removed itself; its target is left alone
        return;
    }
    QDir(*cache).removeRecursively();  // entries that are links are removed, not followed
}

}  // namespace ClipboardFileExport
