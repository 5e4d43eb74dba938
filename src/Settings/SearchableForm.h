#pragma once

#include "Base/Published.h"
#include "Shared/UI/SettingsBinding.h"
#include "Shared/UI/SettingsItem.h"

#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QPushButton;
class QLabel;
class QSlider;
class QSpinBox;
class QVBoxLayout;
class QVariantAnimation;
class SettingsSelection;

// A row of a settings form that shows a bound value: refresh() reads the value again and updates
// the control in place (an open pop-up or a focused field stays as it is).
class SettingsFormRow : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void refresh() { }
};

// A row's label: a title with an optional second line under it in the callout style and the
// secondary colour.
class SettingsRowLabel : public QWidget {
    Q_OBJECT
public:
    SettingsRowLabel(const QString& title, const QString& detail = {}, QWidget* parent = nullptr);
    QLabel* titleLabel() const { return m_title; }
    QLabel* detailLabel() const { return m_detail; }

private:
    QLabel* m_title;
    QLabel* m_detail = nullptr;
};

// A switch with its label.
class SettingsSwitchRow : public SettingsFormRow {
    Q_OBJECT
public:
    SettingsSwitchRow(const QString& title, const QString& detail, SettingsBinding<bool> value, QWidget* parent = nullptr);
    void refresh() override;
    QCheckBox* toggle() const { return m_toggle; }

private:
    SettingsBinding<bool> m_value;
    QCheckBox* m_toggle;
};

// A titled pop-up picker over the indices of its choices.
class SettingsPickerRow : public SettingsFormRow {
    Q_OBJECT
public:
    SettingsPickerRow(const QString& title, const QStringList& choices, SettingsBinding<int> index, QWidget* parent = nullptr);
    void refresh() override;
    QComboBox* picker() const { return m_picker; }

private:
    SettingsBinding<int> m_index;
    QComboBox* m_picker;
};

// A segmented picker: one checkable button per choice.
class SettingsSegmentedRow : public SettingsFormRow {
    Q_OBJECT
public:
    SettingsSegmentedRow(const QString& title, const QStringList& choices, SettingsBinding<int> index, QWidget* parent = nullptr);
    void refresh() override;
    QList<QPushButton*> segments() const { return m_segments; }

private:
    SettingsBinding<int> m_index;
    QList<QPushButton*> m_segments;
};

// A labelled row with any content at its trailing end.
class SettingsLabeledRow : public SettingsFormRow {
    Q_OBJECT
public:
    SettingsLabeledRow(const QString& title, const QString& detail, QWidget* content, QWidget* parent = nullptr);
    QWidget* content() const { return m_content; }

private:
    QWidget* m_content;
};

// A slider over whole steps with a label at each end.
class SettingsSliderRow : public SettingsFormRow {
    Q_OBJECT
public:
    SettingsSliderRow(const QString& title, int minimum, int maximum, const QString& minimumLabel, const QString& maximumLabel,
                      SettingsBinding<int> value, QWidget* parent = nullptr);
    void refresh() override;
    QSlider* slider() const { return m_slider; }

private:
    SettingsBinding<int> m_value;
    QSlider* m_slider;
};

// A stepper over whole numbers.
class SettingsStepperRow : public SettingsFormRow {
    Q_OBJECT
public:
    SettingsStepperRow(const QString& title, int minimum, int maximum, int step, SettingsBinding<int> value,
                       QWidget* parent = nullptr);
    void refresh() override;
    QSpinBox* stepper() const { return m_stepper; }

private:
    SettingsBinding<int> m_value;
    QSpinBox* m_stepper;
};

// One group of a form: an optional header, the rows, an optional footer in the caption style and
// the secondary colour. Disabled as a whole it is dimmed and takes no input, and keeps its values.
class SettingsFormSection : public QWidget {
    Q_OBJECT
public:
    SettingsFormSection(const QString& header, const QString& footer, QWidget* parent = nullptr);

    // Adds a row and returns it.
    template <typename Row>
    Row* add(Row* row)
    {
        addRowWidget(row);
        return row;
    }
    void setFooter(const QString& footer);
    // Content of its own below the footer text, 6 points apart (a footer with a link).
    void addFooterWidget(QWidget* widget);
    QLabel* headerLabel() const { return m_header; }
    QLabel* footerLabel() const { return m_footer; }
    QWidget* rowsBox() const { return m_box; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void addRowWidget(QWidget* row);
    void applyColors();

    QLabel* m_header = nullptr;
    QWidget* m_box;
    QVBoxLayout* m_rows;
    QLabel* m_footer;
};

// The container of a settings page: its sections in a grouped form inside a scroll area. When it
// is first shown, and on every later change of the window's highlight, it scrolls (0.05 s later,
// over 0.3 s, easing in and out) so that the row anchored with the highlighted entry sits in the
// middle of the visible area.
class SearchableForm : public QScrollArea {
    Q_OBJECT
public:
    static constexpr double revealDelaySeconds = 0.05;
    static constexpr int scrollMs = 300;

    explicit SearchableForm(QWidget* parent = nullptr);
    ~SearchableForm() override;

    // A widget above the sections (the page header).
    void addHeader(QWidget* header);
    SettingsFormSection* addSection(const QString& header = {}, const QString& footer = {});
    QWidget* content() const { return m_content; }
    const std::vector<QPointer<SettingsFormSection>>& sections() const { return m_sections; }

    // Reads every bound row again (a page that shows more than its rows adds its own part).
    virtual void refresh();

    // The anchored widget of an entry on this page, if any.
    QWidget* anchoredWidget(SettingsItem::ID id) const;
    // Jumps a running scroll to its end.
    void finishScrollAnimation();
    // How often a reveal scroll has started.
    int revealScrolls() const { return m_revealScrolls; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void attach();
    void reveal();
    void scrollToCenter(SettingsItem::ID id);

    QWidget* m_content;
    QVBoxLayout* m_layout;
    std::vector<QPointer<SettingsFormSection>> m_sections;
    SettingsSelection* m_selection = nullptr;
    Published<std::optional<SettingsItem::ID>>::Subscription m_subscription;
    bool m_attaching = false;
    bool m_shownOnce = false;
    QVariantAnimation* m_scroll;
    int m_revealScrolls = 0;
};
