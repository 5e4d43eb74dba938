#include "Capture/CaptureSizePopoverView.h"

#include "Shared/Localization.h"
#include "Shared/UI/Symbol.h"
#include "Shared/UI/Theme.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {

constexpr int sizeFieldMaximum = 99999;

QFont sizeFieldFont() { return Theme::monospacedDigits(Theme::systemFont(12, QFont::Medium)); }

QString sizeButtonStyle(const QColor& background)
{
    return QStringLiteral("QToolButton { border: none; border-radius: 6px; background: rgba(%1,%2,%3,%4); }"
                          "QToolButton:pressed { background: rgba(128,128,128,60); }")
        .arg(background.red())
        .arg(background.green())
        .arg(background.blue())
        .arg(background.alpha());
}

QToolButton* makeSizeButton(QWidget* parent, const QString& text)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setIconSize(QSize(12, 12));
    button->setStyleSheet(sizeButtonStyle(Qt::transparent));
    button->setToolTip(text);
    button->setAccessibleName(text);
    return button;
}

// The field's text as typed, keeping only digits: full-width digits (a Chinese input method) turn
// into ASCII ones, every other character (other number forms included, which never parse) goes.
QString sizeFieldDigits(const QString& text)
{
    QString digits;
    digits.reserve(text.size());
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
        else if (c.unicode() >= 0xFF10 && c.unicode() <= 0xFF19)
            digits.append(QChar(u'0' + (c.unicode() - 0xFF10)));
    }
    return digits;
}

int sizeClamped(double v) { return int(std::clamp<double>(v, 1, sizeFieldMaximum)); }

}  // namespace

CaptureSizePopoverView::CaptureSizePopoverView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    const auto makeField = [this](const QString& placeholder) {
        auto* field = new QLineEdit(this);
        field->setFont(sizeFieldFont());
        field->setAlignment(Qt::AlignCenter);
        field->setPlaceholderText(placeholder);
        field->installEventFilter(this);
        connect(field, &QLineEdit::textEdited, this, [this, field] { controlTextDidChange(field); });
        return field;
    };
    widthField = makeField(QStringLiteral("W"));
    timesLabel = new QLabel(QStringLiteral("×"), this);
    timesLabel->setTextFormat(Qt::PlainText);
    timesLabel->setFont(Theme::systemFont(12, QFont::Medium));
    timesLabel->setAlignment(Qt::AlignCenter);
    heightField = makeField(QStringLiteral("H"));
    lockButton = makeSizeButton(this, L("锁定宽高比"));
    addButton = makeSizeButton(this, L("保存为预设尺寸"));
    addButton->setIcon(Symbol::icon(QStringLiteral("plus"), 12, QFont::Medium));
    closeButton = makeSizeButton(this, L("关闭（Esc）"));
    closeButton->setIcon(Symbol::icon(QStringLiteral("xmark"), 12, QFont::Medium));
    connect(lockButton, &QToolButton::clicked, this, [this] { toggleLock(); });
    connect(addButton, &QToolButton::clicked, this, [this] { saveCurrentPreset(); });
    connect(closeButton, &QToolButton::clicked, this, [this] { closeTapped(); });
    presetsContainer = new QWidget(this);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, 71));
    shadow->setBlurRadius(20);  // Qt's blur radius is about twice the platform's
    shadow->setOffset(0, 3);
    setGraphicsEffect(shadow);
    changeEvent(nullptr);
    refreshLockAppearance();
    layoutContent();
    updateAddButtonState();
    hide();
}

std::optional<int> CaptureSizePopoverView::parsedInt(const QLineEdit* field)
{
    const QString text = field->text().trimmed();
    if (text.isEmpty() || text.size() > 9) return std::nullopt;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    const int value = text.toInt();
    if (value < 1 || value > sizeFieldMaximum) return std::nullopt;
    return value;
}

void CaptureSizePopoverView::update(int pixelWidth, int pixelHeight, std::optional<double> lockedRatio,
                                    const std::vector<CaptureSizePreset>& presets)
{
    m_presets = presets;
    m_ratioLocked = lockedRatio.has_value();
    if (lockedRatio && *lockedRatio > 0)
        m_lockedRatio = *lockedRatio;
    else if (pixelWidth > 0 && pixelHeight > 0)
        m_lockedRatio = double(pixelWidth) / double(pixelHeight);
    m_suppressFieldChange = true;
    widthField->setText(pixelWidth >= 1 ? QString::number(pixelWidth) : QString());
    heightField->setText(pixelHeight >= 1 ? QString::number(pixelHeight) : QString());
    m_suppressFieldChange = false;
    refreshLockAppearance();
    rebuildPresetRows();
    layoutContent();
    updateAddButtonState();
}

