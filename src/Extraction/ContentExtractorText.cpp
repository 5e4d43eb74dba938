// File kinds, plain text, web pages and JSON, and reading one file as its kind.
#include "Extraction/ContentExtractor.h"

#include "Base/Log.h"
#include "Extraction/ZipReader.h"
#include "Shared/BoundedImageDecoder.h"
#include "Shared/FileHead.h"
#include "Shared/Text.h"

#include <QFileInfo>

#include <unicode/regex.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <limits>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Binary data is recognised by a zero byte among this many leading bytes.
constexpr qsizetype binaryProbeBytes = 8'192;
// A regular-expression search that takes longer than this (in the engine's steps of roughly a
// millisecond) gives up, leaving that step's text as it was.
constexpr int32_t regexTimeLimit = 2'000;

QSet<QString> stringSet(std::initializer_list<const char*> names)
{
    QSet<QString> set;
    for (const char* name : names) set.insert(QString::fromUtf8(name));
    return set;
}

// One strict converter per encoding, cloned for each use (a converter holds state).
struct StrictConverter {
    UConverter* master = nullptr;

    explicit StrictConverter(const char* name)
    {
        UErrorCode status = U_ZERO_ERROR;
        master = ucnv_open(name, &status);
        if (U_FAILURE(status)) master = nullptr;
    }

    std::optional<QString> decode(const char* bytes, qsizetype length) const
    {
        if (!master || length <= 0 || length > std::numeric_limits<int32_t>::max() / 2) return std::nullopt;
        UErrorCode status = U_ZERO_ERROR;
        UConverter* converter = ucnv_clone(master, &status);
        if (U_FAILURE(status) || !converter) return std::nullopt;
        ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        // No encoding here makes more UTF-16 units than bytes.
        QString out(length + 1, Qt::Uninitialized);
        const int32_t written = U_SUCCESS(status) ? ucnv_toUChars(converter, reinterpret_cast<UChar*>(out.data()),
                                                                  int32_t(out.size()), bytes, int32_t(length), &status)
                                                  : 0;
        ucnv_close(converter);
        if (U_FAILURE(status) || written > out.size()) return std::nullopt;
        out.truncate(written);
        return out;
    }
};

enum class TextEncoding { utf8, utf16LE, utf16BE, gb18030 };

const StrictConverter& converter(TextEncoding encoding)
{
    static const StrictConverter utf8("UTF-8");
    static const StrictConverter utf16LE("UTF-16LE");
    static const StrictConverter utf16BE("UTF-16BE");
    static const StrictConverter gb18030("GB18030");
    switch (encoding) {
    case TextEncoding::utf8: return utf8;
    case TextEncoding::utf16LE: return utf16LE;
    case TextEncoding::utf16BE: return utf16BE;
    case TextEncoding::gb18030: break;
    }
    return gb18030;
}

// Strict decodings of the whole bytes, then (a read cut short) without 1, 2 or 3 trailing bytes.
std::optional<QString> decodeTrimming(const char* bytes, qsizetype length, TextEncoding encoding, bool truncated)
{
    if (length <= 0) return std::nullopt;
    const int maxTrim = truncated ? 3 : 0;
    for (int trim = 0; trim <= maxTrim; ++trim) {
        if (trim >= length) break;
        if (std::optional<QString> text = converter(encoding).decode(bytes, length - trim)) return text;
    }
    return std::nullopt;
}

icu::UnicodeString toICU(const QString& s)
{
    return icu::UnicodeString(reinterpret_cast<const UChar*>(s.utf16()), int32_t(s.size()));
}

QString fromICU(const icu::UnicodeString& s) { return QString(reinterpret_cast<const QChar*>(s.getBuffer()), s.length()); }

// A compiled pattern, shared by all threads (each use makes its own matcher).
class SharedPattern {
public:
    SharedPattern(const char16_t* pattern, uint32_t flags)
    {
        UErrorCode status = U_ZERO_ERROR;
        UParseError parseError{};
        m_pattern.reset(icu::RegexPattern::compile(icu::UnicodeString(pattern), flags, parseError, status));
        if (U_FAILURE(status)) m_pattern.reset();
    }

    std::unique_ptr<icu::RegexMatcher> matcher(const icu::UnicodeString& input) const
    {
        if (!m_pattern) return nullptr;
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> m(m_pattern->matcher(input, status));
        if (U_FAILURE(status)) return nullptr;
        m->setTimeLimit(regexTimeLimit, status);
        return m;
    }

