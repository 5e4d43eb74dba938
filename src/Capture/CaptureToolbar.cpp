#include "Capture/CaptureToolbar.h"

#include "Platform/DesktopKeys.h"
#include "Capture/CaptureTool.h"
#include "Capture/CaptureToolButton.h"
#include "Shared/Localization.h"
#include "Shared/UI/Symbol.h"
#include "Shared/UI/Theme.h"

#include <QAction>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QVariant>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using Kind = CaptureMark::Kind;
using Command = CaptureToolbar::Action::Command;

// Layout constants in points.
constexpr int barButton = 32;
constexpr int barButtonGap = 3;
constexpr int barLinePitch = barButton + barButtonGap;
constexpr int barGroupGap = 15;
constexpr int barCardInset = 6;
constexpr int barCardGap = 5;
constexpr int barMinimumLine = 38;
// Room around the cards for their shadow in the backdrop.
constexpr int barShadowMargin = 8;

QColor barSeparator(const QPalette& palette)
{
    QColor c = Theme::primaryLabel(palette);
    c.setAlphaF(0.12);
    return c;
}

QFont barStatusFont() { return Theme::systemFont(13, QFont::Medium); }

QString endsGlyph(AnnotationLineStyle::Ends ends)
{
    switch (ends.value()) {
    case AnnotationLineStyle::Ends::none: return QStringLiteral("line.diagonal");
    case AnnotationLineStyle::Ends::start: return QStringLiteral("arrow.left");
    case AnnotationLineStyle::Ends::end: return QStringLiteral("arrow.right");
    case AnnotationLineStyle::Ends::both: break;
    }
    return QStringLiteral("arrow.left.and.right");
}

QString headGlyph(AnnotationLineStyle::Head head)
{
    switch (head.value()) {
    case AnnotationLineStyle::Head::filled: return QStringLiteral("arrowtriangle.right.fill");
    case AnnotationLineStyle::Head::outline: return QStringLiteral("arrowtriangle.right");
    case AnnotationLineStyle::Head::open: break;
    }
    return QStringLiteral("chevron.right");
}

QString lineModeGlyph(AnnotationLineMode mode)
{
    switch (mode.value()) {
    case AnnotationLineMode::straight: return QStringLiteral("line.diagonal");
    case AnnotationLineMode::polyline: return QStringLiteral("point.topleft.down.to.point.bottomright.curvepath");
    case AnnotationLineMode::curve: break;
    }
    return QStringLiteral("point.bottomleft.forward.to.point.topright.scurvepath");
}

QString alignmentGlyph(AnnotationTextFormat::Alignment alignment)
{
    switch (alignment.value()) {
    case AnnotationTextFormat::Alignment::left: return QStringLiteral("text.alignleft");
    case AnnotationTextFormat::Alignment::center: return QStringLiteral("text.aligncenter");
    case AnnotationTextFormat::Alignment::right: break;
    }
    return QStringLiteral("text.alignright");
}

template <typename T>
std::optional<T> itemValue(const QAction* item)
{
    if (!item || item->data().metaType() != QMetaType::fromType<T>()) return std::nullopt;
    return item->data().value<T>();
}

// A separator box between two groups.
class ToolbarDivider : public QWidget {
public:
    explicit ToolbarDivider(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), barSeparator(palette()));
    }
};

// The cards' plate: paints the one shared shadow of the shown cards (black at 0.24, blurred by
// about 5 points, 2 points downwards) and holds the cards and the status line.
class ToolbarBackdrop : public QWidget {
public:
    explicit ToolbarBackdrop(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        for (QObject* child : children()) {
            auto* card = qobject_cast<CaptureToolbarCard*>(child);
            if (!card || card->isHidden()) continue;
            // A painted blur: rings growing outwards with falling alpha, 2 points down.
            const QRectF frame = QRectF(card->geometry()).translated(0, 2);
            constexpr int steps = 5;
            for (int i = steps; i >= 1; --i) {
                const double grow = i - 0.5;
                const double alpha = 0.24 * (1 - double(i) / (steps + 1)) / 2.2;
                p.setBrush(QColor::fromRgbF(0, 0, 0, float(alpha)));
                p.drawRoundedRect(frame.adjusted(-grow, -grow, grow, grow), 12 + grow, 12 + grow);
            }
        }
    }
};

}  // namespace

// --- Construction -------------------------------------------------------------------------------

