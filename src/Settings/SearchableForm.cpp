#include "Settings/SearchableForm.h"

#include "Base/Scheduler.h"
#include "Base/SerialQueue.h"
#include "Platform/CurrentScheduler.h"
#include "Shared/UI/SettingsAnchor.h"
#include "Shared/UI/SettingsSelection.h"
#include "Shared/UI/Theme.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace {

void setSecondaryColor(QLabel* label)
{
    QPalette p = label->palette();
    const QColor secondary = Theme::secondaryLabel(label->parentWidget() ? label->parentWidget()->palette() : p);
    p.setColor(QPalette::Active, QPalette::WindowText, secondary);
    p.setColor(QPalette::Inactive, QPalette::WindowText, secondary);
    // A disabled section dims its details too.
    QColor dimmed = secondary;
    dimmed.setAlphaF(secondary.alphaF() * 0.5f);
    p.setColor(QPalette::Disabled, QPalette::WindowText, dimmed);
    label->setPalette(p);
}

QHBoxLayout* formRowLayout(QWidget* row)
{
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(12);
    return layout;
}

}  // namespace

SettingsRowLabel::SettingsRowLabel(const QString& title, const QString& detail, QWidget* parent)
    : QWidget(parent), m_title(new QLabel(title, this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(m_title);
    if (!detail.isEmpty()) {
        m_detail = new QLabel(detail, this);
        m_detail->setFont(Theme::callout());
        m_detail->setWordWrap(true);
        setSecondaryColor(m_detail);
        column->addWidget(m_detail);
    }
}

SettingsSwitchRow::SettingsSwitchRow(const QString& title, const QString& detail, SettingsBinding<bool> value, QWidget* parent)
    : SettingsFormRow(parent), m_value(std::move(value)), m_toggle(new QCheckBox(this))
{
    auto* layout = formRowLayout(this);
    layout->addWidget(new SettingsRowLabel(title, detail, this), 1);
    layout->addWidget(m_toggle, 0, Qt::AlignVCenter);
    m_toggle->setAccessibleName(title);
    refresh();
    connect(m_toggle, &QCheckBox::toggled, this, [this](bool on) {
        if (m_value.get() != on) m_value.set(on);
    });
}

void SettingsSwitchRow::refresh()
{
    const bool on = m_value.get();
    if (m_toggle->isChecked() == on) return;
    const QSignalBlocker blocker(m_toggle);
    m_toggle->setChecked(on);
}

SettingsPickerRow::SettingsPickerRow(const QString& title, const QStringList& choices, SettingsBinding<int> index,
                                     QWidget* parent)
    : SettingsFormRow(parent), m_index(std::move(index)), m_picker(new QComboBox(this))
{
    auto* layout = formRowLayout(this);
    layout->addWidget(new SettingsRowLabel(title, {}, this), 1);
    m_picker->addItems(choices);
    m_picker->setAccessibleName(title);
    layout->addWidget(m_picker);
    refresh();
    connect(m_picker, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i >= 0 && m_index.get() != i) m_index.set(i);
    });
}

void SettingsPickerRow::refresh()
{
    const int i = m_index.get();
    if (m_picker->currentIndex() == i) return;
    const QSignalBlocker blocker(m_picker);
    m_picker->setCurrentIndex(i);
}

SettingsSegmentedRow::SettingsSegmentedRow(const QString& title, const QStringList& choices, SettingsBinding<int> index,
                                           QWidget* parent)
    : SettingsFormRow(parent), m_index(std::move(index))
{
    auto* layout = formRowLayout(this);
    layout->addWidget(new SettingsRowLabel(title, {}, this), 1);
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    for (int i = 0; i < choices.size(); ++i) {
        auto* button = new QPushButton(choices[i], this);
        button->setCheckable(true);
        group->addButton(button, i);
        segments->addWidget(button);
        m_segments.append(button);
    }
    layout->addLayout(segments);
    refresh();
    connect(group, &QButtonGroup::idClicked, this, [this](int i) {
        if (m_index.get() != i) m_index.set(i);
    });
}

