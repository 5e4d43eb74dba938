#include "ClipboardStore/ClipboardItem.h"

#include "Shared/Text.h"

namespace {

// The last path component as a URL counts it: trailing slashes do not make an empty one.
// The whole path when it has no component ("/").
QString lastPathComponent(const QUrl& url)
{
    const QString path = url.path();
    const QStringList pieces = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return pieces.isEmpty() ? path : pieces.last();
}

QString pathExtension(const QUrl& url)
{
    const QString name = lastPathComponent(url);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0) return {};
    return name.mid(dot + 1);
}

}  // namespace

bool ClipboardItem::isPendingRemoteFiles() const
{
    return kind == Kind::files && (!fileURLs || fileURLs->isEmpty()) && remoteFiles.has_value();
}

bool ClipboardItem::isWebLink() const
{
    if (kind != Kind::text || !text) return false;
    // A UTF-16 unit is at least one UTF-8 byte: long texts are turned down without encoding them.
    if (text->isEmpty() || text->size() > 4096) return false;
    // The filters ask this of every text in the history: a text that begins with a printable ASCII
    // character other than an "h" is turned down without making its string.
    const char16_t first = text->encoding() == CompactText::Encoding::utf16
                               ? text->utf16View().front().unicode()
                               : char16_t(static_cast<unsigned char>(text->bytes().front()));
    if (first > 0x20 && first < 0x7F && first != u'h' && first != u'H') return false;
    const qsizetype utf8Size = text->encoding() == CompactText::Encoding::utf8 ? text->bytes().size()
                               : text->encoding() == CompactText::Encoding::latin1 && text->foldsOnItsOwn()
                                   ? text->size()
                                   : text->toUtf8().size();
    if (utf8Size > 4096) return false;
    const QString trimmed = Text::trimmingWhitespaceAndNewlines(*text);
    // The address's scheme comes first; the filters ask this of every text in the history.
    if (!trimmed.startsWith(QLatin1String("http"), Qt::CaseInsensitive)) return false;
    for (char32_t c : trimmed.toUcs4())
        if (Text::isWhitespace(c)) return false;
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return false;
    return !url.host().isEmpty();
}

bool ClipboardItem::isImageFilesOnly() const
{
    if (kind != Kind::files || isPendingRemoteFiles()) return false;
    if (!fileURLs || fileURLs->isEmpty()) return false;
    for (const QUrl& url : *fileURLs) {
        if (url.path().endsWith(QLatin1Char('/'))) return false;
        if (!imageFileExtensions().contains(pathExtension(url).toLower())) return false;
    }
    return true;
}

QStringList ClipboardItem::fileNames() const
{
    if (fileURLs && !fileURLs->isEmpty()) {
        QStringList names;
        names.reserve(fileURLs->size());
        for (const QUrl& url : *fileURLs) names.append(lastPathComponent(url));
        return names;
    }
    if (remoteFiles) return remoteFiles->topLevelNames();
    return {};
}

std::optional<ClipboardColorInfo> ClipboardItem::colorInfo() const
{
    if (kind != Kind::text || masked == true || !text) return std::nullopt;
    return ClipboardColorInfo::parse(*text);
}

const QSet<QString>& ClipboardItem::imageFileExtensions()
{
    static const QSet<QString> extensions{
        QStringLiteral("png"),  QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("gif"), QStringLiteral("webp"),
        QStringLiteral("heic"), QStringLiteral("heif"), QStringLiteral("tiff"), QStringLiteral("tif"), QStringLiteral("bmp")};
    return extensions;
}

QString ClipboardItem::rawValue(Kind kind)
{
    switch (kind) {
    case Kind::text: return QStringLiteral("text");
    case Kind::image: return QStringLiteral("image");
    case Kind::files: break;
    }
    return QStringLiteral("files");
}

std::optional<ClipboardItem::Kind> ClipboardItem::kindFromRawValue(const QString& raw)
{
    for (Kind k : {Kind::text, Kind::image, Kind::files})
        if (rawValue(k) == raw) return k;
    return std::nullopt;
}
