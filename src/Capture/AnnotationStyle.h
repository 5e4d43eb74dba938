#pragma once

#include <QColor>
#include <QString>

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <utility>
#include <variant>

// The style values that the annotation tools carry: colour, stroke, lettering, mosaic, spotlight,
// line ends and heads, text format, the style of the active tool, and the mode in which new lines
// are drawn. All are plain values; the enumerations list their cases in declaration order in
// `allCases` (the toolbar builds its menus and cycles styles in that order) and hash by case.
// Lengths are in points of the photo.

// Hashing of the enumerations below, by their case.
template <typename Enumeration>
struct AnnotationCaseHash {
    std::size_t operator()(Enumeration e) const noexcept { return std::hash<int>()(int(e.value())); }
};

// One of the six annotation colours, drawn as an opaque sRGB colour.
class AnnotationColor {
public:
    enum Case { red, orange, green, blue, black, white };

    constexpr AnnotationColor(Case c = red) : m_case(c) { }
    static constexpr std::array<Case, 6> allCases{red, orange, green, blue, black, white};

    constexpr Case value() const { return m_case; }
    constexpr bool operator==(const AnnotationColor&) const = default;

    // The localised name: "红色", "橙色", "绿色", "蓝色", "黑色", "白色".
    QString title() const;

    struct Components {
        double red = 0;
        double green = 0;
        double blue = 0;
        bool operator==(const Components&) const = default;
    };
    // The sRGB components exactly as the colour is defined.
    Components components() const;
    // The colour with alpha 1.
    QColor color() const;
    // The relative luminance of the linearised sRGB components (weights 0.2126, 0.7152, 0.0722).
    double luminance() const;
    // The ink for text or outlines on top of the colour: black when the luminance is above 0.179,
    // otherwise white; a grey of 0 or 1 with alpha 1.
    QColor contrastingInk() const;

private:
    Case m_case;
};

// The colour and width of the stroked kinds of marks.
struct AnnotationStroke {
    // The stroke width in points, and the lengths the drawing and hit tests derive from it.
    class Width {
    public:
        enum Case { thin, medium, thick, heavy };

        constexpr Width(Case c = medium) : m_case(c) { }
        static constexpr std::array<Case, 4> allCases{thin, medium, thick, heavy};

        constexpr Case value() const { return m_case; }
        constexpr bool operator==(const Width&) const = default;

        // 1, 3, 5, 8.
        int rawValue() const;
        // Absent for any other integer.
        static std::optional<Width> fromRawValue(int raw);

        // The line width of the stroked kinds: the raw value.
        double lineWidth() const { return rawValue(); }
        // The line width of a highlighter: 9.4, 16.2, 23.0, 33.2.
        double highlighterLineWidth() const;
        // Half the drawn width (plain or highlighter) plus 4.
        double hitTolerance(bool highlighter = false) const;
        // Half the drawn width (plain or highlighter) plus 2.
        double selectionOutset(bool highlighter = false) const;
        // The longest arrow head: 10, 14, 18, 24.
        double longestArrowHead() const;
        // Half the line width: a filled head no longer than this gets butt caps.
        double halfWidth() const { return lineWidth() / 2; }

    private:
        Case m_case;
    };

    AnnotationColor color = AnnotationColor::red;
    Width width = Width::medium;
    bool operator==(const AnnotationStroke&) const = default;
};

// The colour and size of a text or number mark.
struct AnnotationLettering {
    // The font size in points, and the lengths of text boxes and number badges derived from it.
    class Size {
    public:
        enum Case { small, regular, large, extraLarge, largest };

        constexpr Size(Case c = regular) : m_case(c) { }
        static constexpr std::array<Case, 5> allCases{small, regular, large, extraLarge, largest};

        constexpr Case value() const { return m_case; }
        constexpr bool operator==(const Size&) const = default;

        // 12, 18, 24, 32, 48.
        int rawValue() const;
        // Absent for any other integer.
        static std::optional<Size> fromRawValue(int raw);