void SettingsSegmentedRow::refresh()
{
    const int i = m_index.get();
    if (i >= 0 && i < m_segments.size() && !m_segments[i]->isChecked()) m_segments[i]->setChecked(true);
}

SettingsLabeledRow::SettingsLabeledRow(const QString& title, const QString& detail, QWidget* content, QWidget* parent)
    : SettingsFormRow(parent), m_content(content)
{
    auto* layout = formRowLayout(this);
    layout->addWidget(new SettingsRowLabel(title, detail, this), 1);
    if (content) layout->addWidget(content, 0, Qt::AlignVCenter);
}

SettingsSliderRow::SettingsSliderRow(const QString& title, int minimum, int maximum, const QString& minimumLabel,
                                     const QString& maximumLabel, SettingsBinding<int> value, QWidget* parent)
    : SettingsFormRow(parent), m_value(std::move(value)), m_slider(new QSlider(Qt::Horizontal, this))
{
    auto* layout = formRowLayout(this);
    layout->addWidget(new SettingsRowLabel(title, {}, this));
    m_slider->setRange(minimum, maximum);
    m_slider->setAccessibleName(title);
    auto* low = new QLabel(minimumLabel, this);
    auto* high = new QLabel(maximumLabel, this);
    for (QLabel* end : {low, high}) {
        end->setFont(Theme::caption());
        setSecondaryColor(end);
    }
    layout->addWidget(low);
    layout->addWidget(m_slider, 1);
    layout->addWidget(high);
    refresh();
    connect(m_slider, &QSlider::valueChanged, this, [this](int v) {
        if (m_value.get() != v) m_value.set(v);
    });
}

void SettingsSliderRow::refresh()
{
    const int v = m_value.get();
    if (m_slider->value() == v) return;
    const QSignalBlocker blocker(m_slider);
    m_slider->setValue(v);
}

SettingsStepperRow::SettingsStepperRow(const QString& title, int minimum, int maximum, int step, SettingsBinding<int> value,
                                       QWidget* parent)
    : SettingsFormRow(parent), m_value(std::move(value)), m_stepper(new QSpinBox(this))
{
    auto* layout = formRowLayout(this);
    layout->addWidget(new SettingsRowLabel(title, {}, this), 1);
    m_stepper->setRange(minimum, maximum);
    m_stepper->setSingleStep(step);
    m_stepper->setAccessibleName(title);
    layout->addWidget(m_stepper);
    refresh();
    connect(m_stepper, &QSpinBox::valueChanged, this, [this](int v) {
        if (m_value.get() != v) m_value.set(v);
    });
}

void SettingsStepperRow::refresh()
{
    const int v = m_value.get();
    if (m_stepper->value() == v) return;
    const QSignalBlocker blocker(m_stepper);
    m_stepper->setValue(v);
}

SettingsFormSection::SettingsFormSection(const QString& header, const QString& footer, QWidget* parent)
    : QWidget(parent), m_box(new QWidget(this)), m_rows(new QVBoxLayout(m_box)), m_footer(new QLabel(footer, this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    if (!header.isEmpty()) {
        m_header = new QLabel(header, this);
        m_header->setFont(Theme::semibold(Theme::font(Theme::TextStyle::headline)));
        column->addWidget(m_header);
    }
    m_box->setObjectName(QStringLiteral("SettingsFormBox"));
    m_box->setAutoFillBackground(true);
    m_rows->setContentsMargins(12, 6, 12, 6);
    m_rows->setSpacing(2);
    column->addWidget(m_box);
    m_footer->setFont(Theme::caption());
    m_footer->setWordWrap(true);
    m_footer->setVisible(!footer.isEmpty());
    column->addWidget(m_footer);
    applyColors();
}

void SettingsFormSection::addRowWidget(QWidget* row) { m_rows->addWidget(row); }

void SettingsFormSection::setFooter(const QString& footer)
{
    m_footer->setText(footer);
    m_footer->setVisible(!footer.isEmpty());
}

void SettingsFormSection::addFooterWidget(QWidget* widget)
{
    widget->setParent(this);
    static_cast<QVBoxLayout*>(layout())->addWidget(widget);
}

void SettingsFormSection::applyColors()
{
    QPalette box = m_box->palette();
    QColor fill = palette().color(QPalette::Base);
    box.setColor(QPalette::Window, fill);
    m_box->setPalette(box);
    setSecondaryColor(m_footer);
}

void SettingsFormSection::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange) applyColors();
    QWidget::changeEvent(event);
}

