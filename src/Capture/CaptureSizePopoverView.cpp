#include "Capture/CaptureSizePopoverView.h"

#include "Shared/Localization.h"
#include "Shared/UI/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

CaptureSizePopoverView::CaptureSizePopoverView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(6);
    auto* fields = new QHBoxLayout;
    widthField = new QLineEdit(this);
    heightField = new QLineEdit(this);
    for (QLineEdit* f : {widthField, heightField}) {
        f->setFixedWidth(64);
        f->setAlignment(Qt::AlignCenter);
    }
    lockButton = new QPushButton(QStringLiteral("🔓"), this);
    lockButton->setFixedWidth(32);
    auto* times = new QLabel(QStringLiteral("×"), this);
    times->setStyleSheet(QStringLiteral("color: white"));
    auto* px = new QLabel(QStringLiteral("px"), this);
    px->setStyleSheet(QStringLiteral("color: white"));
    fields->addWidget(widthField);
    fields->addWidget(times);
    fields->addWidget(heightField);
    fields->addWidget(px);
    fields->addWidget(lockButton);
    column->addLayout(fields);
    m_presetBox = new QWidget(this);
    m_presetRows = new QVBoxLayout(m_presetBox);
    m_presetRows->setContentsMargins(0, 0, 0, 0);
    m_presetRows->setSpacing(2);
    column->addWidget(m_presetBox);
    auto* buttons = new QHBoxLayout;
    addButton = new QPushButton(L("添加预设"), this);
    closeButton = new QPushButton(L("关闭"), this);
    buttons->addWidget(addButton);
    buttons->addStretch();
    buttons->addWidget(closeButton);
    column->addLayout(buttons);

    const auto apply = [this] {
        if (const auto size = typedSize(); size && onApplyPixelSize) onApplyPixelSize(size->first, size->second);
    };
    connect(widthField, &QLineEdit::returnPressed, this, apply);
    connect(heightField, &QLineEdit::returnPressed, this, apply);
    connect(lockButton, &QPushButton::clicked, this, [this] {
        if (!onToggleRatioLock) return;
        if (m_lockedRatio) {
            onToggleRatioLock(std::nullopt);
        } else if (const auto size = typedSize()) {
            onToggleRatioLock(double(size->first) / double(size->second));
        }
    });
    connect(addButton, &QPushButton::clicked, this, [this] {
        if (const auto size = typedSize(); size && onAddPreset) onAddPreset(CaptureSizePreset{size->first, size->second, false});
    });
    connect(closeButton, &QPushButton::clicked, this, [this] {
        if (onClose) onClose();
    });
    hide();
}

std::optional<std::pair<int, int>> CaptureSizePopoverView::typedSize() const
{
    bool okW = false, okH = false;
    const int w = widthField->text().toInt(&okW), h = heightField->text().toInt(&okH);
    if (!okW || !okH || w < 1 || h < 1) return std::nullopt;
    return std::pair{w, h};
}

void CaptureSizePopoverView::update(int pixelWidth, int pixelHeight, std::optional<double> lockedRatio,
                                    const std::vector<CaptureSizePreset>& presets)
{
    widthField->setText(QString::number(pixelWidth));
    heightField->setText(QString::number(pixelHeight));
    m_lockedRatio = lockedRatio;
    lockButton->setText(lockedRatio ? QStringLiteral("🔒") : QStringLiteral("🔓"));
    addButton->setEnabled(int(presets.size()) < CaptureSizePreset::limit);
    if (presets != m_presets || presetButtons.size() != presets.size()) {
        m_presets = presets;
        rebuildPresets();
    }
    adjustSize();
}

void CaptureSizePopoverView::rebuildPresets()
{
    while (QLayoutItem* item = m_presetRows->takeAt(0)) {
        if (QLayout* row = item->layout()) {
            while (QLayoutItem* inner = row->takeAt(0)) {
                delete inner->widget();
                delete inner;
            }
        }
        delete item;
    }
    presetButtons.clear();
    for (const CaptureSizePreset& preset : m_presets) {
        auto* row = new QHBoxLayout;
        auto* choose = new QPushButton(preset.displayTitle() + (preset.isRatio ? QStringLiteral("  ") + L("比例") : QStringLiteral("  px")), m_presetBox);
        auto* remove = new QPushButton(QStringLiteral("✕"), m_presetBox);
        remove->setFixedWidth(26);
        remove->setToolTip(L("删除预设"));
        connect(choose, &QPushButton::clicked, this, [this, preset] {
            if (onSelectPreset) onSelectPreset(preset);
        });
        connect(remove, &QPushButton::clicked, this, [this, preset] {
            if (onRemovePreset) onRemovePreset(preset);
        });
        row->addWidget(choose, 1);
        row->addWidget(remove);
        m_presetRows->addLayout(row);
        presetButtons.push_back(choose);
    }
}

void CaptureSizePopoverView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(255, 255, 255, 40));
    p.setBrush(QColor(36, 36, 40, 240));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

// A press on the card's own background goes no further.
void CaptureSizePopoverView::mousePressEvent(QMouseEvent* event) { event->accept(); }
