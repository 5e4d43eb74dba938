#include "ClipboardStore/ClipboardColorInfo.h"

#include "Shared/Text.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace {

// Spaces and tabs (not line breaks): what "trim white space" means for the function arguments.
bool isBlank(QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; }

QString trimBlanks(const QString& s)
{
    qsizetype start = 0, end = s.size();
    while (start < end && isBlank(s.at(start))) ++start;
    while (end > start && isBlank(s.at(end - 1))) --end;
    return s.mid(start, end - start);
}

bool isLineBreak(char32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

// The C library's conversion in the C locale, whatever LC_NUMERIC the process has; the whole text
// must convert, and leading white space (which strtod would skip) makes it no number.
std::optional<double> number(const QString& text)
{
    static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty() || Text::isWhitespace(char32_t(text.at(0).unicode()))) return std::nullopt;
    const char* begin = bytes.constData();
    char* end = nullptr;
    const double value = ::strtod_l(begin, &end, cLocale);
    if (end != begin + bytes.size()) return std::nullopt;
    return value;
}

// A number that must lie in [low, high], then divided by `high`.
std::optional<double> scaled(const QString& text, double high)
{
    const std::optional<double> value = number(text);
    if (!value || !(*value >= 0 && *value <= high)) return std::nullopt;
    return *value / high;
}

// An RGB component: "n%" in 0…100 or a plain n in 0…255.
std::optional<double> component(const QString& arg)
{
    if (arg.endsWith(QLatin1Char('%'))) return scaled(arg.chopped(1), 100);
    return scaled(arg, 255);
}

// An alpha: "n%" in 0…100 or a plain n in 0…1; 1 when absent.
std::optional<double> alphaArgument(const QStringList& args)
{
    if (args.size() < 4) return 1.0;
    const QString& arg = args.at(3);
    if (arg.endsWith(QLatin1Char('%'))) return scaled(arg.chopped(1), 100);
    return scaled(arg, 1);
}

int byte(double component) { return int(std::round(component * 255)); }

QString hex2(int value) { return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper(); }

QString integer(double value) { return QString::number(static_cast<long long>(std::round(value))); }

}  // namespace

std::optional<ClipboardColorInfo> ClipboardColorInfo::parse(const QString& text)
{
    if (text.toUtf8().size() > 64) return std::nullopt;
    QString s = Text::trimmingWhitespaceAndNewlines(text);
    if (s.isEmpty()) return std::nullopt;
    for (char32_t c : s.toUcs4())
        if (isLineBreak(c)) return std::nullopt;
    if (s.endsWith(QLatin1Char(';'))) {
        s = trimBlanks(s.chopped(1));
        if (s.isEmpty()) return std::nullopt;
    }
    if (s.startsWith(QLatin1Char('#'))) return parseHex(s.mid(1));
    const QString lower = Text::lowercased(s);
    if (lower.startsWith(QLatin1String("rgba(")) || lower.startsWith(QLatin1String("rgb("))) return parseRGB(lower);
    if (lower.startsWith(QLatin1String("hsla(")) || lower.startsWith(QLatin1String("hsl("))) return parseHSL(lower);
    return std::nullopt;
}

std::optional<ClipboardColorInfo> ClipboardColorInfo::parseHex(const QString& digits)
{
    std::vector<int> values;
    for (QChar c : digits) {
        const char16_t u = c.unicode();
        if (u >= '0' && u <= '9')
            values.push_back(u - '0');
        else if (u >= 'a' && u <= 'f')
            values.push_back(u - 'a' + 10);
        else if (u >= 'A' && u <= 'F')
            values.push_back(u - 'A' + 10);
        else
            return std::nullopt;
    }
    switch (values.size()) {
    case 3:
    case 4: {
        auto at = [&](std::size_t i) { return values[i] * 17 / 255.0; };
        return ClipboardColorInfo{at(0), at(1), at(2), values.size() == 4 ? at(3) : 1.0};
    }
    case 6:
    case 8: {
        auto at = [&](std::size_t i) { return (values[2 * i] * 16 + values[2 * i + 1]) / 255.0; };
        return ClipboardColorInfo{at(0), at(1), at(2), values.size() == 8 ? at(3) : 1.0};
    }
    default: return std::nullopt;
    }
}

std::optional<QStringList> ClipboardColorInfo::splitFunctionArgs(const QString& text, const QString& prefix)
{
    if (!text.startsWith(prefix) || !text.endsWith(QLatin1Char(')'))) return std::nullopt;
    if (text.size() < prefix.size() + 1) return std::nullopt;
    const QString inside = trimBlanks(text.mid(prefix.size(), text.size() - prefix.size() - 1));
    if (inside.isEmpty()) return std::nullopt;

    if (inside.contains(QLatin1Char(','))) {
        QStringList args;
        for (const QString& piece : inside.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QString arg = trimBlanks(piece);
            if (arg.isEmpty()) return std::nullopt;
            args.append(arg);
        }
        return args;
    }

    // At most three pieces at "/", empty ones kept: a third piece means a second "/".
    const qsizetype slash = inside.indexOf(QLatin1Char('/'));
    if (slash >= 0 && inside.indexOf(QLatin1Char('/'), slash + 1) >= 0) return std::nullopt;
    const QString first = slash >= 0 ? inside.left(slash) : inside;

    QStringList args;
    QString current;
    for (char32_t c : first.toUcs4()) {
        if (Text::isWhitespace(c)) {
            if (!current.isEmpty()) args.append(std::exchange(current, QString()));
        } else {
            current.append(QString::fromUcs4(&c, 1));
        }
    }
    if (!current.isEmpty()) args.append(current);

    if (slash >= 0) {
        const QString alpha = trimBlanks(inside.mid(slash + 1));
        if (alpha.isEmpty()) return std::nullopt;
        args.append(alpha);
    }
    return args;
}

