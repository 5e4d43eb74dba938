#include "Settings/DisplaySettings.h"

#include "Base/SerialQueue.h"
#include "Display/DisplayScaling.h"
#include "Display/DisplayScalingModel.h"
#include "Platform/SessionAbilities.h"
#include "Settings/DesktopBindingRow.h"
#include "Settings/SettingsPageKit.h"
#include "Shared/DesktopWords.h"
#include "Shared/Localization.h"
#include "Shared/UI/InfoRow.h"
#include "Shared/UI/SettingsAnchor.h"
#include "Shared/UI/SettingsPageHeader.h"
#include "Shared/UI/Theme.h"

#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

using namespace SettingsPageKit;

namespace {

// A picker wide enough for its longest entry (the style's own hint misses the width of Chinese
// fallback glyphs).
void fitEntries(QComboBox* picker)
{
    picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    picker->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    int widest = 0;
    for (int i = 0; i < picker->count(); ++i)
        widest = std::max(widest, picker->fontMetrics().horizontalAdvance(picker->itemText(i)));
    picker->setMinimumWidth(std::max(picker->sizeHint().width(), widest + 48));
}

}  // namespace

Published<std::vector<DisplayInfo>>& DisplayModelLink::displays() { return m_model.displays; }
void DisplayModelLink::refresh() { m_model.refresh(); }
void DisplayModelLink::apply(std::optional<std::int32_t> modeID, const DisplayInfo& display) { m_model.apply(modeID, display); }

QString DisplaySettings::sizeText(std::int64_t width, std::int64_t height)
{
    return QStringLiteral("%1 × %2").arg(width).arg(height);
}

std::optional<QString> DisplaySection::selection(const DisplayInfo& display)
{
    const auto option = display.currentOption();
    return option ? std::optional<QString>(option->id()) : std::nullopt;
}

std::optional<QString> DisplaySection::refreshSelection(const DisplayInfo& display)
{
    const auto option = display.currentRefresh();
    return option ? std::optional<QString>(DisplayScaling::rateKey(option->rate)) : std::nullopt;
}

DisplaySection::DisplaySection(DisplayModelSource& model, const DisplayInfo& display, bool first, bool refreshAnchor,
                               SettingsFormSection* section)
    : QObject(section), m_model(model), m_display(display), m_section(section)
{
    // The scale: the current mode first when it is not a listed choice.
    m_scale = new QComboBox;
    m_scale->setAccessibleName(L("缩放"));
    const std::optional<QString> scale = selection(display);
    if (!scale)
        m_scale->addItem(
            L("现在：看起来像 %@（不清晰）", DisplaySettings::sizeText(display.current.width, display.current.height)));
    for (const DisplayScaling::Option& option : display.options)
        m_scale->addItem(
            L("%ld%%（看起来像 %@）", option.percent, DisplaySettings::sizeText(option.mode.width, option.mode.height)),
            option.id());
    m_scale->setCurrentIndex(scale ? m_scale->findData(*scale) : 0);
    fitEntries(m_scale);
    auto* scaleRow = section->add(new SettingsLabeledRow(L("缩放"), L("越大，文字和图标越大"), m_scale));
    if (first) settingsAnchor(scaleRow, SettingsItem::ID::displayScale);
    connect(m_scale, &QComboBox::activated, this, [this](int index) {
        const QVariant tag = m_scale->itemData(index);
        if (!tag.isValid()) return;
        for (const DisplayScaling::Option& option : m_display.options)
            if (option.id() == tag.toString()) {
                m_model.apply(option.mode.modeID, m_display);
                return;
            }
    });

    if (display.refreshOptions.size() >= 2) {
        m_refresh = new QComboBox;
        m_refresh->setAccessibleName(L("刷新率"));
        const std::optional<QString> rate = refreshSelection(display);
        if (!rate)
            m_refresh->addItem(display.current.refreshRate > 0 ? DisplayScaling::label(display.current.refreshRate)
                                                               : QStringLiteral("—"));
        for (const DisplayScaling::RefreshOption& option : display.refreshOptions)
            m_refresh->addItem(DisplayScaling::label(option.rate), DisplayScaling::rateKey(option.rate));
        m_refresh->setCurrentIndex(rate ? m_refresh->findData(*rate) : 0);
        fitEntries(m_refresh);
        auto* refreshRow = section->add(new SettingsLabeledRow(L("刷新率"), L("越高，画面和鼠标越流畅"), m_refresh));
        if (refreshAnchor) settingsAnchor(refreshRow, SettingsItem::ID::refreshRate);
        connect(m_refresh, &QComboBox::activated, this, [this](int index) {
            const QVariant tag = m_refresh->itemData(index);
            if (!tag.isValid()) return;
            for (const DisplayScaling::RefreshOption& option : m_display.refreshOptions)
                if (DisplayScaling::rateKey(option.rate) == tag.toString()) {
                    m_model.apply(option.modeID, m_display);
                    return;
                }
        });
    }

    // The rate the display runs now, when its mode tells one (a mode without timings has none).
    QString resolution = DisplaySettings::sizeText(display.nativeWidth, display.nativeHeight);
    if (display.refreshOptions.size() <= 1 && display.current.refreshRate > 0)
        resolution = L("%@，%@", resolution, DisplayScaling::label(display.current.refreshRate));
    m_resolution = plainLabel(resolution, nullptr, true);
    m_resolution->setFont(Theme::monospacedDigits(m_resolution->font()));
    section->add(new SettingsLabeledRow(L("屏幕分辨率"), QString(), m_resolution));
    setSecondary(m_resolution);
    if (display.isNonRetinaLimited()) section->setFooter(DesktopWords::sharpModesFooter());
}

