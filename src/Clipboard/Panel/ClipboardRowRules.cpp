#include "Clipboard/Panel/ClipboardRowRules.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

// The Unicode White_Space property (QChar::isSpace misses none of these, but names them
// differently across versions, so the list is explicit).
inline bool isRowWhiteSpace(char32_t c)
{
    if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
    if (c < 0x85) return false;
    switch (c) {
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return c >= 0x2000 && c <= 0x200A;
    }
}

constexpr int previewCharacterLimit = 400;

// A UTF-16 unit that is a whole user-perceived character by itself: it never joins the unit
// before or after it (no combining marks, joiners, surrogates, jamo or scripts with clusters).
// Only CR followed by LF needs the rule of its own.
inline bool standsAlone(char16_t c)
{
    return c < 0x0300 || (c >= 0x2000 && c <= 0x200B) || (c >= 0x2010 && c <= 0x2027) || (c >= 0x2030 && c <= 0x205F)
           || (c >= 0x3000 && c <= 0x3029) || (c >= 0x3030 && c <= 0x3098) || (c >= 0x309B && c <= 0x30FF)
           || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7A3)
           || (c >= 0xFF01 && c <= 0xFF9D);
}

// Where the first `limit` grapheme clusters of `text` end.
qsizetype clusterCut(const QString& text, int limit)
{
    // Most texts are plain letters and ideographs: every unit is a cluster, CR LF one.
    const QChar* units = text.constData();
    const qsizetype size = text.size();
    int clusters = 0;
    qsizetype at = 0;
    for (; at < size && clusters < limit; ++at) {
        const char16_t c = units[at].unicode();
        if (!standsAlone(c)) break;
        if (!(c == u'\n' && at > 0 && units[at - 1] == u'\r')) ++clusters;
    }
    if (clusters == limit) {
        // A following LF still belongs to a cut CR.
        if (at < size && units[at] == u'\n' && units[at - 1] == u'\r') ++at;
        // The last cluster ends here unless a mark or joiner follows.
        if (at == size || standsAlone(units[at].unicode())) return at;
    } else if (at == size) {
        return at;
    }
    // Otherwise find the boundaries over a growing prefix: a boundary before the prefix's end is
    // one of the whole text, since the rules look at the characters before it and one after.
    for (qsizetype window = std::max<qsizetype>(2 * limit, 64);; window *= 2) {
        const bool whole = window >= text.size();
        const QString prefix = whole ? text : text.left(window);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, prefix);
        int counted = 0;
        for (qsizetype boundary = finder.toNextBoundary(); boundary != -1; boundary = finder.toNextBoundary()) {
            if (!whole && boundary >= prefix.size()) break;
            if (++counted == limit) return boundary;
        }
        if (whole) return text.size();
    }
}

}  // namespace

QString ClipboardRowRules::preview(const QString& text)
{
    // Cut at 400 grapheme clusters first: a CR LF pair or an emoji sequence counts once.
    const qsizetype cut = clusterCut(text, previewCharacterLimit);
    const QChar* units = text.constData();
    // Written straight into a buffer of the cut's length, then shortened.
    QString result(cut, Qt::Uninitialized);
    QChar* out = result.data();
    qsizetype length = 0;
    bool pendingSpace = false;
    for (qsizetype at = 0; at < cut; ++at) {
        const QChar c = units[at];
        // Every white-space character is in the Basic Multilingual Plane, so a surrogate never is one.
        if (isRowWhiteSpace(c.unicode())) {
            pendingSpace = length > 0;
            continue;
        }
        if (pendingSpace) out[length++] = QLatin1Char(' ');
        pendingSpace = false;
        out[length++] = c;
    }
    result.truncate(length);
    return result;
}

QSizeF ClipboardRowRules::thumbnailSize(const ClipboardItem& item)
{
    const double width = item.imageWidth ? std::max<double>(1, double(*item.imageWidth)) : 72;
    const double height = item.imageHeight ? std::max<double>(1, double(*item.imageHeight)) : 72;
    const double scale = std::min({1.0, 220 / width, 72 / height});
    return {std::max(24.0, width * scale), std::max(24.0, height * scale)};
}