void CaptureSizePopoverView::controlTextDidChange(QLineEdit* field)
{
    if (m_suppressFieldChange) return;
    // 1. Digits only.
    const QString digits = sizeFieldDigits(field->text());
    if (digits != field->text()) {
        const int cursor = field->cursorPosition();
        field->setText(digits);
        field->setCursorPosition(std::min<int>(cursor, digits.size()));
    }
    // 2–3. The lead field, and the partner of a locked ratio.
    m_leadWidth = field == widthField;
    if (m_ratioLocked && m_lockedRatio > 0) {
        m_suppressFieldChange = true;
        if (const auto value = parsedInt(field)) {
            if (field == widthField)
                heightField->setText(QString::number(sizeClamped(std::round(*value / m_lockedRatio))));
            else
                widthField->setText(QString::number(sizeClamped(std::round(*value * m_lockedRatio))));
        }
        m_suppressFieldChange = false;
    }
    // 4.
    updateAddButtonState();
}

void CaptureSizePopoverView::commitFields(bool closeAfter)
{
    const auto w = parsedInt(widthField), h = parsedInt(heightField);
    if (w && h && onApplyPixelSize) onApplyPixelSize(*w, *h);
    if (closeAfter && onClose) onClose();
}

void CaptureSizePopoverView::step(QLineEdit* field, int delta)
{
    const int value = std::clamp(parsedInt(field).value_or(0) + delta, 1, sizeFieldMaximum);
    field->setText(QString::number(value));
    controlTextDidChange(field);
    commitFields(false);
}

bool CaptureSizePopoverView::eventFilter(QObject* watched, QEvent* event)
{
    auto* field = qobject_cast<QLineEdit*>(watched);
    if (event->type() != QEvent::KeyPress || (field != widthField && field != heightField))
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool shift = key->modifiers() & Qt::ShiftModifier;
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: commitFields(true); return true;
    case Qt::Key_Escape:
        if (onClose) onClose();
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
        QLineEdit* other = field == widthField ? heightField : widthField;
        other->setFocus(Qt::TabFocusReason);
        other->selectAll();
        return true;
    }
    case Qt::Key_Up: step(field, shift ? 10 : 1); return true;
    case Qt::Key_Down: step(field, shift ? -10 : -1); return true;
    default: return QWidget::eventFilter(watched, event);
    }
}

void CaptureSizePopoverView::toggleLock()
{
    m_ratioLocked = !m_ratioLocked;
    if (!m_ratioLocked) {
        if (onToggleRatioLock) onToggleRatioLock(std::nullopt);
    } else {
        const auto w = parsedInt(widthField), h = parsedInt(heightField);
        if (w && h) m_lockedRatio = double(*w) / double(*h);
        if (onToggleRatioLock) onToggleRatioLock(m_lockedRatio);
    }
    refreshLockAppearance();
}

void CaptureSizePopoverView::saveCurrentPreset()
{
    const auto w = parsedInt(widthField), h = parsedInt(heightField);
    if (w && h && onAddPreset) onAddPreset(CaptureSizePreset{*w, *h, false});
}

void CaptureSizePopoverView::updateAddButtonState()
{
    const auto w = parsedInt(widthField), h = parsedInt(heightField);
    const bool taken = w && h && std::any_of(m_presets.begin(), m_presets.end(), [&](const CaptureSizePreset& p) {
                           return !p.isRatio && p.width == *w && p.height == *h;
                       });
    addButton->setEnabled(w && h && m_presets.size() <= 11 && !taken);
}