DisplaySettings::DisplaySettings(DisplayModelSource& model, QWidget* parent) : SearchableForm(parent), m_model(model)
{
    setObjectName(QStringLiteral("DisplaySettings"));
    m_header = new SettingsPageHeader(SettingsTab::display, L("每块屏幕单独设置缩放和刷新率，缩放像 Windows 那样按百分比选"));
    addHeader(m_header);
    // A session whose displays the program does not set (Wayland) says where to set them instead.
    if (InfoRow* limit = sessionLimitRow(SessionAbilities::Ability::displayModes)) {
        addSection()->add(limit);
        m_sessionLimited = true;
    }
    m_noneSection = addSection();
    m_none = m_noneSection->add(plainLabel(L("没有找到显示器"), m_noneSection, true));
    m_info = new QWidget;
    m_info->setLayout(new QVBoxLayout);
    m_info->layout()->setContentsMargins(0, 0, 0, 0);
    m_info->layout()->setSpacing(18);
    addHeader(m_info);
    if (!m_sessionLimited) {
        const DesktopWords::Note note = DesktopWords::modeChangeNote();
        addSection()->add(new InfoRow(QStringLiteral("info.circle"), note.title, note.detail));
    }
    m_subscription = m_model.displays().subscribe([this](const std::vector<DisplayInfo>&) {
        // The list is stored after its subscribers heard of it: read it on the next turn.
        if (m_rebuildScheduled) return;
        m_rebuildScheduled = true;
        MainQueue::async([self = QPointer<DisplaySettings>(this)] {
            if (!self) return;
            self->m_rebuildScheduled = false;
            self->rebuild(self->m_model.displays().value());
        });
    });
    m_rebuildScheduled = false;
    rebuild(m_model.displays().value());
}

DisplaySettings::DisplaySettings(std::unique_ptr<DisplayModelSource> model, QWidget* parent) : DisplaySettings(*model, parent)
{
    m_owned = std::move(model);
}

DisplaySettings::~DisplaySettings() { m_subscription = {}; }

void DisplaySettings::showEvent(QShowEvent* event)
{
    SearchableForm::showEvent(event);
    m_model.refresh();
}

void DisplaySettings::rebuild(const std::vector<DisplayInfo>& displays)
{
    if (m_built && displays == m_shown) return;
    m_built = true;
    if (m_sessionLimited) {
        m_noneSection->setVisible(false);
        m_info->setVisible(false);
        return;
    }
    m_shown = displays;
    for (SettingsFormSection* section : m_sections) {
        section->hide();
        section->setParent(nullptr);
        section->deleteLater();
    }
    m_sections.clear();
    m_displays.clear();
    m_noneSection->setVisible(displays.empty());
    int refreshAnchorAt = -1;
    for (size_t i = 0; i < displays.size(); ++i)
        if (displays[i].refreshOptions.size() > 1) {
            refreshAnchorAt = int(i);
            break;
        }
    for (size_t i = 0; i < displays.size(); ++i) {
        const DisplayInfo& display = displays[i];
        auto* section = new SettingsFormSection(display.isMain ? L("%@（主显示器）", display.name) : display.name, QString(),
                                                m_info);
        m_info->layout()->addWidget(section);
        m_sections.push_back(section);
        m_displays.push_back(new DisplaySection(m_model, display, i == 0, int(i) == refreshAnchorAt, section));
    }
}
