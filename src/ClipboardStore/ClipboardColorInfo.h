#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// A colour value read from a clipboard text (#1E90FF, rgb(30, 144, 255), hsl(210, 100%, 56%), …),
// with its components from 0 to 1, and written back in four notations. Numbers are read as the
// C library reads them in the C locale, whatever the process locale.
struct ClipboardColorInfo {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    bool operator==(const ClipboardColorInfo&) const = default;

    struct Notation {
        QString label;  // "HEX", "RGB", "HSL", "ARGB"
        QString value;
        QString id() const { return label + QLatin1Char(':') + value; }
        bool operator==(const Notation&) const = default;
    };

    struct HSL {
        double h = 0;  // degrees
        double s = 0;
        double l = 0;
        bool operator==(const HSL&) const = default;
    };
    struct RGB {
        double r = 0;
        double g = 0;
        double b = 0;
        bool operator==(const RGB&) const = default;
    };

    // Alpha below 0.999.
    bool isTranslucent() const { return alpha < 0.999; }

    QString hexString() const;
    QString argbHexString() const;
    QString rgbString() const;
    QString hslString() const;
    // HEX, RGB, HSL, and ARGB for a translucent colour.
    std::vector<Notation> notations() const;

    // The whole text as one colour value, or nothing.
    static std::optional<ClipboardColorInfo> parse(const QString& text);

    // The steps of parse().
    static std::optional<ClipboardColorInfo> parseHex(const QString& digits);
    static std::optional<ClipboardColorInfo> parseRGB(const QString& lowercased);
    static std::optional<ClipboardColorInfo> parseHSL(const QString& lowercased);
    static std::optional<QStringList> splitFunctionArgs(const QString& text, const QString& prefix);
    static RGB hslToRGB(double h, double s, double l);
    static HSL rgbToHSL(double r, double g, double b);
    static QString formatAlpha(double alpha);
};
