#include "Works/WorksCards.h"

#include "Platform/Workspace.h"
#include "Shared/Localization.h"
#include "Shared/UI/HoverReader.h"
#include "Shared/UI/IconBadge.h"
#include "Shared/UI/Symbol.h"
#include "Shared/UI/Theme.h"
#include "Works/Work.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

QColor withOpacity(QColor c, double opacity)
{
    c.setAlphaF(float(c.alphaF() * opacity));
    return c;
}

void colourLabel(QLabel* label, const QColor& color)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
}

void haloShadow(QWidget* widget, const QColor& halo, double radius)
{
    auto* shadow = new QGraphicsDropShadowEffect(widget);
    shadow->setColor(halo);
    shadow->setBlurRadius(radius * 2);
    shadow->setOffset(0, 0);
    widget->setGraphicsEffect(shadow);
}

QPainterPath capsulePath(const QRectF& r)
{
    QPainterPath p;
    const double radius = r.height() / 2;
    p.addRoundedRect(r, radius, radius);
    return p;
}

}  // namespace

WorkIconTile::WorkIconTile(const WarmPalette& palette, bool dashed, QImage image, QString symbol, QWidget* parent)
    : QWidget(parent), m_palette(&palette), m_dashed(dashed), m_image(std::move(image)), m_symbol(std::move(symbol))
{
    setFixedSize(side, side);
}

void WorkIconTile::setPalette(const WarmPalette& palette)
{
    m_palette = &palette;
    update();
}

void WorkIconTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath tile;
    tile.addRoundedRect(QRectF(0, 0, side, side), 8.64, 8.64);
    painter.fillPath(tile, m_palette->iconFill);
    const double width = m_dashed ? 1.2 : 1.0;
    QPen border(m_palette->iconStroke, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    border.setMiterLimit(10);
    if (m_dashed) border.setDashPattern({3 / width, 3 / width});
    QPainterPath inner;
    inner.addRoundedRect(QRectF(width / 2, width / 2, side - width, side - width), 8.64 - width / 2, 8.64 - width / 2);
    painter.strokePath(inner, border);
    const QRectF content(inset, inset, side - 2 * inset, side - 2 * inset);
    if (!m_image.isNull()) {
        QSizeF fitted = QSizeF(m_image.size()).scaled(content.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRectF(content.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), m_image);
    } else {
        const QImage symbol = Symbol::image(m_symbol, content.width(), QFont::DemiBold, m_palette->ink, devicePixelRatioF());
        if (!symbol.isNull()) {
            const QSizeF fitted = (QSizeF(symbol.size()) / symbol.devicePixelRatio()).scaled(content.size(), Qt::KeepAspectRatio);
            painter.drawImage(QRectF(content.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), symbol);
        }
    }
}

CapsuleLabel::CapsuleLabel(Size size, QString text, const WarmPalette& palette, QWidget* parent)
    : QWidget(parent), m_size(size), m_text(std::move(text)), m_palette(&palette)
{
    setFont(Theme::systemFont(size == Size::tag ? 10 : 11, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(m_text);
}

void CapsuleLabel::setPalette(const WarmPalette& palette)
{
    m_palette = &palette;
    update();
}

QSize CapsuleLabel::sizeHint() const
{
    const QFontMetricsF metrics(font());
    const double padX = m_size == Size::tag ? 7 : 10, padY = m_size == Size::tag ? 3 : 4;
    return QSize(int(std::ceil(metrics.horizontalAdvance(m_text) + 2 * padX)), int(std::ceil(metrics.height() + 2 * padY)));
}

void CapsuleLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(capsulePath(QRectF(rect())), m_palette->chip);
    painter.setPen(m_palette->ink);
    painter.setFont(font());
    painter.drawText(QRectF(rect()), Qt::AlignCenter, m_text);
}

ComingSoonItem::ComingSoonItem(const WarmPalette& palette, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ComingSoonItem"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new WorkIconTile(palette, true, QImage(), QStringLiteral("sparkles"), this), 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    auto* title = new QLabel(L("更多作品正在路上"), this);
    title->setFont(Theme::systemFont(15, QFont::DemiBold));
    colourLabel(title, withOpacity(palette.ink, 0.85));
    auto* subtitle = new QLabel(L("新作品做好就放在这里"), this);
    subtitle->setFont(Theme::callout());
    colourLabel(subtitle, palette.inkSoft);
    column->addWidget(title);
    column->addWidget(subtitle);
    row->addLayout(column, 1);
}

FeedbackButton::FeedbackButton(const WarmPalette& palette, QWidget* parent)
    : QAbstractButton(parent), m_palette(&palette), m_hover(new HoverReader(this))
{
    setObjectName(QStringLiteral("FeedbackButton"));
    setText(L("进官网反馈"));
    setToolTip(L("在浏览器中打开反馈页"));
    setFont(Theme::systemFont(13, QFont::DemiBold));
    setCursor(Qt::ArrowCursor);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(withOpacity(palette.accent, 0.4));
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 4);
    setGraphicsEffect(shadow);
    connect(m_hover, &HoverReader::amountChanged, this, [this] { update(); });
}

