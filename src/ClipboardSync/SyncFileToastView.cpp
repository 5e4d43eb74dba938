#include "ClipboardSync/SyncFileToastView.h"

#include "ClipboardSync/ToastPanel.h"
#include "Shared/ByteCountFormat.h"
#include "Shared/Localization.h"
#include "Shared/UI/Symbol.h"
#include "Shared/UI/Theme.h"
#include "Shared/UI/VisualEffectBackground.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QRegion>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A plain-text label of one line that elides its text to its width; the whole text stays in its
// "fullText" property and its accessible name.
class ToastLineLabel final : public QLabel {
public:
    ToastLineLabel(Qt::TextElideMode mode, QWidget* parent) : QLabel(parent), m_mode(mode)
    {
        setTextFormat(Qt::PlainText);
        setWordWrap(false);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    void setLine(const QString& text)
    {
        m_full = text;
        setProperty("fullText", text);
        setAccessibleName(text);
        elide();
    }
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        elide();
    }

private:
    void elide()
    {
        const QString shown = width() > 0 ? fontMetrics().elidedText(m_full, m_mode, width()) : m_full;
        if (shown != text()) setText(shown);
    }

    Qt::TextElideMode m_mode;
    QString m_full;
};

// The accent-tinted square behind the platform icon.
class ToastPlatformChip final : public QLabel {
public:
    explicit ToastPlatformChip(QWidget* parent) : QLabel(parent)
    {
        setFixedSize(24, 24);
        setAlignment(Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = Theme::tint(Theme::Tint::accent, palette());
        fill.setAlphaF(0.14f);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 6, 6);
        p.end();
        QLabel::paintEvent(event);
    }
};

