#include "App/PermissionGuideView.h"

#include "App/PermissionGuideModel.h"
#include "Shared/AppBundle.h"
#include "Shared/Localization.h"
#include "Shared/UI/ButtonStyles.h"
#include "Shared/UI/Symbol.h"
#include "Shared/UI/Theme.h"
#include "Shared/UI/VisualEffect.h"

#include <QApplication>
#include <QDrag>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWindow>

#include <algorithm>
#include <optional>

namespace {

constexpr int kIconSide = 52;
constexpr double kSymbolPointSize = 40;
constexpr double kCornerRadius = 16;
// The text column runs from 16 + 52 + 14 to the card's 16-point margin; the headline's row stops
// at the close button (8 + 18 from the right).
constexpr int kMaxTextWidth = 400 - 82 - 16;
constexpr int kMaxHeadlineWidth = 400 - 82 - 26;

// The third level of label colour: the text colour at under a third of its strength.
QColor tertiaryLabel(const QPalette& palette)
{
    QColor c = Theme::primaryLabel(palette);
    c.setAlphaF(0.3f);
    return c;
}

QLabel* plainLabel(const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

}  // namespace

// The popover material clipped to the card's rounded rectangle, with its faint inner border.
class PermissionGuideView::Card : public VisualEffect {
public:
    explicit Card(QWidget* parent) : VisualEffect(Material::popover, parent) { }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
        p.fillPath(shape, fill(material(), palette(), compositing()));
        QColor border = Theme::primaryLabel(palette());
        border.setAlphaF(0.1f);
        p.setPen(QPen(border, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius - 0.5, kCornerRadius - 0.5);
    }

    // Dragging the background moves the panel: through the window manager where it can (it alone
    // may move windows under Wayland), else by following the pointer.
    void mousePressEvent(QMouseEvent* event) override
    {
        m_dragFrom.reset();
        if (event->button() != Qt::LeftButton) return;
        event->accept();
        if (QWindow* handle = window()->windowHandle(); handle && handle->startSystemMove()) return;
        m_dragFrom = event->globalPosition().toPoint() - window()->pos();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (m_dragFrom && (event->buttons() & Qt::LeftButton)) window()->move(event->globalPosition().toPoint() - *m_dragFrom);
    }
    void mouseReleaseEvent(QMouseEvent*) override { m_dragFrom.reset(); }

private:
    std::optional<QPoint> m_dragFrom;  // the pointer's offset from the window while dragging
};

// The step count on a faint capsule.
class PermissionGuideView::Badge : public QWidget {
public:
    explicit Badge(QWidget* parent) : QWidget(parent)
    {
        setFont(Theme::monospacedDigits(Theme::systemFont(11, QFont::DemiBold)));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    void setText(const QString& text)
    {
        m_text = text;
        updateGeometry();
        update();
    }
    const QString& text() const { return m_text; }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(m_text) + 12, metrics.height() + 2};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = Theme::primaryLabel(palette());
        fill.setAlphaF(0.08f);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        const QRectF r(rect());
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        p.setPen(Theme::secondaryLabel(palette()));
        p.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
};

// The program's icon, or a status symbol that scales and fades in about the centre.
class PermissionGuideView::Icon : public QWidget {
public:
    enum class Content { appIcon, restartArrow, tick };

    Icon(PermissionGuideView* view, QWidget* parent) : QWidget(parent), m_view(view)
    {
        setFixedSize(kIconSide, kIconSide);
        const QIcon icon = QApplication::windowIcon();
        if (!icon.isNull()) m_appIcon = icon.pixmap(QSize(kIconSide, kIconSide), devicePixelRatioF());
        m_animation = new QVariantAnimation(this);
        m_animation->setStartValue(0.0);
        m_animation->setEndValue(1.0);
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_progress = value.toDouble();
            update();
        });
    }

    Content content() const { return m_content; }
    static QString symbolName(Content content)
    {
        return content == Content::tick           ? QStringLiteral("checkmark.circle.fill")
               : content == Content::restartArrow ? QStringLiteral("arrow.clockwise.circle.fill")
                                                  : QString();
    }
    void setContent(Content content)
    {
        if (content == m_content) return;
        m_previous = m_content;
        m_content = content;
        setCursor(content == Content::appIcon ? Qt::OpenHandCursor : Qt::ArrowCursor);
        // The tick springs in; the other changes ease.
        if (content == Content::tick) {
            m_animation->setDuration(350);
            m_animation->setEasingCurve(QEasingCurve::OutBack);
        } else {
            m_animation->setDuration(200);
            m_animation->setEasingCurve(QEasingCurve::InOutQuad);
        }
        m_progress = 0;
        m_animation->stop();
        m_animation->start();
        update();
    }
    void finish()
    {
        m_animation->stop();
        m_progress = 1;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        if (m_progress < 1) draw(p, m_previous, 1 - m_progress);
        draw(p, m_content, m_progress);
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        m_pressedAt = event->button() == Qt::LeftButton ? event->position().toPoint() : QPoint(-1, -1);
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (m_content != Content::appIcon || m_pressedAt.x() < 0 || !(event->buttons() & Qt::LeftButton)) return;
        if ((event->position().toPoint() - m_pressedAt).manhattanLength() < QApplication::startDragDistance()) return;
        m_pressedAt = QPoint(-1, -1);
        if (m_view->startDrag) m_view->startDrag(PermissionGuideView::dragData(m_view->bundlePath));
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        m_pressedAt = QPoint(-1, -1);
        event->accept();
    }