        // The font size: the raw value.
        double fontSize() const { return rawValue(); }
        // 1.22 × the size.
        double minimumLineHeight() const;
        // 1.44 × the size.
        double badgeHeight() const;
        // 0.65 × the size.
        double badgePadding() const;

    private:
        Case m_case;
    };

    AnnotationColor color = AnnotationColor::red;
    Size size = Size::regular;
    bool operator==(const AnnotationLettering&) const = default;
};

// How a mosaic mark hides what lies under it, and how strongly.
struct AnnotationMosaicStyle {
    class Mode {
    public:
        enum Case { pixelate, blur };

        constexpr Mode(Case c = pixelate) : m_case(c) { }
        static constexpr std::array<Case, 2> allCases{pixelate, blur};

        constexpr Case value() const { return m_case; }
        constexpr bool operator==(const Mode&) const = default;

        // "像素马赛克", "高斯模糊".
        QString title() const;

    private:
        Case m_case;
    };

    // The strength in points.
    class Level {
    public:
        enum Case { fine, medium, coarse, heavy };

        constexpr Level(Case c = medium) : m_case(c) { }
        static constexpr std::array<Case, 4> allCases{fine, medium, coarse, heavy};

        constexpr Case value() const { return m_case; }
        constexpr bool operator==(const Level&) const = default;

        // 6, 10, 16, 24.
        int rawValue() const;
        // Absent for any other integer.
        static std::optional<Level> fromRawValue(int raw);

    private:
        Case m_case;
    };

    Mode mode = Mode::pixelate;
    Level level = Level::medium;
    bool operator==(const AnnotationMosaicStyle&) const = default;
};

// The darkness of the veil laid outside the spotlights.
struct AnnotationSpotlightStyle {
    // The veil's opacity in per cent.
    class Shade {
    public:
        enum Case { light, medium, dark, deep };

        constexpr Shade(Case c = medium) : m_case(c) { }
        static constexpr std::array<Case, 4> allCases{light, medium, dark, deep};

        constexpr Case value() const { return m_case; }
        constexpr bool operator==(const Shade&) const = default;

        // 35, 50, 65, 80.
        int rawValue() const;
        // Absent for any other integer.
        static std::optional<Shade> fromRawValue(int raw);

    private:
        Case m_case;
    };

    Shade shade = Shade::medium;
    bool operator==(const AnnotationSpotlightStyle&) const = default;
};

// Which ends of a line or arrow carry a head, and the head's form.
struct AnnotationLineStyle {
    class Ends {
    public:
        enum Case { none, start, end, both };

        constexpr Ends(Case c = none) : m_case(c) { }
        static constexpr std::array<Case, 4> allCases{none, start, end, both};

        constexpr Case value() const { return m_case; }
        constexpr bool operator==(const Ends&) const = default;

        // "无箭头", "起点箭头", "终点箭头", "双向箭头".
        QString title() const;

    private:
        Case m_case;
    };

    class Head {
    public:
        enum Case { filled, outline, open };

        constexpr Head(Case c = filled) : m_case(c) { }
        static constexpr std::array<Case, 3> allCases{filled, outline, open};

        constexpr Case value() const { return m_case; }
        constexpr bool operator==(const Head&) const = default;

        // "实心箭头", "空心箭头", "开口箭头".
        QString title() const;

    private:
        Case m_case;
    };

    Ends ends = Ends::end;
    Head head = Head::filled;
    bool operator==(const AnnotationLineStyle&) const = default;
};

// Alignment, weight and background of a text mark.
struct AnnotationTextFormat {
    class Alignment {
    public:
        enum Case { left, center, right };

        constexpr Alignment(Case c = left) : m_case(c) { }
        static constexpr std::array<Case, 3> allCases{left, center, right};

        constexpr Case value() const { return m_case; }
        constexpr bool operator==(const Alignment&) const = default;

        // "左对齐", "居中对齐", "右对齐".
        QString title() const;

    private:
        Case m_case;
    };

    Alignment alignment = Alignment::left;
    bool bold = false;
    // A box in the colour's contrasting ink is drawn behind the text.
    bool showsBackground = true;
    bool operator==(const AnnotationTextFormat&) const = default;
};