// The card's border: a 1-point line inside the rounded rectangle, in the text colour at 14 %.
class ToastBorder final : public QWidget {
public:
    explicit ToastBorder(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor line = Theme::primaryLabel(palette());
        line.setAlphaF(0.14f);
        p.setPen(QPen(line, 1));
        p.setBrush(Qt::NoBrush);
        const double radius = ToastPanel::cornerRadius - 0.5;
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
};

QPushButton* toastButton(const QString& text, double fontPixels, const char* name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setFocusPolicy(Qt::NoFocus);  // a click leaves the keyboard where it is
    button->setFont(Theme::systemFont(fontPixels));
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

// One result line: a symbol and a text in the caption font, in one colour.
QWidget* toastResultRow(const QString& symbol, Theme::Tint tint, const char* name, QLabel*& text, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    const QColor color = Theme::tint(tint, parent->palette());
    auto* icon = new QLabel(row);
    const QFont font = Theme::caption();
    const double size = QFontMetricsF(font).height();
    icon->setPixmap(Symbol::pixmap(symbol, size, QFont::Normal, color, parent->devicePixelRatioF()));
    icon->setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
    layout->addWidget(icon);
    auto* label = new ToastLineLabel(Qt::ElideRight, row);
    label->setObjectName(QLatin1String(name));
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    layout->addWidget(label, 1);
    text = label;
    return row;
}

}  // namespace

SyncFileToastView::SyncFileToastView(SyncFileToastController::Model& model, Actions actions, QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions))
{
    setAttribute(Qt::WA_Hover);
    resize(ToastPanel::width, ToastPanel::height);
    m_background = new VisualEffectBackground(this);
    m_border = new ToastBorder(this);

    m_content = new QWidget(this);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(8);
    column->addStretch(1);

    // The header row: platform icon, title and summary, close button.
    auto* header = new QWidget(m_content);
    header->setObjectName(QStringLiteral("header"));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(8);
    m_chip = new ToastPlatformChip(header);
    m_chip->setObjectName(QStringLiteral("platform"));
    headerRow->addWidget(m_chip, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(1);
    auto* title = new ToastLineLabel(Qt::ElideRight, header);
    title->setObjectName(QStringLiteral("title"));
    title->setFont(Theme::systemFont(12, QFont::DemiBold));
    m_title = title;
    auto* summary = new ToastLineLabel(Qt::ElideMiddle, header);
    summary->setObjectName(QStringLiteral("summary"));
    summary->setFont(Theme::systemFont(11));
    QPalette secondary = summary->palette();
    secondary.setColor(QPalette::WindowText, Theme::secondaryLabel(palette()));
    summary->setPalette(secondary);
    m_summary = summary;
    texts->addWidget(m_title);
    texts->addWidget(m_summary);
    headerRow->addLayout(texts, 1);
    headerRow->addSpacing(4);
    auto* dismiss = new QToolButton(header);
    dismiss->setObjectName(QStringLiteral("dismiss"));
    dismiss->setAutoRaise(true);
    dismiss->setFocusPolicy(Qt::NoFocus);
    dismiss->setFixedSize(20, 20);
    dismiss->setIcon(Symbol::icon(QStringLiteral("xmark"), 10, QFont::DemiBold, Theme::secondaryLabel(palette())));
    dismiss->setIconSize(QSize(10, 10));
    dismiss->setToolTip(L("忽略").toHtmlEscaped());
    dismiss->setAccessibleName(L("忽略"));
    connect(dismiss, &QToolButton::clicked, this, [this] {
        if (m_actions.onDismiss) m_actions.onDismiss();
    });
    headerRow->addWidget(dismiss, 0, Qt::AlignVCenter);
    column->addWidget(header);

    // The bottom bar, one page per phase, all of one height so that the header never moves.
    m_bottomBar = new QStackedWidget(m_content);
    m_bottomBar->setObjectName(QStringLiteral("bottomBar"));

    auto* offer = new QWidget(m_bottomBar);
    auto* offerRow = new QHBoxLayout(offer);
    offerRow->setContentsMargins(0, 0, 0, 0);
    offerRow->setSpacing(8);
    QPushButton* copy = toastButton(L("接收并复制"), 11, "copy", offer);
    copy->setDefault(true);  // the prominent look
    QPushButton* save = toastButton(L("存到下载"), 11, "save", offer);
    connect(copy, &QPushButton::clicked, this, [this] {
        if (m_actions.onCopy) m_actions.onCopy();
    });
    connect(save, &QPushButton::clicked, this, [this] {
        if (m_actions.onSave) m_actions.onSave();
    });
    offerRow->addWidget(copy);
    offerRow->addWidget(save);
    offerRow->addStretch(1);
    m_bottomBar->addWidget(offer);

    auto* downloading = new QWidget(m_bottomBar);
    auto* downloadRow = new QHBoxLayout(downloading);
    downloadRow->setContentsMargins(0, 0, 0, 0);
    downloadRow->setSpacing(8);
    m_progress = new QProgressBar(downloading);
    m_progress->setObjectName(QStringLiteral("progress"));
    m_progress->setRange(0, 100);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(6);
    downloadRow->addWidget(m_progress, 1, Qt::AlignVCenter);
    m_percent = new QLabel(downloading);
    m_percent->setObjectName(QStringLiteral("percent"));
    m_percent->setTextFormat(Qt::PlainText);
    m_percent->setFont(Theme::monospacedDigits(Theme::caption()));
    m_percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_percent->setFixedWidth(34);
    QPalette percentPalette = m_percent->palette();
    percentPalette.setColor(QPalette::WindowText, Theme::secondaryLabel(palette()));
    m_percent->setPalette(percentPalette);
    downloadRow->addWidget(m_percent);
    QPushButton* cancel = toastButton(L("取消"), 10, "cancel", downloading);
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (m_actions.onCancel) m_actions.onCancel();
    });
    downloadRow->addWidget(cancel);
    m_bottomBar->addWidget(downloading);

    m_bottomBar->addWidget(
        toastResultRow(QStringLiteral("checkmark.circle.fill"), Theme::Tint::green, "doneText", m_doneText, m_bottomBar));
    m_bottomBar->addWidget(toastResultRow(QStringLiteral("exclamationmark.triangle.fill"), Theme::Tint::orange, "failedText",
                                          m_failedText, m_bottomBar));
    int barHeight = 0;
    for (int i = 0; i < m_bottomBar->count(); ++i) barHeight = std::max(barHeight, m_bottomBar->widget(i)->sizeHint().height());
    m_bottomBar->setFixedHeight(barHeight);
    column->addWidget(m_bottomBar);
    column->addStretch(1);

    m_subscriptions.push_back(model.info.subscribe([this](const std::optional<RemoteFileInfo>& info) { showInfo(info); }));
    m_subscriptions.push_back(model.platform.subscribe([this](SyncPlatform platform) { showPlatform(platform); }));
    m_subscriptions.push_back(model.phase.subscribe([this](const SyncFileToastController::Phase& phase) { showPhase(phase); }));
    // A new offer clears the flag with the pointer still on the card: the next entry is reported again.
    m_subscriptions.push_back(model.isHovered.subscribe([this](bool hovered) { m_reportedHover = hovered; }));
}