CaptureToolbar::CaptureToolbar(bool document, const Tools& tools, QWidget* parent) : QWidget(parent), m_document(document)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    // 1. Cards behind everything, in the backdrop; the status line on them.
    m_backdrop = new ToolbarBackdrop(parent ? parent : this);
    for (auto*& c : m_cards) {
        c = new CaptureToolbarCard(m_backdrop);
        c->hide();
    }
    // 2. The style controls.
    m_styleButton = makeButton(Action::of(Command::style), L("标注样式"), QStringLiteral("lineweight"), L("标注样式"));
    m_endsButton = makeButton(Action::of(Command::lineEnds), L("箭头位置"), QStringLiteral("arrow.right"), L("箭头位置"));
    m_headButton = makeButton(Action::of(Command::arrowHead), L("箭头样式"), QStringLiteral("arrowtriangle.right.fill"),
                              L("箭头样式"));
    // 4–5. Select (and anchors).
    const QString selectName = document ? L("选择标注") : L("选择标注或调整选区");
    m_selectButton = makeButton(Action::of(Command::select), selectName, QStringLiteral("cursorarrow"), selectName);
    std::vector<CaptureToolButton*> first{m_selectButton};
    if (!document)
        first.push_back(makeButton(Action::of(Command::anchors), L("锚点选区"),
                                   QStringLiteral("point.3.connected.trianglepath.dotted"),
                                   L("锚点选区") + QStringLiteral("  P")));
    // 6. The style group.
    const std::vector<CaptureToolButton*> styleGroup{m_styleButton, m_endsButton, m_headButton};
    // 7. Tools.
    const auto toolButtons = [this, &tools](std::initializer_list<Kind::Case> kinds) {
        std::vector<CaptureToolButton*> out;
        for (const Kind::Case k : kinds) {
            const Kind kind(k);
            const CaptureTool& tool = tools(kind);
            const QString name = kind.title();
            const std::optional<char> key = tool.key();
            out.push_back(
                makeButton(Action::tool(kind), name, tool.glyph(), key ? name + QStringLiteral("  ") + QLatin1Char(*key) : name));
        }
        return out;
    };
    if (document) {
        for (const Kind::Case k : Kind::allCases)
            for (CaptureToolButton* b : toolButtons({k})) first.push_back(b);
        m_groups.push_back(first);
        m_groups.push_back(styleGroup);
    } else {
        m_groups.push_back(first);
        m_groups.push_back(toolButtons({Kind::rectangle, Kind::arrow, Kind::pen, Kind::mosaic, Kind::text, Kind::number}));
    }
    // 8. Undo and redo.
    m_groups.push_back({makeButton(Action::of(Command::undo), L("撤销标注"), QStringLiteral("arrow.uturn.backward"),
                                   L("撤销标注") + QStringLiteral("  ⌘Z")),
                        makeButton(Action::of(Command::redo), L("重做标注"), QStringLiteral("arrow.uturn.forward"),
                                   L("重做标注") + QStringLiteral("  ⇧⌘Z"))});
    // 9. The capture actions and the secondary row.
    if (!document) {
        m_movableGroups = {3, 2};
        m_groups.push_back({makeButton(Action::of(Command::pin), L("贴到屏幕（F3）"), QStringLiteral("pin"), L("贴到屏幕（F3）")),
                            makeButton(Action::of(Command::save), L("保存 PNG…"), QStringLiteral("square.and.arrow.down"),
                                       L("保存 PNG…") + QStringLiteral("  ⌘S"))});
        m_groups.push_back(
            {makeButton(Action::of(Command::cancel), L("取消（Esc）"), QStringLiteral("xmark"), L("取消（Esc）")),
             makeButton(Action::of(Command::copy), L("复制图片（Enter）"), QStringLiteral("checkmark"), L("复制图片（Enter）"))});
        m_secondaryStart = 5;
        std::vector<CaptureToolButton*> secondary = toolButtons(
            {Kind::ellipse, Kind::line, Kind::highlighter, Kind::spotlight, Kind::polygon, Kind::cover});
        secondary.insert(secondary.end(), styleGroup.begin(), styleGroup.end());
        m_groups.push_back(secondary);
        m_groups.push_back(
            {makeButton(Action::of(Command::ocr), L("识别选区文字"), QStringLiteral("doc.text.viewfinder"),
                        L("识别选区文字") + QStringLiteral("  ⇧C")),
             makeButton(Action::of(Command::redact), L("辅助打码"), QStringLiteral("text.viewfinder"), L("辅助打码")),
             makeButton(Action::of(Command::scroll), L("长截图（⌘L）"), QStringLiteral("arrow.up.and.down.text.horizontal"),
                        L("长截图（⌘L）"))});
    }
    // 10. Dividers.
    for (size_t i = 1; i < m_groups.size(); ++i) {
        auto* divider = new ToolbarDivider(this);
        divider->hide();
        m_dividers.push_back(divider);
    }
    // 11. The status line.
    m_statusLabel = new QLabel(m_backdrop);
    m_statusLabel->setTextFormat(Qt::PlainText);
    m_statusLabel->setWordWrap(true);
    m_statusLabel->setAlignment(Qt::AlignCenter);
    m_statusLabel->setFont(barStatusFont());
    QPalette labelPalette = m_statusLabel->palette();
    labelPalette.setColor(QPalette::WindowText, Theme::secondaryLabel(palette()));
    m_statusLabel->setPalette(labelPalette);
    m_statusLabel->hide();
    // 12. First layout and state.
    fit(std::numeric_limits<double>::max());
    update(State{});
    syncBackdrop();
}

