#include "Capture/CaptureActionButton.h"

#include "Shared/UI/ButtonStyles.h"
#include "Shared/UI/HoverReader.h"
#include "Shared/UI/Symbol.h"
#include "Shared/UI/Theme.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QSizePolicy>

#include <algorithm>

namespace {

constexpr int actionPaddingX = 10;
constexpr int actionPaddingY = 4;
constexpr int actionMinimumHeight = 30;
constexpr int actionSymbolSpacing = 5;
constexpr double actionSymbolSize = 13;
const ButtonShape actionShape = ButtonShape::rounded(7);

}  // namespace

CaptureActionButton::CaptureActionButton(const QString& title, std::optional<QString> symbol, bool primary,
                                         std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), m_symbol(std::move(symbol)), m_primary(primary), m_action(std::move(action)),
      m_hover(new HoverReader(this))
{
    setText(title);
    setAccessibleName(title);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_hover, &HoverReader::amountChanged, this, [this] { update(); });
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action) m_action();
    });
}

void CaptureActionButton::setTitle(const QString& title)
{
    if (title == text()) return;
    setText(title);
    setAccessibleName(title);
    updateGeometry();
    adjustSize();
    update();
}

QFont CaptureActionButton::labelFont() const
{
    QFont font = Theme::callout();
    font.setWeight(m_primary ? QFont::DemiBold : QFont::Medium);
    return font;
}

QSize CaptureActionButton::sizeHint() const
{
    const QFontMetrics fm(labelFont());
    int width = fm.horizontalAdvance(text());
    int height = fm.height();
    if (m_symbol) {
        width += int(actionSymbolSize) + actionSymbolSpacing;
        height = std::max(height, int(actionSymbolSize));
    }
    return {width + 2 * actionPaddingX, std::max(actionMinimumHeight, height + 2 * actionPaddingY)};
}

bool CaptureActionButton::hitButton(const QPoint& pos) const { return actionShape.path(QRectF(rect())).contains(pos); }

void CaptureActionButton::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) update();
}

void CaptureActionButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(drawnOpacity());
    const QPainterPath shape = actionShape.path(QRectF(rect()));
    // Disabled, the button keeps its colours and is faded as a whole.
    QPalette colors = palette();
    colors.setCurrentColorGroup(QPalette::Active);
    const double hover = m_hover->amount();
    QColor labelColor;
    std::optional<QColor> overlay;
    if (m_primary) {
        p.fillPath(shape, Theme::tint(Theme::Tint::accent, colors));
        labelColor = Qt::white;
        const QColor tint = hoverTintColor(hover, isDown(), Theme::colorScheme(colors));
        if (tint.alpha() > 0) overlay = tint;
    } else {
        const ButtonLook look = buttonLook(ChipButtonStyle{actionShape, false}, hover, isDown(), colors);
        if (look.fill) p.fillPath(shape, *look.fill);
        labelColor = look.labelColor.value_or(Theme::primaryLabel(colors));
    }
    // The label: symbol and title as one row in the middle.
    const QFont font = labelFont();
    const QFontMetrics fm(font);
    const int textWidth = fm.horizontalAdvance(text());
    const int contentWidth = textWidth + (m_symbol ? int(actionSymbolSize) + actionSymbolSpacing : 0);
    int x = (width() - contentWidth) / 2;
    if (m_symbol) {
        const QImage symbolImage = Symbol::image(*m_symbol, actionSymbolSize, font.weight(), labelColor, devicePixelRatioF());
        if (!symbolImage.isNull()) {
            const QRectF at(x, (height() - actionSymbolSize) / 2.0, actionSymbolSize, actionSymbolSize);
            p.drawImage(at, symbolImage);
        }
        x += int(actionSymbolSize) + actionSymbolSpacing;
    }
    p.setFont(font);
    p.setPen(labelColor);
    p.drawText(QRect(x, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    if (overlay) p.fillPath(shape, *overlay);
}
