#include "App/SelfTest/SelfTestDetail.h"

#include <QStringList>

#include <charconv>
#include <cmath>
#include <cstdint>

QString SelfTestDetail::boolean(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

QString SelfTestDetail::quoted(const QString& text)
{
    QString out = QStringLiteral("\"");
    for (const char32_t c : text.toUcs4()) {
        switch (c) {
        case U'"': out += QStringLiteral("\\\""); break;
        case U'\\': out += QStringLiteral("\\\\"); break;
        case U'\n': out += QStringLiteral("\\n"); break;
        case U'\r': out += QStringLiteral("\\r"); break;
        case U'\t': out += QStringLiteral("\\t"); break;
        default:
            if (c < 0x20 || c == 0x7F)
                out += QStringLiteral("\\u{%1}").arg(std::uint32_t(c), 0, 16);
            else
                out += QString::fromUcs4(&c, 1);
        }
    }
    return out + QLatin1Char('"');
}

QString SelfTestDetail::list(const std::vector<QString>& texts)
{
    QStringList parts;
    for (const QString& text : texts) parts << quoted(text);
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString SelfTestDetail::range(long location, long length) { return QStringLiteral("{%1, %2}").arg(location).arg(length); }

QString SelfTestDetail::rect(const std::optional<Rect>& r)
{
    if (!r) return QStringLiteral("?");
    auto whole = [](double v) { return QString::number(static_cast<long long>(std::trunc(v))); };
    return whole(r->minX()) + QLatin1Char(',') + whole(r->minY()) + QLatin1Char(' ') + whole(r->width()) + QStringLiteral("×")
           + whole(r->height());
}

QString SelfTestDetail::number(double value)
{
    if (std::isnan(value)) return QStringLiteral("nan");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, int(result.ptr - buffer));
    // Shortest round-trip digits, written with a point and without an exponent for everyday sizes.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'))) text += QStringLiteral(".0");
    return text;
}
