#pragma once

#include "Base/ObserverList.h"
#include "Base/Published.h"
#include "Display/DisplayInfo.h"
#include "Settings/SearchableForm.h"

#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class DisplayScalingModel;
class QComboBox;
class QLabel;
class SettingsPageHeader;

// What the display page uses of the display model: the listed displays, reading them again, and
// switching a display to one of its modes. The model implements it through DisplayModelLink; the
// page's tests give it a scripted one.
class DisplayModelSource {
public:
    virtual ~DisplayModelSource() = default;
    virtual Published<std::vector<DisplayInfo>>& displays() = 0;
    virtual void refresh() = 0;
    virtual void apply(std::optional<std::int32_t> modeID, const DisplayInfo& display) = 0;
};

// The host's display model as the page's source.
class DisplayModelLink final : public DisplayModelSource {
public:
    explicit DisplayModelLink(DisplayScalingModel& model) : m_model(model) { }
    Published<std::vector<DisplayInfo>>& displays() override;
    void refresh() override;
    void apply(std::optional<std::int32_t> modeID, const DisplayInfo& display) override;

private:
    DisplayScalingModel& m_model;
};

// One display's section: the scale picker, the refresh picker where the display has several
// rates, and its native resolution. A choice searches the lists the section was built from.
class DisplaySection : public QObject {
    Q_OBJECT
public:
    DisplaySection(DisplayModelSource& model, const DisplayInfo& display, bool first, bool refreshAnchor,
                   SettingsFormSection* section);

    SettingsFormSection* section() const { return m_section; }
    QComboBox* scalePicker() const { return m_scale; }
    // None when the display has fewer than two rates.
    QComboBox* refreshPicker() const { return m_refresh; }
    QLabel* resolutionLabel() const { return m_resolution; }

    // The scale tag ("WxH") of the current choice, none when the current mode is not listed; and
    // the same for the refresh rate ("%.2f").
    static std::optional<QString> selection(const DisplayInfo& display);
    static std::optional<QString> refreshSelection(const DisplayInfo& display);

private:
    DisplayModelSource& m_model;
    DisplayInfo m_display;
    SettingsFormSection* m_section;
    QComboBox* m_scale;
    QComboBox* m_refresh = nullptr;
    QLabel* m_resolution;
};

// The display page: for every display its scale as a percentage and, where it has several, its
// refresh rate, with its native resolution. Choices switch the display at once.
class DisplaySettings : public SearchableForm {
    Q_OBJECT
public:
    // The size text: "W × H".
    static QString sizeText(std::int64_t width, std::int64_t height);

    explicit DisplaySettings(DisplayModelSource& model, QWidget* parent = nullptr);
    // Over a source the page keeps.
    explicit DisplaySettings(std::unique_ptr<DisplayModelSource> model, QWidget* parent = nullptr);
    ~DisplaySettings() override;

    SettingsPageHeader* header() const { return m_header; }
    QLabel* noDisplayLabel() const { return m_none; }
    const std::vector<DisplaySection*>& displaySections() const { return m_displays; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild(const std::vector<DisplayInfo>& displays);

    DisplayModelSource& m_model;
    std::unique_ptr<DisplayModelSource> m_owned;
    SettingsPageHeader* m_header;
    SettingsFormSection* m_noneSection;
    QLabel* m_none;
    QWidget* m_info;
    std::vector<SettingsFormSection*> m_sections;
    std::vector<DisplaySection*> m_displays;
    std::vector<DisplayInfo> m_shown;
    bool m_built = false;
    bool m_sessionLimited = false;  // the displays' modes are the desktop's here: no controls
    bool m_rebuildScheduled = false;
    Subscription m_subscription;
};