void FeedbackButton::setLive(bool live)
{
    m_live = live;
    setAttribute(Qt::WA_TransparentForMouseEvents, !live);
    update();
}

double FeedbackButton::hoverAmount() const { return m_live ? m_hover->amount() : 0.0; }

QSize FeedbackButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    return QSize(int(std::ceil(16 + 11 + 6 + metrics.horizontalAdvance(text()) + 16)), int(std::ceil(metrics.height() + 16)));
}

bool FeedbackButton::hitButton(const QPoint& pos) const { return m_live && capsulePath(QRectF(rect())).contains(pos); }

void FeedbackButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    const QPainterPath capsule = capsulePath(r);
    // The standard gradient of a colour: a little lighter at the top, a little darker at the bottom.
    QLinearGradient fill(r.topLeft(), r.bottomLeft());
    fill.setColorAt(0, m_palette->accent.lighter(112));
    fill.setColorAt(1, m_palette->accent.darker(106));
    painter.fillPath(capsule, fill);
    if (m_live) painter.fillPath(capsule, hoverTintColor(m_hover->amount(), isDown(), Theme::ColorScheme::light));
    const QImage plane = Symbol::image(QStringLiteral("paperplane.fill"), 11, QFont::DemiBold, Qt::white, devicePixelRatioF());
    const QFontMetricsF metrics(font());
    const double textWidth = metrics.horizontalAdvance(text());
    const double total = 11 + 6 + textWidth;
    double x = (r.width() - total) / 2;
    if (!plane.isNull()) painter.drawImage(QRectF(x, (r.height() - 11) / 2, 11, 11), plane);
    x += 17;
    painter.setPen(Qt::white);
    painter.setFont(font());
    painter.drawText(QRectF(x, 0, textWidth + 1, r.height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

namespace {

// The envelope badge, tilted by −9°.
class TiltedBadge : public QWidget {
public:
    TiltedBadge(const WarmPalette& palette, QWidget* parent)
        : QWidget(parent), m_badge(new IconBadge(QStringLiteral("envelope.fill"), palette.accent, 32))
    {
        setFixedSize(40, 40);
        auto* shadow = new QGraphicsDropShadowEffect(this);
        shadow->setColor(withOpacity(palette.accent, 0.45));
        shadow->setBlurRadius(16);
        shadow->setOffset(0, 4);
        setGraphicsEffect(shadow);
        m_badge->resize(32, 32);
    }
    ~TiltedBadge() override { delete m_badge; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const qreal dpr = devicePixelRatioF();
        QPixmap picture(QSize(32, 32) * dpr);
        picture.setDevicePixelRatio(dpr);
        picture.fill(Qt::transparent);
        m_badge->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(width() / 2.0, height() / 2.0);
        painter.rotate(-9);
        painter.drawPixmap(QPointF(-16, -16), picture);
    }

private:
    IconBadge* m_badge;
};

}  // namespace

FeedbackNote::FeedbackNote(const WarmPalette& palette, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FeedbackNote"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(10);
    heading->addStretch(1);
    heading->addWidget(new TiltedBadge(palette, this));
    auto* title = new QLabel(L("您的建议非常重要"), this);
    QFont serif = Theme::systemFont(19, QFont::Bold);
    serif.setFamilies({QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Serif"), QStringLiteral("serif")});
    title->setFont(serif);
    colourLabel(title, palette.ink);
    haloShadow(title, palette.halo, 5);
    heading->addWidget(title);
    heading->addStretch(1);
    column->addLayout(heading);
    auto* message = new QLabel(L("有任何建议，或想对开发者说的话，欢迎到官网告诉我"), this);
    message->setObjectName(QStringLiteral("FeedbackMessage"));
    message->setFont(Theme::callout());
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignHCenter);
    colourLabel(message, withOpacity(palette.ink, 0.85));
    haloShadow(message, palette.halo, 4);
    column->addWidget(message);
    column->addSpacing(6);
    m_button = new FeedbackButton(palette, this);
    column->addWidget(m_button, 0, Qt::AlignHCenter);
    connect(m_button, &QAbstractButton::clicked, this, [] {
        if (const auto url = Corvel::feedbackURL()) Workspace::current().open(*url);
    });
    refresh();
}

void FeedbackNote::refresh() { m_button->setLive(Corvel::feedbackURL().has_value()); }
