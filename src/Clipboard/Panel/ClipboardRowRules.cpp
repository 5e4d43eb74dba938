#include "Clipboard/Panel/ClipboardRowRules.h"

#include <QStringList>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

// The Unicode White_Space property (QChar::isSpace misses none of these, but names them
// differently across versions, so the list is explicit).
bool isRowWhiteSpace(char32_t c)
{
    switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

constexpr int previewCharacterLimit = 400;

} // namespace

QString ClipboardRowRules::preview(const QString& text)
{
    // Cut at 400 grapheme clusters first: a CR LF pair or an emoji sequence counts once.
    QString prefix = text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int clusters = 0;
    for (qsizetype at = finder.toNextBoundary(); at != -1; at = finder.toNextBoundary()) {
        if (++clusters == previewCharacterLimit) {
            prefix = text.left(at);
            break;
        }
    }

    QStringList pieces;
    QString current;
    const QList<uint> codePoints = prefix.toUcs4();
    for (uint c : codePoints) {
        if (isRowWhiteSpace(c)) {
            if (!current.isEmpty()) pieces.append(std::exchange(current, QString()));
            continue;
        }
        const char32_t scalar = c;
        current.append(QString::fromUcs4(&scalar, 1));
    }
    if (!current.isEmpty()) pieces.append(current);
    return pieces.join(QLatin1Char(' '));
}

QSizeF ClipboardRowRules::thumbnailSize(const ClipboardItem& item)
{
    const double width = item.imageWidth ? std::max<double>(1, double(*item.imageWidth)) : 72;
    const double height = item.imageHeight ? std::max<double>(1, double(*item.imageHeight)) : 72;
    const double scale = std::min({1.0, 220 / width, 72 / height});
    return {std::max(24.0, width * scale), std::max(24.0, height * scale)};
}