private:
    // Draws `content` at `amount` (0 gone … 1 fully shown; a spring may overshoot 1).
    void draw(QPainter& p, Content content, double amount)
    {
        if (amount <= 0) return;
        const double opacity = std::clamp(amount, 0.0, 1.0);
        if (content == Content::appIcon) {
            if (m_appIcon.isNull()) return;
            p.setOpacity(opacity);
            p.drawPixmap(rect(), m_appIcon);
            return;
        }
        const bool tick = content == Content::tick;
        const QColor color = Theme::tint(tick ? Theme::Tint::green : Theme::Tint::accent, palette());
        const QPixmap symbol = Symbol::pixmap(symbolName(content), kSymbolPointSize, QFont::Normal, color, devicePixelRatioF());
        if (symbol.isNull()) return;
        const double scale = std::max(amount, 0.01);
        const QSizeF size = QSizeF(symbol.size()) / symbol.devicePixelRatio() * scale;
        const QPointF centre = QRectF(rect()).center();
        p.setOpacity(opacity);
        p.drawPixmap(QRectF(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height()), symbol,
                     QRectF(symbol.rect()));
    }

    PermissionGuideView* m_view;
    QPixmap m_appIcon;
    Content m_content = Content::appIcon;
    Content m_previous = Content::appIcon;
    double m_progress = 1;
    QVariantAnimation* m_animation = nullptr;
    QPoint m_pressedAt{-1, -1};
};

PermissionGuideView::PermissionGuideView(PermissionGuideModel& model, std::function<void()> close, QWidget* parent)
    : QWidget(parent), bundlePath(AppBundle::main().path()), m_closeAction(std::move(close))
{
    startDrag = [this](std::unique_ptr<QMimeData> data) {
        auto* drag = new QDrag(m_icon);
        drag->setMimeData(data.release());
        const QIcon icon = QApplication::windowIcon();
        if (!icon.isNull()) drag->setPixmap(icon.pixmap(QSize(kIconSide, kIconSide), devicePixelRatioF()));
        drag->exec(Qt::CopyAction | Qt::LinkAction, Qt::CopyAction);
    };

    auto* card = new Card(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);

    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(14);
    m_icon = new Icon(this, card);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);

    // The text column, centred; its lines wrap rather than leave the card, and the headline's row
    // (level with the close button) stops short of it.
    auto* texts = new QWidget(card);
    // Wrapped lines measure their height for the width they get: give them all there is.
    texts->setFixedWidth(kMaxTextWidth);
    auto* column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    auto* headlineBox = new QWidget(texts);
    headlineBox->setMaximumWidth(kMaxHeadlineWidth);
    auto* headlineRow = new QHBoxLayout(headlineBox);
    headlineRow->setContentsMargins(0, 0, 0, 0);
    headlineRow->setSpacing(6);
    m_headline = plainLabel(Theme::systemFont(14, QFont::DemiBold), Theme::primaryLabel(palette()), headlineBox);
    m_badge = new Badge(headlineBox);
    headlineRow->addWidget(m_headline, 0, Qt::AlignVCenter);
    headlineRow->addWidget(m_badge, 0, Qt::AlignVCenter);
    headlineRow->addStretch();
    column->addWidget(headlineBox);
    m_detail = plainLabel(Theme::callout(), Theme::secondaryLabel(palette()), texts);
    m_detail->setWordWrap(true);
    column->addWidget(m_detail);
    m_hint = plainLabel(Theme::caption(), tertiaryLabel(palette()), texts);
    m_hint->setWordWrap(true);
    column->addWidget(m_hint);
    row->addWidget(texts, 0, Qt::AlignVCenter);
    row->addStretch();

    m_close = new StyledButton(ChipButtonStyle{ButtonShape::circleShape(), false}, QString(), card);
    m_close->setIcon(Symbol::icon(QStringLiteral("xmark"), 9, QFont::Bold));
    m_close->setIconSize(QSize(9, 9));
    m_close->setFixedSize(18, 18);
    m_close->setToolTip(L("关闭引导"));
    m_close->setFocusPolicy(Qt::NoFocus);
    connect(m_close, &QAbstractButton::clicked, this, [this] {
        if (m_closeAction) m_closeAction();
    });

    // A subscriber is told the new value before the model stores it: keep what is shown here.
    m_kind = model.kind.subscribe([this](PermissionKind v) {
        m_shown.kind = v;
        render();
    });
    m_step = model.step.subscribe([this](int v) {
        m_shown.step = v;
        render();
    });
    m_total = model.total.subscribe([this](int v) {
        m_shown.total = v;
        render();
    });
    m_granted = model.granted.subscribe([this](bool v) {
        m_shown.granted = v;
        render();
    });
    m_relaunching = model.relaunching.subscribe([this](bool v) {
        m_shown.relaunching = v;
        render();
    });
    m_icon->finish();
}