CaptureToolbar::~CaptureToolbar()
{
    if (m_backdrop && m_backdrop->parent() != this) delete m_backdrop.data();
}

CaptureToolButton* CaptureToolbar::makeButton(Action action, const QString& name, const QString& symbol, const QString& tooltip)
{
    const DesktopKeys& keys = DesktopKeys::current();
    auto* b = new CaptureToolButton(action, keys.text(name), symbol, this);
    b->setToolTip(keys.text(tooltip));
    b->resize(barButton, barButton);
    connect(b, &QAbstractButton::clicked, this, [this, b] { clicked(b); });
    return b;
}

CaptureToolButton* CaptureToolbar::button(const Action& action) const
{
    for (const auto& group : m_groups)
        for (CaptureToolButton* b : group)
            if (b->command() == action) return b;
    return nullptr;
}

// --- Presses and menus ------------------------------------------------------------------------------

void CaptureToolbar::clicked(CaptureToolButton* b)
{
    std::unique_ptr<QMenu> menu;
    switch (b->command().command) {
    case Command::style: menu = makeStyleMenu(); break;
    case Command::lineEnds: menu = makeLineEndsMenu(); break;
    case Command::arrowHead: menu = makeArrowHeadMenu(); break;
    default:
        if (perform) perform(b->command());
        return;
    }
    QMenu* shown = menu.release();
    shown->setAttribute(Qt::WA_DeleteOnClose);
    m_openMenu = shown;
    // Just under the button's left edge, nothing pre-selected.
    shown->popup(mapToGlobal(QPoint(b->geometry().left(), b->geometry().bottom() + 1 + 4)));
}

namespace {

QAction* menuItem(QMenu& menu, const QString& title, bool on, const QVariant& value, const QString& symbol = {})
{
    QAction* item = menu.addAction(title);
    item->setCheckable(true);
    item->setChecked(on);
    item->setData(value);
    if (!symbol.isEmpty()) item->setIcon(Symbol::icon(symbol, 14, QFont::Medium));
    return item;
}

QIcon colorDisc(const AnnotationColor& color, const QPalette& palette)
{
    QPixmap disc(32, 32);
    disc.setDevicePixelRatio(2);
    disc.fill(Qt::transparent);
    QPainter p(&disc);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(barSeparator(palette), 1));
    p.setBrush(color.color());
    p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
    return QIcon(disc);
}

QIcon widthSample(int w, const QPalette& palette)
{
    QPixmap sample(32, 32);
    sample.setDevicePixelRatio(2);
    sample.fill(Qt::transparent);
    QPainter p(&sample);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::primaryLabel(palette));
    p.drawRoundedRect(QRectF(1, (16 - w) / 2.0, 14, w), w / 2.0, w / 2.0);
    return QIcon(sample);
}

}  // namespace