    // Every match replaced by `replacement` (taken literally); the text unchanged when the
    // pattern is missing or a search fails.
    QString replaceAll(const QString& text, const QString& replacement) const
    {
        const icu::UnicodeString input = toICU(text);
        std::unique_ptr<icu::RegexMatcher> m = matcher(input);
        if (!m) return text;
        QString out;
        out.reserve(text.size());
        int32_t copied = 0;
        UErrorCode status = U_ZERO_ERROR;
        while (m->find(status) && U_SUCCESS(status)) {
            const int32_t start = m->start(status);
            const int32_t end = m->end(status);
            if (U_FAILURE(status)) break;
            out.append(QStringView(text).mid(copied, start - copied));
            out.append(replacement);
            copied = end;
        }
        if (U_FAILURE(status)) return text;
        out.append(QStringView(text).mid(copied));
        return out;
    }

    bool isValid() const { return m_pattern != nullptr; }

private:
    std::unique_ptr<icu::RegexPattern> m_pattern;
};

// Tag patterns end at a ">": none starts after the last one, so the search ends there (a run of
// "<" without a ">" would otherwise be searched from every "<" to the end).
QString replaceTags(const SharedPattern& pattern, const QString& text, const QString& replacement)
{
    const qsizetype lastClose = text.lastIndexOf(QLatin1Char('>'));
    if (lastClose < 0) return text;
    return pattern.replaceAll(text.first(lastClose + 1), replacement).append(QStringView(text).mid(lastClose + 1));
}

std::optional<char32_t> hexDigit(char32_t c)
{
    if (c >= U'0' && c <= U'9') return c - U'0';
    if (c >= U'a' && c <= U'f') return c - U'a' + 10;
    if (c >= U'A' && c <= U'F') return c - U'A' + 10;
    return std::nullopt;
}

bool isSurrogate(char32_t v) { return v >= 0xD800 && v <= 0xDFFF; }

void appendScalar(QString& out, char32_t c) { out.append(QString::fromUcs4(&c, 1)); }

}  // namespace

std::optional<ContentExtractor::Kind> ContentExtractor::kindFromRawValue(int raw)
{
    if (raw < 0 || raw > 5) return std::nullopt;
    return Kind(raw);
}

const QHash<QString, ContentExtractor::Kind>& ContentExtractor::kinds()
{
    static const QHash<QString, Kind> table = [] {
        QHash<QString, Kind> t;
        for (const QString& extension : textExtensions()) t.insert(extension, Kind::text);
        for (const QString& extension : imageExtensions()) t.insert(extension, Kind::image);
        t.insert(QStringLiteral("docx"), Kind::docx);
        t.insert(QStringLiteral("pptx"), Kind::pptx);
        t.insert(QStringLiteral("xlsx"), Kind::xlsx);
        t.insert(QStringLiteral("pdf"), Kind::pdf);
        return t;
    }();
    return table;
}

const QSet<QString>& ContentExtractor::generatedNames()
{
    static const QSet<QString> set = stringSet({"package-lock.json", "pnpm-lock.yaml", "yarn.lock", "npm-shrinkwrap.json",
                                                "composer.lock", "Podfile.lock", "Cargo.lock", "Gemfile.lock", "poetry.lock",
                                                "Package.resolved"});
    return set;
}

Locked<bool>& ContentExtractor::readsImages()
{
    static Locked<bool> flag(true);
    return flag;
}

std::optional<ContentExtractor::Kind> ContentExtractor::kind(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return std::nullopt;
    if (fileName.startsWith(QLatin1String("~$"))) return std::nullopt;
    if (fileName.contains(QLatin1String(".min."))) return std::nullopt;
    if (generatedNames().contains(fileName)) return std::nullopt;
    const auto found = kinds().constFind(fileName.mid(dot + 1).toLower());
    if (found == kinds().constEnd()) return std::nullopt;
    if (*found == Kind::image && !readsImages().read()) return std::nullopt;
    return *found;
}