SearchableForm::SearchableForm(QWidget* parent)
    : QScrollArea(parent), m_content(new QWidget), m_layout(new QVBoxLayout(m_content)), m_scroll(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("SearchableForm"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    m_layout->setContentsMargins(20, 12, 20, 20);
    m_layout->setSpacing(18);
    m_layout->addStretch(1);
    setWidget(m_content);
    m_scroll->setDuration(scrollMs);
    m_scroll->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_scroll, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { verticalScrollBar()->setValue(value.toInt()); });
}

SearchableForm::~SearchableForm() = default;

void SearchableForm::addHeader(QWidget* header) { m_layout->insertWidget(m_layout->count() - 1, header); }

SettingsFormSection* SearchableForm::addSection(const QString& header, const QString& footer)
{
    auto* section = new SettingsFormSection(header, footer, m_content);
    m_layout->insertWidget(m_layout->count() - 1, section);
    m_sections.emplace_back(section);
    return section;
}

void SearchableForm::refresh()
{
    // A row may replace others as it refreshes (a list that changed): those are skipped.
    std::vector<QPointer<SettingsFormRow>> rows;
    for (SettingsFormRow* row : m_content->findChildren<SettingsFormRow*>()) rows.emplace_back(row);
    for (const QPointer<SettingsFormRow>& row : rows)
        if (row) row->refresh();
}

QWidget* SearchableForm::anchoredWidget(SettingsItem::ID id) const
{
    for (QWidget* w : m_content->findChildren<QWidget*>())
        if (settingsAnchorOf(w) == id) return w;
    return nullptr;
}

void SearchableForm::attach()
{
    if (m_selection) return;
    m_selection = SettingsEnvironment::selection(this);
    if (!m_selection) return;
    m_attaching = true;
    m_subscription = m_selection->highlight.subscribe([this](const std::optional<SettingsItem::ID>& value) {
        if (m_attaching) return;  // the value it starts with is revealed when the form is shown
        // The subscriber hears before the value is stored: reveal once it is.
        if (!value || value == m_selection->highlight.value()) return;  // unchanged: no new scroll
        const SettingsItem::ID id = *value;
        MainQueue::after(
            seconds(revealDelaySeconds),
            [self = QPointer<SearchableForm>(this), id] {
                if (self) self->scrollToCenter(id);
            },
            currentScheduler());
    });
    m_attaching = false;
}

void SearchableForm::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    attach();
    if (m_shownOnce) return;
    m_shownOnce = true;
    reveal();
}

void SearchableForm::reveal()
{
    if (!m_selection || !m_selection->highlight.value()) return;
    const SettingsItem::ID id = *m_selection->highlight.value();
    MainQueue::after(
        seconds(revealDelaySeconds),
        [self = QPointer<SearchableForm>(this), id] {
            if (self) self->scrollToCenter(id);
        },
        currentScheduler());
}

void SearchableForm::scrollToCenter(SettingsItem::ID id)
{
    QWidget* target = anchoredWidget(id);
    if (!target) return;
    m_content->layout()->activate();
    const QPoint topLeft = target->mapTo(m_content, QPoint(0, 0));
    const int centre = topLeft.y() + target->height() / 2;
    QScrollBar* bar = verticalScrollBar();
    const int value = std::clamp(centre - viewport()->height() / 2, bar->minimum(), bar->maximum());
    ++m_revealScrolls;
    m_scroll->stop();
    m_scroll->setStartValue(bar->value());
    m_scroll->setEndValue(value);
    m_scroll->start();
}

void SearchableForm::finishScrollAnimation()
{
    if (m_scroll->state() != QAbstractAnimation::Running) return;
    const int end = m_scroll->endValue().toInt();
    m_scroll->stop();
    verticalScrollBar()->setValue(end);
}