std::unique_ptr<QMenu> CaptureToolbar::makeStyleMenu()
{
    auto menu = std::make_unique<QMenu>(L("标注样式"));
    if (!m_state.style) return menu;
    QMenu& m = *menu;
    const auto connectItem = [this](QAction* item, void (CaptureToolbar::*handler)(const QAction*)) {
        connect(item, &QAction::triggered, this, [this, item, handler] { (this->*handler)(item); });
    };
    const auto lineModeBlock = [&] {
        if (!m_state.lineMode) return;
        m.addSection(L("线型"));
        for (const auto mode : AnnotationLineMode::allCases) {
            if (mode == AnnotationLineMode::polyline && !m_state.allowsPolyline) continue;
            const AnnotationLineMode value(mode);
            connectItem(menuItem(m, value.title(), value == *m_state.lineMode, QVariant::fromValue(value), lineModeGlyph(value)),
                        &CaptureToolbar::chooseLineMode);
        }
        m.addSeparator();
    };
    const auto colourBlock = [&](AnnotationColor current) {
        m.addSection(L("颜色"));
        for (const auto c : AnnotationColor::allCases) {
            const AnnotationColor value(c);
            QAction* item = menuItem(m, value.title(), value == current, QVariant::fromValue(value));
            item->setIcon(colorDisc(value, palette()));
            connectItem(item, &CaptureToolbar::chooseColor);
        }
    };
    const AnnotationStyle::Value& v = m_state.style->value();
    if (const auto* spotlight = std::get_if<AnnotationSpotlightStyle>(&v)) {
        m.addSection(L("遮罩深浅"));
        for (const auto s : AnnotationSpotlightStyle::Shade::allCases) {
            const AnnotationSpotlightStyle::Shade shade(s);
            connectItem(menuItem(m, L("遮罩 %ld%%", shade.rawValue()), shade == spotlight->shade, QVariant::fromValue(shade)),
                        &CaptureToolbar::chooseSpotlightShade);
        }
    } else if (const auto* mosaic = std::get_if<AnnotationMosaicStyle>(&v)) {
        m.addSection(L("打码样式"));
        for (const auto md : AnnotationMosaicStyle::Mode::allCases) {
            const AnnotationMosaicStyle::Mode mode(md);
            const QString symbol = mode == AnnotationMosaicStyle::Mode::pixelate ? QStringLiteral("checkerboard.rectangle")
                                                                                 : QStringLiteral("drop.halffull");
            connectItem(menuItem(m, mode.title(), mode == mosaic->mode, QVariant::fromValue(mode), symbol),
                        &CaptureToolbar::chooseMosaicMode);
        }
        m.addSeparator();
        m.addSection(L("打码强度"));
        for (const auto lv : AnnotationMosaicStyle::Level::allCases) {
            const AnnotationMosaicStyle::Level level(lv);
            connectItem(menuItem(m, L("强度 %ld", level.rawValue()), level == mosaic->level, QVariant::fromValue(level)),
                        &CaptureToolbar::chooseMosaicLevel);
        }
    } else if (const auto* stroke = std::get_if<AnnotationStroke>(&v)) {
        lineModeBlock();
        colourBlock(stroke->color);
        m.addSeparator();
        m.addSection(L("线宽"));
        for (const auto wd : AnnotationStroke::Width::allCases) {
            const AnnotationStroke::Width width(wd);
            QAction* item = menuItem(m, L("线宽 %ld pt", width.rawValue()), width == stroke->width, QVariant::fromValue(width));
            item->setIcon(widthSample(width.rawValue(), palette()));
            connectItem(item, &CaptureToolbar::chooseWidth);
        }
    } else if (const auto* lettering = std::get_if<AnnotationStyle::Lettering>(&v)) {
        if (const auto& format = lettering->text) {
            m.addSection(L("文字对齐"));
            for (const auto a : AnnotationTextFormat::Alignment::allCases) {
                AnnotationTextFormat value = *format;
                value.alignment = a;
                connectItem(menuItem(m, value.alignment.title(), value.alignment == format->alignment, QVariant::fromValue(value),
                                     alignmentGlyph(value.alignment)),
                            &CaptureToolbar::chooseTextFormat);
            }
            m.addSeparator();
            AnnotationTextFormat bold = *format;
            bold.bold = !format->bold;
            connectItem(menuItem(m, L("粗体"), format->bold, QVariant::fromValue(bold), QStringLiteral("bold")),
                        &CaptureToolbar::chooseTextFormat);
            AnnotationTextFormat box = *format;
            box.showsBackground = !format->showsBackground;
            connectItem(
                menuItem(m, L("文字底框"), format->showsBackground, QVariant::fromValue(box), QStringLiteral("rectangle")),
                &CaptureToolbar::chooseTextFormat);
            m.addSeparator();
        }
        lineModeBlock();
        colourBlock(lettering->lettering.color);
        m.addSeparator();
        m.addSection(L("字号"));
        for (const auto sz : AnnotationLettering::Size::allCases) {
            const AnnotationLettering::Size size(sz);
            connectItem(
                menuItem(m, L("字号 %ld pt", size.rawValue()), size == lettering->lettering.size, QVariant::fromValue(size)),
                &CaptureToolbar::chooseFontSize);
        }
    } else if (const auto* fill = std::get_if<AnnotationColor>(&v)) {
        lineModeBlock();
        colourBlock(*fill);
    }
    return menu;
}

std::unique_ptr<QMenu> CaptureToolbar::makeLineEndsMenu()
{
    auto menu = std::make_unique<QMenu>(L("箭头位置"));
    for (const auto e : AnnotationLineStyle::Ends::allCases) {
        const AnnotationLineStyle::Ends ends(e);
        QAction* item = menuItem(*menu, ends.title(), m_state.lineStyle && m_state.lineStyle->ends == ends,
                                 QVariant::fromValue(ends), endsGlyph(ends));
        connect(item, &QAction::triggered, this, [this, item] { chooseLineEnds(item); });
    }
    return menu;
}