SyncFileToastView::~SyncFileToastView() = default;

QString SyncFileToastView::oneLine(const QString& text)
{
    QString line = text;
    for (QChar& c : line)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    return line;
}

QString SyncFileToastView::summaryText(const std::optional<RemoteFileInfo>& info)
{
    if (!info) return {};
    const QStringList names = info->topLevelNames();
    const QString size = ByteCountFormat::file(std::max<std::int64_t>(info->totalBytes, 0));
    if (names.size() >= 2) return L("%@ 等 %ld 项 · %@", oneLine(names.front()), names.size(), size);
    return (names.isEmpty() ? L("文件") : oneLine(names.front())) + QStringLiteral(" · ") + size;
}

QString SyncFileToastView::symbolName(SyncPlatform platform)
{
    switch (platform.value()) {
    case SyncPlatform::macos: return QStringLiteral("laptopcomputer");
    case SyncPlatform::windows: return QStringLiteral("pc");
    case SyncPlatform::other: break;
    }
    return QStringLiteral("desktopcomputer");
}

void SyncFileToastView::showInfo(const std::optional<RemoteFileInfo>& info)
{
    m_content->setVisible(info.has_value());
    static_cast<ToastLineLabel*>(m_title)->setLine(info ? L("来自 %@ 的文件", oneLine(info->originDeviceName)) : QString());
    static_cast<ToastLineLabel*>(m_summary)->setLine(summaryText(info));
}

void SyncFileToastView::showPlatform(SyncPlatform platform)
{
    const QString name = symbolName(platform);
    m_chip->setProperty("symbol", name);
    m_chip->setPixmap(
        Symbol::pixmap(name, 13, QFont::DemiBold, Theme::tint(Theme::Tint::accent, palette()), devicePixelRatioF()));
}

void SyncFileToastView::showPhase(const SyncFileToastController::Phase& phase)
{
    using Case = SyncFileToastController::Phase::Case;
    switch (phase.kind) {
    case Case::offer: m_bottomBar->setCurrentIndex(0); break;
    case Case::downloading:
        m_progress->setValue(std::clamp(phase.percent, 0, 100));
        m_percent->setText(L("%lld%%", phase.percent));
        m_bottomBar->setCurrentIndex(1);
        break;
    case Case::done:
        static_cast<ToastLineLabel*>(m_doneText)->setLine(oneLine(phase.text));
        m_bottomBar->setCurrentIndex(2);
        break;
    case Case::failed:
        static_cast<ToastLineLabel*>(m_failedText)->setLine(oneLine(phase.text));
        m_bottomBar->setCurrentIndex(3);
        break;
    }
}

void SyncFileToastView::reportHover(bool hovered)
{
    if (m_reportedHover == hovered) return;
    m_reportedHover = hovered;
    if (m_actions.onHoverChanged) m_actions.onHoverChanged(hovered);
}

void SyncFileToastView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    reportHover(true);
}

void SyncFileToastView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    reportHover(false);
}

void SyncFileToastView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_background->setGeometry(rect());
    m_border->setGeometry(rect());
    m_content->setGeometry(rect());
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), ToastPanel::cornerRadius, ToastPanel::cornerRadius);
    setMask(QRegion(card.toFillPolygon().toPolygon()));
}