std::optional<QString> ContentExtractor::decodeText(const QByteArray& bytes, bool truncated)
{
    const char* data = bytes.constData();
    const qsizetype length = bytes.size();
    if (bytes.startsWith("\xEF\xBB\xBF")) return decodeTrimming(data + 3, length - 3, TextEncoding::utf8, truncated);
    if (bytes.startsWith("\xFF\xFE")) return decodeTrimming(data + 2, length - 2, TextEncoding::utf16LE, truncated);
    if (bytes.startsWith("\xFE\xFF")) return decodeTrimming(data + 2, length - 2, TextEncoding::utf16BE, truncated);
    if (QByteArrayView(bytes).first(std::min(length, binaryProbeBytes)).contains('\0')) return std::nullopt;
    if (std::optional<QString> text = decodeTrimming(data, length, TextEncoding::utf8, truncated)) return text;
    return decodeTrimming(data, length, TextEncoding::gb18030, truncated);
}

QString ContentExtractor::htmlText(const QString& html)
{
    static const SharedPattern script(u"(?s)<script\\b[^>]*>.*?(?:</script\\s*>|$)", UREGEX_CASE_INSENSITIVE);
    static const SharedPattern style(u"(?s)<style\\b[^>]*>.*?(?:</style\\s*>|$)", UREGEX_CASE_INSENSITIVE);
    static const SharedPattern comment(u"(?s)<!--.*?(?:-->|$)", UREGEX_CASE_INSENSITIVE);
    static const SharedPattern lineEnd(u"<(br|/p|/div|/li|/tr|/h[1-6]|/title)\\b[^>]*>", UREGEX_CASE_INSENSITIVE);
    static const SharedPattern tag(u"<[^>]*>", 0);
    static const SharedPattern reference(u"&#([xX][0-9a-fA-F]+|[0-9]+);", 0);

    const QString space(QLatin1Char(' '));
    QString text = script.replaceAll(html, space);
    text = style.replaceAll(text, space);
    text = comment.replaceAll(text, space);
    text = replaceTags(lineEnd, text, QStringLiteral("\n"));
    text = replaceTags(tag, text, space);

    text.replace(QLatin1String("&nbsp;"), space);
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&#39;"), QLatin1String("'"));
    text.replace(QLatin1String("&apos;"), QLatin1String("'"));

    if (text.contains(QLatin1String("&#"))) {
        const icu::UnicodeString input = toICU(text);
        if (std::unique_ptr<icu::RegexMatcher> m = reference.matcher(input)) {
            QString out;
            out.reserve(text.size());
            int32_t copied = 0;
            UErrorCode status = U_ZERO_ERROR;
            while (m->find(status) && U_SUCCESS(status)) {
                const int32_t start = m->start(status);
                const int32_t end = m->end(status);
                const QString digits = fromICU(m->group(1, status));
                if (U_FAILURE(status)) break;
                const bool hex = digits.startsWith(QLatin1Char('x')) || digits.startsWith(QLatin1Char('X'));
                bool parsed = false;
                const uint value = hex ? digits.mid(1).toUInt(&parsed, 16) : digits.toUInt(&parsed, 10);
                out.append(QStringView(text).mid(copied, start - copied));
                if (parsed && !isSurrogate(value) && value < 0x110000)
                    appendScalar(out, value);
                else
                    out.append(QStringView(text).mid(start, end - start));
                copied = end;
            }
            if (U_SUCCESS(status)) {
                out.append(QStringView(text).mid(copied));
                text = std::move(out);
            }
        }
    }
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return text;
}

QString ContentExtractor::unescapeJSON(const QString& json)
{
    if (!json.contains(QLatin1String("\\u"))) return json;
    const QList<uint> scalars = json.toUcs4();
    const qsizetype count = scalars.size();
    QString out;
    out.reserve(json.size());
    std::optional<char32_t> pendingHigh;
    qsizetype i = 0;
    while (i < count) {
        const char32_t c = scalars[i];
        if (c != U'\\') {
            pendingHigh.reset();
            appendScalar(out, c);
            ++i;
            continue;
        }
        if (i + 1 >= count) {
            appendScalar(out, c);
            ++i;
            continue;
        }
        if (scalars[i + 1] == U'u' && i + 5 < count) {
            char32_t value = 0;
            bool hex = true;
            for (qsizetype k = i + 2; k < i + 6 && hex; ++k) {
                const std::optional<char32_t> digit = hexDigit(scalars[k]);
                if (digit)
                    value = value * 16 + *digit;
                else
                    hex = false;
            }
            if (hex) {
                i += 6;
                if (value >= 0xD800 && value <= 0xDBFF) {
                    pendingHigh = value;
                } else if (value >= 0xDC00 && value <= 0xDFFF) {
                    if (pendingHigh) appendScalar(out, 0x10000 + ((*pendingHigh - 0xD800) << 10) + (value - 0xDC00));
                    pendingHigh.reset();
                } else {
                    pendingHigh.reset();
                    appendScalar(out, value);
                }
                continue;
            }
        }
        // Any other escape (an escaped backslash too) stays as written.
        pendingHigh.reset();
        appendScalar(out, c);
        appendScalar(out, scalars[i + 1]);
        i += 2;
    }
    return out;
}