std::optional<ClipboardColorInfo> ClipboardColorInfo::parseRGB(const QString& lowercased)
{
    const QString prefix = lowercased.startsWith(QLatin1String("rgba(")) ? QStringLiteral("rgba(") : QStringLiteral("rgb(");
    const std::optional<QStringList> args = splitFunctionArgs(lowercased, prefix);
    if (!args || args->size() < 3 || args->size() > 4) return std::nullopt;
    const auto r = component(args->at(0));
    const auto g = component(args->at(1));
    const auto b = component(args->at(2));
    const auto a = alphaArgument(*args);
    if (!r || !g || !b || !a) return std::nullopt;
    return ClipboardColorInfo{*r, *g, *b, *a};
}

std::optional<ClipboardColorInfo> ClipboardColorInfo::parseHSL(const QString& lowercased)
{
    const QString prefix = lowercased.startsWith(QLatin1String("hsla(")) ? QStringLiteral("hsla(") : QStringLiteral("hsl(");
    const std::optional<QStringList> args = splitFunctionArgs(lowercased, prefix);
    if (!args || args->size() < 3 || args->size() > 4) return std::nullopt;

    QString hueText = args->at(0);
    if (hueText.endsWith(QLatin1String("deg"))) hueText.chop(3);
    const std::optional<double> hueValue = number(hueText);
    if (!hueValue || !std::isfinite(*hueValue)) return std::nullopt;
    double hue = std::fmod(*hueValue, 360.0);
    if (hue < 0) hue += 360;

    auto percent = [](const QString& arg) -> std::optional<double> {
        if (!arg.endsWith(QLatin1Char('%'))) return std::nullopt;
        return scaled(arg.chopped(1), 100);
    };
    const auto s = percent(args->at(1));
    const auto l = percent(args->at(2));
    const auto a = alphaArgument(*args);
    if (!s || !l || !a) return std::nullopt;
    const RGB rgb = hslToRGB(hue, *s, *l);
    return ClipboardColorInfo{rgb.r, rgb.g, rgb.b, *a};
}

ClipboardColorInfo::RGB ClipboardColorInfo::hslToRGB(double h, double s, double l)
{
    const double c = (1 - std::abs(2 * l - 1)) * s;
    const double sector = h / 60 - 2 * std::trunc(h / 120);
    const double x = c * (1 - std::abs(sector - 1));
    const double m = l - c / 2;
    double r = 0, g = 0, b = 0;
    if (h < 60) {
        r = c;
        g = x;
    } else if (h < 120) {
        r = x;
        g = c;
    } else if (h < 180) {
        g = c;
        b = x;
    } else if (h < 240) {
        g = x;
        b = c;
    } else if (h < 300) {
        r = x;
        b = c;
    } else {
        r = c;
        b = x;
    }
    auto clamp = [](double v) { return std::clamp(v, 0.0, 1.0); };
    return RGB{clamp(r + m), clamp(g + m), clamp(b + m)};
}

ClipboardColorInfo::HSL ClipboardColorInfo::rgbToHSL(double r, double g, double b)
{
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    const double d = max - min;
    const double l = (max + min) / 2;
    if (d < 1e-6) return HSL{0, 0, l};
    const double s = l > 0.5 ? d / (2 - max - min) : d / (max + min);
    double h = 0;
    if (max == r)
        h = (g - b) / d + (g < b ? 6 : 0);
    else if (max == g)
        h = (b - r) / d + 2;
    else
        h = (r - g) / d + 4;
    return HSL{h * 60, std::clamp(s, 0.0, 1.0), std::clamp(l, 0.0, 1.0)};
}

QString ClipboardColorInfo::formatAlpha(double alpha)
{
    QString text = QString::number(std::round(alpha * 100) / 100, 'f', 2);  // always the C locale
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    return text;
}

QString ClipboardColorInfo::hexString() const
{
    QString text = QLatin1Char('#') + hex2(byte(red)) + hex2(byte(green)) + hex2(byte(blue));
    if (isTranslucent()) text += hex2(byte(alpha));
    return text;
}

QString ClipboardColorInfo::argbHexString() const
{
    return QLatin1Char('#') + hex2(byte(alpha)) + hex2(byte(red)) + hex2(byte(green)) + hex2(byte(blue));
}

QString ClipboardColorInfo::rgbString() const
{
    const QString rgb = QString::number(byte(red)) + QStringLiteral(", ") + QString::number(byte(green)) + QStringLiteral(", ")
                        + QString::number(byte(blue));
    if (isTranslucent()) return QStringLiteral("rgba(") + rgb + QStringLiteral(", ") + formatAlpha(alpha) + QLatin1Char(')');
    return QStringLiteral("rgb(") + rgb + QLatin1Char(')');
}

QString ClipboardColorInfo::hslString() const
{
    const HSL hsl = rgbToHSL(red, green, blue);
    const QString body = integer(hsl.h) + QStringLiteral(", ") + integer(hsl.s * 100) + QStringLiteral("%, ")
                         + integer(hsl.l * 100) + QLatin1Char('%');
    if (isTranslucent()) return QStringLiteral("hsla(") + body + QStringLiteral(", ") + formatAlpha(alpha) + QLatin1Char(')');
    return QStringLiteral("hsl(") + body + QLatin1Char(')');
}

std::vector<ClipboardColorInfo::Notation> ClipboardColorInfo::notations() const
{
    std::vector<Notation> list{
        {QStringLiteral("HEX"), hexString()}, {QStringLiteral("RGB"), rgbString()}, {QStringLiteral("HSL"), hslString()}};
    if (isTranslucent()) list.push_back({QStringLiteral("ARGB"), argbHexString()});
    return list;
}