std::unique_ptr<QMenu> CaptureToolbar::makeArrowHeadMenu()
{
    auto menu = std::make_unique<QMenu>(L("箭头样式"));
    for (const auto h : AnnotationLineStyle::Head::allCases) {
        const AnnotationLineStyle::Head head(h);
        QAction* item = menuItem(*menu, head.title(), m_state.lineStyle && m_state.lineStyle->head == head,
                                 QVariant::fromValue(head), headGlyph(head));
        connect(item, &QAction::triggered, this, [this, item] { chooseArrowHead(item); });
    }
    return menu;
}

void CaptureToolbar::chooseColor(const QAction* item)
{
    const auto color = itemValue<AnnotationColor>(item);
    if (!color || !m_state.style || !changeStyle) return;
    const AnnotationStyle::Value& v = m_state.style->value();
    if (const auto* stroke = std::get_if<AnnotationStroke>(&v))
        changeStyle(AnnotationStyle::stroke({*color, stroke->width}));
    else if (const auto* lettering = std::get_if<AnnotationStyle::Lettering>(&v))
        changeStyle(AnnotationStyle::lettering({*color, lettering->lettering.size}, lettering->text));
    else if (std::holds_alternative<AnnotationColor>(v))
        changeStyle(AnnotationStyle::fill(*color));
}

void CaptureToolbar::chooseWidth(const QAction* item)
{
    const auto width = itemValue<AnnotationStroke::Width>(item);
    const AnnotationStroke* stroke = m_state.style ? std::get_if<AnnotationStroke>(&m_state.style->value()) : nullptr;
    if (width && stroke && changeStyle) changeStyle(AnnotationStyle::stroke({stroke->color, *width}));
}

void CaptureToolbar::chooseFontSize(const QAction* item)
{
    const auto size = itemValue<AnnotationLettering::Size>(item);
    const auto* lettering = m_state.style ? std::get_if<AnnotationStyle::Lettering>(&m_state.style->value()) : nullptr;
    if (size && lettering && changeStyle)
        changeStyle(AnnotationStyle::lettering({lettering->lettering.color, *size}, lettering->text));
}

void CaptureToolbar::chooseTextFormat(const QAction* item)
{
    const auto format = itemValue<AnnotationTextFormat>(item);
    const auto* lettering = m_state.style ? std::get_if<AnnotationStyle::Lettering>(&m_state.style->value()) : nullptr;
    if (format && lettering && lettering->text && changeStyle)
        changeStyle(AnnotationStyle::lettering(lettering->lettering, *format));
}

void CaptureToolbar::chooseMosaicMode(const QAction* item)
{
    const auto mode = itemValue<AnnotationMosaicStyle::Mode>(item);
    const auto* mosaic = m_state.style ? std::get_if<AnnotationMosaicStyle>(&m_state.style->value()) : nullptr;
    if (mode && mosaic && changeStyle) changeStyle(AnnotationStyle::mosaic({*mode, mosaic->level}));
}

void CaptureToolbar::chooseMosaicLevel(const QAction* item)
{
    const auto level = itemValue<AnnotationMosaicStyle::Level>(item);
    const auto* mosaic = m_state.style ? std::get_if<AnnotationMosaicStyle>(&m_state.style->value()) : nullptr;
    if (level && mosaic && changeStyle) changeStyle(AnnotationStyle::mosaic({mosaic->mode, *level}));
}

void CaptureToolbar::chooseSpotlightShade(const QAction* item)
{
    const auto shade = itemValue<AnnotationSpotlightStyle::Shade>(item);
    const bool spotlight = m_state.style && std::holds_alternative<AnnotationSpotlightStyle>(m_state.style->value());
    if (shade && spotlight && changeStyle) changeStyle(AnnotationStyle::spotlight({*shade}));
}

void CaptureToolbar::chooseLineMode(const QAction* item)
{
    const auto mode = itemValue<AnnotationLineMode>(item);
    if (mode && m_state.lineMode && changeLineMode) changeLineMode(*mode);
}

void CaptureToolbar::chooseLineEnds(const QAction* item)
{
    const auto ends = itemValue<AnnotationLineStyle::Ends>(item);
    if (ends && m_state.lineStyle && changeLineStyle) changeLineStyle({*ends, m_state.lineStyle->head});
}

void CaptureToolbar::chooseArrowHead(const QAction* item)
{
    const auto head = itemValue<AnnotationLineStyle::Head>(item);
    if (head && m_state.lineStyle && changeLineStyle) changeLineStyle({m_state.lineStyle->ends, *head});
}

// --- State ----------------------------------------------------------------------------------------