// The style of the active tool, as the toolbar shows and changes it: one of stroke, lettering
// (with a text format for the text tool, without one for the number tool), fill, mosaic and
// spotlight. Equal when the case and the whole payload are equal.
class AnnotationStyle {
public:
    struct Lettering {
        AnnotationLettering lettering;
        std::optional<AnnotationTextFormat> text;
        bool operator==(const Lettering&) const = default;
    };
    // In the cases' order: stroke, lettering, fill, mosaic, spotlight.
    using Value = std::variant<AnnotationStroke, Lettering, AnnotationColor, AnnotationMosaicStyle, AnnotationSpotlightStyle>;
    enum class Case { stroke, lettering, fill, mosaic, spotlight };

    static AnnotationStyle stroke(AnnotationStroke s) { return AnnotationStyle(Value(std::in_place_index<0>, s)); }
    static AnnotationStyle lettering(AnnotationLettering l, std::optional<AnnotationTextFormat> text)
    {
        return AnnotationStyle(Value(std::in_place_index<1>, Lettering{l, text}));
    }
    static AnnotationStyle fill(AnnotationColor c) { return AnnotationStyle(Value(std::in_place_index<2>, c)); }
    static AnnotationStyle mosaic(AnnotationMosaicStyle m) { return AnnotationStyle(Value(std::in_place_index<3>, m)); }
    static AnnotationStyle spotlight(AnnotationSpotlightStyle s) { return AnnotationStyle(Value(std::in_place_index<4>, s)); }

    const Value& value() const { return m_value; }
    Case kind() const { return Case(m_value.index()); }
    bool operator==(const AnnotationStyle&) const = default;

    // The caption of the style's size in the toolbar and the size label: "线宽 %ld pt",
    // "字号 %ld pt", the mosaic mode's title + " · " + "强度 %ld", "遮罩 %ld%%"; none for a fill.
    std::optional<QString> sizeTitle() const;

private:
    explicit AnnotationStyle(Value value) : m_value(std::move(value)) { }
    Value m_value;
};

// How a new line or arrow is drawn: straight, through polyline nodes, or as a curve.
class AnnotationLineMode {
public:
    enum Case { straight, polyline, curve };

    constexpr AnnotationLineMode(Case c = straight) : m_case(c) { }
    static constexpr std::array<Case, 3> allCases{straight, polyline, curve};

    constexpr Case value() const { return m_case; }
    constexpr bool operator==(const AnnotationLineMode&) const = default;

    // "直线", "折线", "曲线".
    QString title() const;

private:
    Case m_case;
};

template <>
struct std::hash<AnnotationColor> : AnnotationCaseHash<AnnotationColor> {
};
template <>
struct std::hash<AnnotationStroke::Width> : AnnotationCaseHash<AnnotationStroke::Width> {
};
template <>
struct std::hash<AnnotationLettering::Size> : AnnotationCaseHash<AnnotationLettering::Size> {
};
template <>
struct std::hash<AnnotationMosaicStyle::Mode> : AnnotationCaseHash<AnnotationMosaicStyle::Mode> {
};
template <>
struct std::hash<AnnotationMosaicStyle::Level> : AnnotationCaseHash<AnnotationMosaicStyle::Level> {
};
template <>
struct std::hash<AnnotationSpotlightStyle::Shade> : AnnotationCaseHash<AnnotationSpotlightStyle::Shade> {
};
template <>
struct std::hash<AnnotationLineStyle::Ends> : AnnotationCaseHash<AnnotationLineStyle::Ends> {
};
template <>
struct std::hash<AnnotationLineStyle::Head> : AnnotationCaseHash<AnnotationLineStyle::Head> {
};
template <>
struct std::hash<AnnotationTextFormat::Alignment> : AnnotationCaseHash<AnnotationTextFormat::Alignment> {
};
template <>
struct std::hash<AnnotationLineMode> : AnnotationCaseHash<AnnotationLineMode> {
};
