#include "Capture/CaptureSizePreset.h"

#include <QStringList>

#include <algorithm>

QString CaptureSizePreset::displayTitle() const
{
    return QString::number(width) + (isRatio ? QStringLiteral(" : ") : QStringLiteral(" × ")) + QString::number(height);
}

namespace {

std::optional<int> presetNumber(const QString& text)
{
    QString digits = text.startsWith(QLatin1Char('+')) ? text.mid(1) : text;
    if (digits.isEmpty()) return std::nullopt;
    for (QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    if (digits.size() > 5) return std::nullopt;
    const int value = digits.toInt();
    if (value < 1 || value > 99999) return std::nullopt;
    return value;
}

} // namespace

std::optional<CaptureSizePreset> CaptureSizePreset::parse(const QString& entry)
{
    QString compact;
    for (QChar c : entry)
        if (!c.isSpace()) compact.append(c);
    compact = compact.toLower();
    if (compact.isEmpty()) return std::nullopt;
    static const QString separators = QStringLiteral("x×*:：");
    qsizetype at = -1;
    for (qsizetype i = 0; i < compact.size(); ++i)
        if (separators.contains(compact[i])) {
            at = i;
            break;
        }
    if (at < 0) return std::nullopt;
    const auto w = presetNumber(compact.left(at));
    const auto h = presetNumber(compact.mid(at + 1));
    if (!w || !h) return std::nullopt;
    const bool ratio = compact[at] == QLatin1Char(':') || compact[at] == QChar(0xFF1A);
    return CaptureSizePreset{*w, *h, ratio};
}

std::vector<CaptureSizePreset> CaptureSizePreset::parseList(const QString& text, int limit)
{
    std::vector<CaptureSizePreset> out;
    if (limit <= 0) return out;
    for (const QString& piece : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const auto preset = parse(piece);
        if (!preset || std::find(out.begin(), out.end(), *preset) != out.end()) continue;
        out.push_back(*preset);
        if (int(out.size()) >= limit) break;
    }
    return out;
}

QString CaptureSizePreset::serialize(const std::vector<CaptureSizePreset>& presets)
{
    QStringList parts;
    for (const auto& p : presets)
        parts << QString::number(p.width) + (p.isRatio ? QLatin1Char(':') : QLatin1Char('x')) + QString::number(p.height);
    return parts.join(QLatin1Char(','));
}

const std::vector<CaptureSizePreset>& CaptureSizePreset::defaults()
{
    static const std::vector<CaptureSizePreset> list =
        parseList(QStringLiteral("1920x1080,1280x720,800x600,16:9,4:3,1:1"), limit);
    return list;
}