void CaptureToolbar::update(const State& s)
{
    // 1–2. Status and whether the layout changes.
    const std::optional<QString> status = s.anchorStatus ? s.anchorStatus : s.pathStatus ? s.pathStatus : s.redactionStatus;
    const bool layoutChanges = s.style.has_value() != m_state.style.has_value()
                               || s.lineStyle.has_value() != m_state.lineStyle.has_value();
    m_state = s;
    // 3. A new status or form re-fits at the cached width.
    if (status != m_status || s.styleOnly != m_styleOnly || layoutChanges) {
        m_status = status;
        m_styleOnly = s.styleOnly;
        m_statusLabel->setText(status.value_or(QString()));
        m_statusLabel->setVisible(status.has_value());
        if (const auto width = m_availableWidth) {
            m_availableWidth.reset();
            fit(*width);
        }
        if (onLayoutChanged) onLayoutChanged();
    }
    // 4. The style button's preview and accessibility value.
    m_styleButton->setStylePreview(s.style);
    std::optional<QString> styleValue;
    if (s.style) {
        QStringList parts;
        if (s.lineMode) parts << s.lineMode->title();
        const AnnotationStyle::Value& v = s.style->value();
        if (const auto* stroke = std::get_if<AnnotationStroke>(&v))
            parts << stroke->color.title();
        else if (const auto* lettering = std::get_if<AnnotationStyle::Lettering>(&v))
            parts << lettering->lettering.color.title();
        else if (const auto* fill = std::get_if<AnnotationColor>(&v))
            parts << fill->title();
        if (const auto size = s.style->sizeTitle()) parts << *size;
        if (const auto* lettering = std::get_if<AnnotationStyle::Lettering>(&v); lettering && lettering->text)
            parts << lettering->text->alignment.title();
        parts.removeAll(QString());
        styleValue = parts.join(QStringLiteral(" · "));
    }
    m_styleButton->setAccessibleValue(styleValue);
    // 5. Line ends and head.
    if (s.lineStyle) {
        m_endsButton->setGlyph(endsGlyph(s.lineStyle->ends));
        m_headButton->setGlyph(headGlyph(s.lineStyle->head));
        m_endsButton->setAccessibleValue(s.lineStyle->ends.title());
        m_headButton->setAccessibleValue(s.lineStyle->head.title());
    }
    // 6. Every button.
    applyButtonStates();
}

void CaptureToolbar::applyButtonStates()
{
    const State& s = m_state;
    const bool placing = s.anchorStatus || s.pathStatus;
    for (const auto& group : m_groups) {
        for (CaptureToolButton* b : group) {
            bool shown = !s.styleOnly, enabled = true, on = false;
            std::optional<QString> tooltip, label;
            switch (b->command().command) {
            case Command::style: shown = s.style.has_value(); break;
            case Command::lineEnds:
            case Command::arrowHead: shown = s.lineStyle && !s.styleOnly; break;
            case Command::select: on = !s.tool && !s.redactionStatus; break;
            case Command::anchors: enabled = !s.hasMarks && !placing; break;
            case Command::tool: on = s.tool == b->command().kind; break;
            case Command::undo: {
                enabled = placing ? s.canRemoveAnchor : s.canUndo;
                const QString base = s.pathStatus     ? L("撤回节点")
                                     : s.anchorStatus ? L("撤回锚点")
                                     : s.hasPolygon   ? L("撤销")
                                                      : L("撤销标注");
                tooltip = base + QStringLiteral("  ⌘Z");
                label = base;
                break;
            }
            case Command::redo: {
                enabled = !placing && s.canRedo;
                const QString base = s.hasPolygon ? L("重做") : L("重做标注");
                tooltip = base + QStringLiteral("  ⇧⌘Z");
                label = base;
                break;
            }
            case Command::ocr:
            case Command::pin:
            case Command::save:
            case Command::copy: enabled = !s.anchorStatus; break;
            case Command::cancel: break;
            case Command::redact:
                on = s.redactionStatus.has_value();
                tooltip = label = on ? L("退出辅助打码") : L("辅助打码");
                break;
            case Command::scroll:
                enabled = s.canScroll;
                tooltip = s.hasPolygon  ? L("长截图需要矩形选区")
                          : s.hasMarks  ? L("先撤销标注，再开始长截图")
                          : s.canScroll ? L("长截图（⌘L）")
                                        : L("请调整选区大小后再开始长截图");
                break;
            }
            if (b->isHidden() == shown) b->setHidden(!shown);
            if (b->isEnabled() != enabled) b->setEnabled(enabled);
            if (b->isCheckable() && b->isChecked() != on) {
                b->setChecked(on);
                b->setAccessibleValue(on ? QStringLiteral("1") : QStringLiteral("0"));
                b->QWidget::update();
            }
            if (tooltip) tooltip = DesktopKeys::current().text(*tooltip);
            if (tooltip && b->toolTip() != *tooltip) b->setToolTip(*tooltip);
            if (label && b->accessibleName() != *label) b->setAccessibleName(*label);
        }
    }
}

