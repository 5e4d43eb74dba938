#include "Capture/CaptureSizePreset.h"

#include <QStringList>
#include <QStringView>

#include <algorithm>

QString CaptureSizePreset::displayTitle() const
{
    return QString::number(width) + (isRatio ? QStringLiteral(" : ") : QStringLiteral(" × ")) + QString::number(height);
}

namespace {

std::optional<int> presetNumber(QStringView text)
{
    if (text.startsWith(QLatin1Char('+'))) text = text.mid(1);
    if (text.isEmpty()) return std::nullopt;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    while (text.size() > 1 && text.front() == QLatin1Char('0')) text = text.mid(1);
    if (text.size() > 5) return std::nullopt;
    const int value = text.toInt();
    if (value < 1 || value > 99999) return std::nullopt;
    return value;
}

}  // namespace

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
    const auto w = presetNumber(QStringView(compact).left(at));
    const auto h = presetNumber(QStringView(compact).mid(at + 1));
    if (!w || !h) return std::nullopt;
    const bool ratio = compact[at] == QLatin1Char(':') || compact[at] == QChar(0xFF1A);
    return CaptureSizePreset{*w, *h, ratio};
}

std::vector<CaptureSizePreset> CaptureSizePreset::parseList(const QString& text, int limit)
{
    // One pass over the text, stopping at the limit: the stored text may be anything.
    std::vector<CaptureSizePreset> out;
    qsizetype start = 0;
    while (int(out.size()) < limit && start <= text.size()) {
        qsizetype end = text.indexOf(QLatin1Char(','), start);
        if (end < 0) end = text.size();
        if (end > start) {
            const auto preset = parse(text.mid(start, end - start));
            if (preset && std::find(out.begin(), out.end(), *preset) == out.end()) out.push_back(*preset);
        }
        start = end + 1;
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
    static const std::vector<CaptureSizePreset> list = parseList(QStringLiteral("1920x1080,1280x720,800x600,16:9,4:3,1:1"),
                                                                 limit);
    return list;
}