ContentExtractor::Outcome ContentExtractor::finished(const QString& text)
{
    if (Text::trimmingWhitespaceAndNewlines(text).isEmpty()) return Outcome::none();
    QString cleaned = text;
    cleaned.replace(QChar(0), QLatin1Char(' '));
    return Outcome::withText(truncated(cleaned, maxTextBytes));
}

ContentExtractor::Outcome ContentExtractor::read(const QString& path, Kind kind)
{
    switch (kind) {
    case Kind::text: {
        qint64 size = -1;
        const std::optional<QByteArray> bytes = FileHead::read(path, maxTextFileBytes, 0, std::numeric_limits<qint64>::max(),
                                                               &size);
        if (!bytes || bytes->isEmpty()) return Outcome::none();
        if (size < 0) size = bytes->size();
        std::optional<QString> text = decodeText(*bytes, bytes->size() < size);
        if (!text) return Outcome::none();
        const QString extension = QFileInfo(path).suffix().toLower();
        if (extension == QLatin1String("html") || extension == QLatin1String("htm")) text = htmlText(*text);
        text = truncated(*text, maxTextBytes);
        if (path.toLower().endsWith(QLatin1String(".json"))) text = unescapeJSON(*text);
        return finished(*text);
    }
    case Kind::docx:
    case Kind::pptx:
    case Kind::xlsx: {
        // Loaded whole, so only up to a size; a file that grew past it since it was queued is not read.
        const std::optional<QByteArray> bytes = FileHead::read(path, maxDocumentFileBytes, 0, maxDocumentFileBytes);
        if (!bytes) return Outcome::none();
        const std::optional<ZipReader> archive = ZipReader::open(*bytes);
        if (!archive) return Outcome::none();
        const std::optional<QString> text = kind == Kind::docx   ? docxText(*archive)
                                            : kind == Kind::pptx ? pptxText(*archive)
                                                                 : xlsxText(*archive);
        if (!text) return Outcome::none();
        return finished(*text);
    }
    case Kind::pdf:
    case Kind::image: {
        const QUrl url = QUrl::fromLocalFile(path);
        if (kind == Kind::image && !hasTextSizedPixels(url)) return Outcome::none();
        const Outcome outcome = helperText(kind, url);
        if (outcome.kind == Outcome::Kind::text) return finished(outcome.text);
        return outcome;
    }
    }
    return Outcome::none();
}

ContentExtractor::Outcome ContentExtractor::helperText(Kind kind, const QUrl& url)
{
    const WorkerRequest request{kind == Kind::pdf ? WorkerRequest::Op::pdf : WorkerRequest::Op::image, url.toLocalFile(),
                                readsImages().read()};
    const WorkerOutcome outcome = runViaWorker(request, seconds(60), true, true);
    switch (outcome.kind) {
    case WorkerOutcome::Kind::response:
        if (outcome.response && outcome.response->ok && outcome.response->text) return Outcome::withText(*outcome.response->text);
        return Outcome::none();
    case WorkerOutcome::Kind::failed:
        Log::app().notice(QStringLiteral("内容索引：读不了 ") + request.path);
        return Outcome::none();
    case WorkerOutcome::Kind::unavailable: break;
    }
    Outcome later = Outcome::later();
    later.deadlinePassed = outcome.reason == WorkerOutcome::Reason::deadlinePassed;
    return later;
}

bool ContentExtractor::hasTextSizedPixels(const QUrl& url)
{
    if (!url.isLocalFile()) return false;
    const std::optional<QSize> size = BoundedImageDecoder::imageSize(url.toLocalFile());
    if (!size || size->width() <= 0 || size->height() <= 0) return false;
    return std::min(size->width(), size->height()) >= 100 && std::max(size->width(), size->height()) >= 200;
}