// --- Layout ---------------------------------------------------------------------------------------

void CaptureToolbar::fit(double width)
{
    // 1. Nothing to do at the cached width.
    if (m_availableWidth && *m_availableWidth == width) return;
    m_availableWidth = width;
    // 2. Start from nothing shown.
    for (QWidget* d : m_dividers) d->hide();
    m_cardShown[0] = m_cardShown[1] = false;
    const double W = width;
    // 3. The style-only form.
    if (m_styleOnly) {
        fitStyleOnly(W);
        return;
    }
    // 4. Visible buttons by the visibility rule.
    const auto visible = [this](const CaptureToolButton* b) {
        switch (b->command().command) {
        case Command::style: return m_state.style.has_value();
        case Command::lineEnds:
        case Command::arrowHead: return m_state.lineStyle.has_value() && !m_styleOnly;
        default: return !m_styleOnly;
        }
    };
    std::vector<int> visibleCount;
    for (const auto& group : m_groups) visibleCount.push_back(int(std::count_if(group.begin(), group.end(), visible)));
    // 5. Rows.
    std::vector<std::vector<int>> rows(m_document ? 1 : 2);
    for (int g = 0; g < int(m_groups.size()); ++g) rows[!m_document && g >= m_secondaryStart ? 1 : 0].push_back(g);
    // 6. Row widths.
    const auto rowWidth = [&](const std::vector<int>& row) {
        int sum = 0, used = 0;
        for (const int g : row)
            if (visibleCount[g] > 0) {
                sum += barLinePitch * visibleCount[g] - barButtonGap;
                ++used;
            }
        return used == 0 ? 2 * barCardInset : 2 * barCardInset + sum + barGroupGap * (used - 1);
    };
    // 7. Groups that move to the secondary row.
    if (!m_document)
        for (const int g : m_movableGroups) {
            std::vector<int> extended = rows[1];
            extended.push_back(g);
            if (rowWidth(rows[0]) > W && rowWidth(extended) <= W) {
                rows[0].erase(std::remove(rows[0].begin(), rows[0].end(), g), rows[0].end());
                rows[1] = extended;
            }
        }
    // 8. Display order.
    std::vector<int> order;
    if (m_document)
        order = {0};
    else if (m_primaryRowOnTop)
        order = {0, 1};
    else
        order = {1, 0};
    // 9–10. Lines and cards.
    const double limit = std::max(W - 6, double(barMinimumLine));
    int top = 0, toolbarWidth = 0;
    const int lastRow = m_document ? 0 : 1;
    for (const int row : order) {
        int y = top + barCardInset, x = barCardInset, right = barCardInset;
        for (const int g : rows[row]) {
            const int n = visibleCount[g];
            if (n < 1) continue;
            if (x > barCardInset) {
                if (x + barGroupGap + barLinePitch * n - barButtonGap > limit) {
                    y += barLinePitch;
                    x = barCardInset;
                } else {
                    QWidget* divider = m_dividers[g - 1];
                    divider->setGeometry(x + 7, y + 7, 1, 18);
                    divider->show();
                    x += barGroupGap;
                }
            }
            bool firstButton = true;
            for (CaptureToolButton* b : m_groups[g]) {
                if (!visible(b)) continue;
                if (!firstButton) {
                    if (x + barButtonGap + barButton > limit) {
                        y += barLinePitch;
                        x = barCardInset;
                    } else {
                        x += barButtonGap;
                    }
                }
                firstButton = false;
                b->setGeometry(x, y, barButton, barButton);
                x += barButton;
                right = std::max(right, x);
            }
        }
        int cardWidth = right + barCardInset;
        int bottom = y + barButton + barCardInset;
        if (row == lastRow && m_status) {
            const QFontMetrics metrics(m_statusLabel->font());
            const double textWidth = metrics.horizontalAdvance(m_statusLabel->text());
            cardWidth = std::max(double(cardWidth), std::min(std::ceil(textWidth) + 36, W));
            const int labelWidth = cardWidth - 24;
            const int labelHeight = metrics
                                        .boundingRect(QRect(0, 0, labelWidth, 120), Qt::TextWordWrap | Qt::AlignCenter,
                                                      m_statusLabel->text())
                                        .height();
            const QRect label(12, y + 38, labelWidth, labelHeight);
            m_statusLabel->setGeometry(label.translated(barShadowMargin, barShadowMargin));
            bottom = label.bottom() + 1 + 6;
        }
        placeCard(row, QRect(0, top, cardWidth, bottom - top));
        toolbarWidth = std::max(toolbarWidth, cardWidth);
        top = bottom + barCardGap;
    }
    // 11. The toolbar's size.
    resize(toolbarWidth, top - barCardGap);
    updateMask();
    syncBackdrop();
}

