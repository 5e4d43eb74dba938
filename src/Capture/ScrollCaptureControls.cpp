#include "Capture/ScrollCaptureControls.h"

#include "Capture/CaptureActionButton.h"
#include "Capture/ScrollCaptureStatus.h"
#include "Shared/Localization.h"
#include "Shared/UI/ActivitySpinner.h"
#include "Shared/UI/Symbol.h"
#include "Shared/UI/Theme.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

#include <algorithm>

namespace {

constexpr int controlsPadding = 12;
constexpr int controlsSpacing = 8;
constexpr int rowSpacing = 12;
constexpr int headingSpacing = 8;
constexpr int actionSpacing = 6;
constexpr int indicatorBox = 20;
constexpr int warningSize = 13;
constexpr int warningSpacing = 6;

}  // namespace

ScrollCaptureControls::ScrollCaptureControls(ScrollCaptureStatus* status, std::function<void()> finish,
                                             std::function<void()> cancel, QWidget* parent)
    : QWidget(parent), m_status(status)
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_spinner = new ActivitySpinner(ActivitySpinner::Size::small, this);
    m_symbol = new QLabel(this);
    m_symbol->setAlignment(Qt::AlignCenter);
    m_symbol->setPixmap(Symbol::pixmap(QStringLiteral("arrow.up.and.down.text.horizontal"), 16, QFont::Normal,
                                       Theme::tint(Theme::Tint::accent, palette()), devicePixelRatioF()));
    m_heading = new QLabel(this);
    m_heading->setTextFormat(Qt::PlainText);
    m_heading->setFont(Theme::monospacedDigits(Theme::font(Theme::TextStyle::headline)));
    m_cancel = new CaptureActionButton(L("取消"), std::nullopt, false, std::move(cancel), this);
    m_finish = new CaptureActionButton(L("完成"), QStringLiteral("checkmark"), true, std::move(finish), this);
    m_warning = new QLabel(this);
    m_warning->setPixmap(Symbol::pixmap(QStringLiteral("exclamationmark.triangle.fill"), warningSize, QFont::Normal,
                                        Theme::tint(Theme::Tint::orange, palette()), devicePixelRatioF()));
    m_message = new QLabel(this);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setFont(Theme::callout());
    if (status) {
        for (auto signal : {&ScrollCaptureStatus::heightChanged, &ScrollCaptureStatus::messageChanged,
                            &ScrollCaptureStatus::canFinishChanged, &ScrollCaptureStatus::needsBacktrackChanged})
            connect(status, signal, this, &ScrollCaptureControls::refresh);
    }
    refresh();
}

void ScrollCaptureControls::refresh()
{
    if (!m_status) return;
    const bool capturing = m_status->canFinish();
    m_spinner->setVisible(!capturing);
    m_symbol->setVisible(capturing);
    m_heading->setText(L("长截图 · %ld px", m_status->height()));
    m_finish->setEnabled(capturing);
    const bool backtrack = m_status->needsBacktrack();
    m_warning->setVisible(backtrack);
    m_message->setText(m_status->message());
    QPalette pal = m_message->palette();
    pal.setColor(QPalette::WindowText, backtrack ? Theme::primaryLabel(palette()) : Theme::secondaryLabel(palette()));
    m_message->setPalette(pal);
    updateGeometry();
    layoutControls();
    update();
}

int ScrollCaptureControls::headingWidth() const { return indicatorBox + headingSpacing + m_heading->sizeHint().width(); }

int ScrollCaptureControls::actionsWidth() const
{
    return m_cancel->sizeHint().width() + actionSpacing + m_finish->sizeHint().width();
}

bool ScrollCaptureControls::fitsOneRow(int width) const
{
    return headingWidth() + rowSpacing + actionsWidth() <= width - 2 * controlsPadding;
}

int ScrollCaptureControls::messageHeight(int width) const
{
    const int textWidth = std::max(1, width - 2 * controlsPadding
                                          - (m_status && m_status->needsBacktrack() ? warningSize + warningSpacing : 0));
    return m_message->heightForWidth(textWidth);
}

int ScrollCaptureControls::heightForWidth(int width) const
{
    const int heading = std::max(indicatorBox, m_heading->sizeHint().height());
    const int actions = m_finish->sizeHint().height();
    const int top = fitsOneRow(width) ? std::max(heading, actions) : heading + controlsSpacing + actions;
    return 2 * controlsPadding + top + controlsSpacing + messageHeight(width);
}

QSize ScrollCaptureControls::sizeHint() const
{
    const int width = 2 * controlsPadding + headingWidth() + rowSpacing + actionsWidth();
    return {width, heightForWidth(width)};
}

void ScrollCaptureControls::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutControls();
}

void ScrollCaptureControls::layoutControls()
{
    const int W = width();
    const int left = controlsPadding;
    int y = controlsPadding;
    const QSize heading = m_heading->sizeHint();
    const int headingHeight = std::max(indicatorBox, heading.height());
    const QSize cancel = m_cancel->sizeHint();
    const QSize finish = m_finish->sizeHint();
    const auto placeHeading = [&](int top, int rowHeight) {
        const int boxTop = top + (rowHeight - indicatorBox) / 2;
        const QSize spinner = m_spinner->sizeHint();
        m_spinner->setGeometry(left + (indicatorBox - spinner.width()) / 2, boxTop + (indicatorBox - spinner.height()) / 2,
                               spinner.width(), spinner.height());
        m_symbol->setGeometry(left, boxTop, indicatorBox, indicatorBox);
        m_heading->setGeometry(left + indicatorBox + headingSpacing, top + (rowHeight - heading.height()) / 2, heading.width(),
                               heading.height());
    };
    const auto placeActions = [&](int x, int top) {
        m_cancel->setGeometry(x, top, cancel.width(), cancel.height());
        m_finish->setGeometry(x + cancel.width() + actionSpacing, top, finish.width(), finish.height());
    };
    if (fitsOneRow(W)) {
        const int rowHeight = std::max(headingHeight, finish.height());
        placeHeading(y, rowHeight);
        placeActions(W - controlsPadding - actionsWidth(), y + (rowHeight - finish.height()) / 2);
        y += rowHeight;
    } else {
        placeHeading(y, headingHeight);
        y += headingHeight + controlsSpacing;
        placeActions(left, y);
        y += finish.height();
    }
    y += controlsSpacing;
    int textLeft = left;
    if (m_status && m_status->needsBacktrack()) {
        m_warning->setGeometry(left, y + 1, warningSize, warningSize);
        textLeft += warningSize + warningSpacing;
    }
    m_message->setGeometry(textLeft, y, std::max(1, W - controlsPadding - textLeft), messageHeight(W));
}

void ScrollCaptureControls::paintEvent(QPaintEvent*)
{
    // A translucent card in a 13-point rounded rectangle with a faint outline.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPalette colors = palette();
    colors.setCurrentColorGroup(QPalette::Active);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 13, 13);
    QColor fill = colors.color(QPalette::Window);
    fill.setAlphaF(0.94);
    p.fillPath(card, fill);
    QColor outline = Theme::primaryLabel(colors);
    outline.setAlphaF(0.16);
    p.setPen(QPen(outline, 1));
    p.drawPath(card);
}