void CaptureSizePopoverView::rebuildPresetRows()
{
    for (QWidget* row : presetRows) {
        row->hide();
        row->deleteLater();
    }
    presetRows.clear();
    const QColor secondary = Theme::secondaryLabel(palette());
    for (int i = 0; i < int(m_presets.size()); ++i) {
        const CaptureSizePreset& preset = m_presets[i];
        auto* row = new QWidget(presetsContainer);
        row->setGeometry(0, 26 * i, 228, 26);
        auto* pick = new QPushButton(row);
        pick->setFlat(true);
        pick->setFocusPolicy(Qt::NoFocus);
        pick->setFont(Theme::monospacedDigits(Theme::systemFont(12)));
        pick->setText(QStringLiteral("  ") + preset.displayTitle() + QStringLiteral("   ")
                      + (preset.isRatio ? L("比例") : QStringLiteral("px")));
        pick->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; border-radius: 6px; padding: 0; }"
                                           "QPushButton:hover { background: rgba(128,128,128,40); }"));
        pick->setGeometry(0, 0, 204, 26);
        pick->setProperty("tag", i);
        connect(pick, &QPushButton::clicked, this, [this, pick] { pickPreset(pick->property("tag").toInt()); });
        auto* remove = new QToolButton(row);
        remove->setAutoRaise(true);
        remove->setFocusPolicy(Qt::NoFocus);
        remove->setIcon(Symbol::icon(QStringLiteral("xmark"), 10, QFont::Medium, secondary));
        remove->setIconSize(QSize(10, 10));
        remove->setStyleSheet(sizeButtonStyle(Qt::transparent));
        remove->setAccessibleName(L("删除预设"));
        remove->setToolTip(L("删除预设"));
        remove->setGeometry(204, 2, 22, 22);
        remove->setProperty("tag", i);
        connect(remove, &QToolButton::clicked, this, [this, remove] { removePreset(remove->property("tag").toInt()); });
        row->show();
        presetRows.push_back(row);
    }
    presetsContainer->setGeometry(8, 42, 228, 26 * int(m_presets.size()));
}

void CaptureSizePopoverView::pickPreset(int tag)
{
    if (tag < 0 || tag >= int(m_presets.size())) return;
    if (onSelectPreset) onSelectPreset(m_presets[tag]);
}

void CaptureSizePopoverView::removePreset(int tag)
{
    if (tag < 0 || tag >= int(m_presets.size())) return;
    if (onRemovePreset) onRemovePreset(m_presets[tag]);
}

void CaptureSizePopoverView::closeTapped()
{
    if (onClose) onClose();
}

void CaptureSizePopoverView::refreshLockAppearance()
{
    if (m_ratioLocked) {
        const QColor accent = Theme::tint(Theme::Tint::accent, palette());
        QColor wash = accent;
        wash.setAlphaF(0.16);
        lockButton->setIcon(Symbol::icon(QStringLiteral("lock.fill"), 12, QFont::Medium, accent));
        lockButton->setStyleSheet(sizeButtonStyle(wash));
    } else {
        lockButton->setIcon(Symbol::icon(QStringLiteral("lock.open"), 12, QFont::Medium, Theme::primaryLabel(palette())));
        lockButton->setStyleSheet(sizeButtonStyle(Qt::transparent));
    }
    lockButton->setAccessibleDescription(L("锁定宽高比"));
}

void CaptureSizePopoverView::layoutContent()
{
    widthField->setGeometry(8, 8, 58, 24);
    timesLabel->setGeometry(widthField->geometry().right() + 1 + 2, 11, 14, 18);
    heightField->setGeometry(timesLabel->geometry().right() + 1 + 2, 8, 58, 24);
    lockButton->setGeometry(heightField->geometry().right() + 1 + 6, 8, 24, 24);
    addButton->setGeometry(lockButton->geometry().right() + 1 + 4, 8, 24, 24);
    closeButton->setGeometry(addButton->geometry().right() + 1 + 4, 8, 24, 24);
    const int width = closeButton->geometry().right() + 1 + 8;
    const int height = m_presets.empty() ? 40 : presetsContainer->geometry().bottom() + 1 + 8;
    resize(width, height);
}

void CaptureSizePopoverView::changeEvent(QEvent* event)
{
    if (event) QWidget::changeEvent(event);
    if (event && event->type() != QEvent::PaletteChange) return;
    QPalette pal = timesLabel->palette();
    pal.setColor(QPalette::WindowText, Theme::secondaryLabel(palette()));
    timesLabel->setPalette(pal);
    if (event) {
        refreshLockAppearance();
        rebuildPresetRows();
    }
}

void CaptureSizePopoverView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor background = palette().color(QPalette::Window);
    background.setAlphaF(0.96);
    QColor separator = Theme::primaryLabel(palette());
    separator.setAlphaF(0.12);
    p.setPen(QPen(separator, 1));
    p.setBrush(background);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

// Presses, drags and releases on the card's own background go no further.
void CaptureSizePopoverView::mousePressEvent(QMouseEvent* event) { event->accept(); }
void CaptureSizePopoverView::mouseMoveEvent(QMouseEvent* event) { event->accept(); }
void CaptureSizePopoverView::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