void CaptureToolbar::fitStyleOnly(double W)
{
    const QFontMetrics metrics(m_statusLabel->font());
    const QString text = m_statusLabel->text();
    const int cardWidth = int(std::max(std::min(std::ceil(double(metrics.horizontalAdvance(text))) + 59, W), 44.0));
    const int labelWidth = std::max(cardWidth - 53, 1);
    const int labelHeight = metrics.boundingRect(QRect(0, 0, labelWidth, 120), Qt::TextWordWrap | Qt::AlignCenter, text).height();
    const int rowHeight = labelHeight >= barButton ? labelHeight : barButton;
    m_styleButton->setGeometry(6, (rowHeight - barButton) / 2 + 6, barButton, barButton);
    m_statusLabel->setGeometry(
        QRect(41, (rowHeight - labelHeight) / 2 + 6, labelWidth, labelHeight).translated(barShadowMargin, barShadowMargin));
    placeCard(0, QRect(0, 0, cardWidth, rowHeight + 12));
    resize(cardWidth, rowHeight + 12);
    updateMask();
    syncBackdrop();
}

void CaptureToolbar::placeCard(int index, QRect frame)
{
    m_cardFrames[index] = frame;
    m_cardShown[index] = true;
}

void CaptureToolbar::setPrimaryRowOnTop(bool onTop)
{
    if (onTop == m_primaryRowOnTop) return;
    m_primaryRowOnTop = onTop;
    if (const auto width = m_availableWidth) {
        m_availableWidth.reset();
        fit(*width);
    }
}

void CaptureToolbar::updateMask()
{
    if (!parentWidget()) {
        clearMask();
        return;
    }
    QRegion region;
    if (m_styleOnly)
        region = QRegion(m_styleButton->geometry());
    else
        for (int i = 0; i < 2; ++i)
            if (m_cardShown[i]) region += m_cardFrames[i];
    // An empty mask would mean none at all: keep a single point out of reach instead.
    setMask(region.isEmpty() ? QRegion(-1, -1, 1, 1) : region);
}

void CaptureToolbar::syncBackdrop()
{
    if (!m_backdrop) return;
    for (int i = 0; i < 2; ++i) {
        m_cards[i]->setGeometry(m_cardFrames[i].translated(barShadowMargin, barShadowMargin));
        m_cards[i]->setVisible(m_cardShown[i]);
    }
    QWidget* host = parentWidget();
    const QRect around = QRect(QPoint(), size()).adjusted(-barShadowMargin, -barShadowMargin, barShadowMargin, barShadowMargin);
    if (host) {
        if (m_backdrop->parentWidget() != host) m_backdrop->setParent(host);
        m_backdrop->setGeometry(around.translated(pos()));
        m_backdrop->stackUnder(this);
        m_backdrop->setVisible(!isHidden());
    } else {
        if (m_backdrop->parentWidget() != this) m_backdrop->setParent(this);
        m_backdrop->setGeometry(around);
        m_backdrop->lower();
        m_backdrop->show();
    }
    m_backdrop->QWidget::update();
}

// --- Geometry for the owner -------------------------------------------------------------------------

std::vector<QRect> CaptureToolbar::visibleCardFrames() const
{
    std::vector<QRect> out;
    if (isHidden()) return out;
    for (int i = 0; i < 2; ++i)
        if (m_cardShown[i]) out.push_back(m_cardFrames[i].translated(pos()));
    return out;
}

QWidget* CaptureToolbar::hitTest(QPoint point) const
{
    if (isHidden()) return nullptr;
    const QPoint local = point - pos();
    if (m_styleOnly) return !m_styleButton->isHidden() && m_styleButton->geometry().contains(local) ? m_styleButton : nullptr;
    for (int i = 0; i < 2; ++i)
        if (m_cardShown[i] && m_cardFrames[i].contains(local)) {
            QWidget* child = childAt(local);
            return child ? child : const_cast<CaptureToolbar*>(this);
        }
    return nullptr;
}

// --- Events -----------------------------------------------------------------------------------------

bool CaptureToolbar::event(QEvent* event)
{
    const bool result = QWidget::event(event);
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
        if (event->type() == QEvent::ParentChange) updateMask();
        syncBackdrop();
        break;
    default: break;
    }
    return result;
}

// Presses, drags and releases on the toolbar's own background do nothing.
void CaptureToolbar::mousePressEvent(QMouseEvent* event) { event->accept(); }
void CaptureToolbar::mouseMoveEvent(QMouseEvent* event) { event->accept(); }
void CaptureToolbar::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
