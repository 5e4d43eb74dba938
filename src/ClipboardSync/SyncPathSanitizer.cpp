#include "ClipboardSync/SyncPathSanitizer.h"

#include <QChar>
#include <QDir>
#include <QStringList>
#include <QStringView>

#include <vector>

namespace SyncPathSanitizer {
namespace {

std::vector<char32_t> codePoints(QStringView text)
{
    std::vector<char32_t> points;
    points.reserve(std::size_t(text.size()));
    for (const char32_t c : text.toUcs4()) points.push_back(c);
    return points;
}

bool isTrimmedSpace(char32_t c)
{
    if ((c >= 0x0A && c <= 0x0D) || c == 0x85) return true;
    switch (QChar::category(c)) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph: return true;
    default: return false;
    }
}

}  // namespace

bool IllegalCharacters::contains(char32_t c) const
{
    switch (c) {
    case U'\\':
    case U':':
    case U'*':
    case U'?':
    case U'"':
    case U'<':
    case U'>':
    case U'|':
    case 0: return true;
    default: break;
    }
    const QChar::Category category = QChar::category(c);
    return category == QChar::Other_Control || category == QChar::Other_Format;
}

QString sanitizeSegment(const QString& name)
{
    std::vector<char32_t> points = codePoints(name);
    for (char32_t& c : points)
        if (illegalChars.contains(c)) c = U'_';
    while (!points.empty() && (points.back() == U'.' || points.back() == U' ')) points.pop_back();
    std::size_t begin = 0;
    std::size_t end = points.size();
    while (begin < end && isTrimmedSpace(points[begin])) ++begin;
    while (end > begin && isTrimmedSpace(points[end - 1])) --end;
    return QString::fromUcs4(points.data() + begin, qsizetype(end - begin));
}

std::optional<QString> resolveSafeURL(const QString& relativePath, const QString& root)
{
    if (root.isEmpty() || relativePath.isEmpty() || relativePath.startsWith(QLatin1Char('/'))
        || relativePath.startsWith(QLatin1Char('\\')) || relativePath.contains(QChar(0)))
        return std::nullopt;
    const QStringList pieces = relativePath.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    QStringList cleaned;
    cleaned.reserve(pieces.size());
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QString& piece = pieces[i];
        if (piece.isEmpty() || piece == QLatin1String(".") || piece == QLatin1String("..") || piece.contains(QLatin1Char('\\')))
            return std::nullopt;
        // A drive prefix: an ASCII letter then a colon, alone or followed by more.
        if (i == 0 && piece.size() >= 2 && piece[1] == QLatin1Char(':')) {
            const char16_t first = piece[0].unicode();
            if ((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z')) return std::nullopt;
        }
        const QString clean = sanitizeSegment(piece);
        if (clean.isEmpty() || clean == QLatin1String(".") || clean == QLatin1String("..")) return std::nullopt;
        cleaned.append(clean);
    }
    const QString base = QDir::cleanPath(QDir(root).absolutePath());
    const QString result = QDir::cleanPath(base + QLatin1Char('/') + cleaned.join(QLatin1Char('/')));
    const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
    if (!result.startsWith(prefix) || result.size() <= prefix.size()) return std::nullopt;
    return result;
}

}  // namespace SyncPathSanitizer