PermissionGuideView::~PermissionGuideView() = default;

void PermissionGuideView::detach()
{
    m_kind.cancel();
    m_step.cancel();
    m_total.cancel();
    m_granted.cancel();
    m_relaunching.cancel();
    m_closeAction = nullptr;
}

PermissionGuideView::DisplayState PermissionGuideView::displayState() const
{
    if (m_shown.relaunching) return DisplayState::restarting;
    if (m_shown.granted) return DisplayState::granted;
    return DisplayState::waiting;
}

QString PermissionGuideView::headline() const
{
    switch (displayState()) {
    case DisplayState::restarting: return L("重启 Tovrane 后生效");
    case DisplayState::granted: return L("“%@”已开启", PermissionKinds::paneTitle(m_shown.kind));
    case DisplayState::waiting: return L("开启“%@”", PermissionKinds::paneTitle(m_shown.kind));
    }
    return {};
}

QString PermissionGuideView::detail() const
{
    switch (displayState()) {
    case DisplayState::restarting: return L("macOS 要重启 Tovrane 才会应用新权限，马上就好…");
    case DisplayState::granted: return m_shown.step < m_shown.total ? L("马上进入下一步…") : L("全部完成，Tovrane 可以工作了");
    case DisplayState::waiting: return PermissionKinds::instruction(m_shown.kind);
    }
    return {};
}

QString PermissionGuideView::hint() const
{
    if (displayState() != DisplayState::waiting || m_shown.kind == PermissionKind::pasteboard) return {};
    return L("列表里没有 Tovrane？把左边的图标拖进列表");
}

QString PermissionGuideView::badge() const
{
    if (m_shown.total < 2 || displayState() == DisplayState::restarting) return {};
    return QStringLiteral("%1/%2").arg(m_shown.step).arg(m_shown.total);
}

QWidget* PermissionGuideView::iconView() const { return m_icon; }

QString PermissionGuideView::iconSymbol() const { return Icon::symbolName(m_icon->content()); }

void PermissionGuideView::finishTransition() { m_icon->finish(); }

std::unique_ptr<QMimeData> PermissionGuideView::dragData(const QString& bundlePath)
{
    auto data = std::make_unique<QMimeData>();
    if (!bundlePath.isEmpty()) data->setUrls({QUrl::fromLocalFile(bundlePath)});
    return data;
}

void PermissionGuideView::render()
{
    const DisplayState state = displayState();
    m_icon->setContent(state == DisplayState::restarting ? Icon::Content::restartArrow
                       : state == DisplayState::granted  ? Icon::Content::tick
                                                         : Icon::Content::appIcon);
    m_icon->setToolTip(state == DisplayState::waiting && m_shown.kind != PermissionKind::pasteboard ? L("拖进“系统设置”的列表")
                                                                                                    : QString());
    m_headline->setText(headline());
    const QString count = badge();
    m_badge->setText(count);
    m_badge->setVisible(!count.isEmpty());
    m_detail->setText(detail());
    const QString hintLine = hint();
    m_hint->setText(hintLine);
    m_hint->setVisible(!hintLine.isEmpty());
}

void PermissionGuideView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_close->move(width() - 8 - m_close->width(), 8);
    m_close->raise();
}
