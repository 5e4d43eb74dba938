#pragma once

#include "Settings/SearchableForm.h"
#include "Shared/Config/AppConfig.h"
#include "Shared/Config/ConfigStore.h"
#include "Shared/Config/WinShortcut.h"
#include "Shared/UI/SettingsBinding.h"
#include "Shared/UI/ShortcutRecorderButton.h"

#include <QFont>
#include <QString>

#include <optional>

class QCheckBox;
class QLabel;
class StyledButton;

// What the settings pages share beyond the form kit: bindings into the configuration store's
// sections, the small styled buttons and the recorder with its clear button.
namespace SettingsPageKit {

// A binding of one section of the store's configuration; an equal value is not written.
template <typename T>
SettingsBinding<T> configSection(ConfigStore& store, T AppConfig::*member)
{
    return {[&store, member] { return store.config().*member; },
            [&store, member](const T& value) {
                if (store.config().*member == value) return;
                store.editConfig([&](AppConfig& config) { config.*member = value; });
            }};
}

// A label showing outside text as it stands, in the secondary colour when asked.
QLabel* plainLabel(const QString& text, QWidget* parent, bool secondary = false, const QFont& font = QFont());
void setSecondary(QLabel* label, bool secondary = true);

// The switch of a page header, its label hidden (`name` is what assistive tools read).
QCheckBox* headerSwitch(const QString& name, QWidget* parent);

// The "xmark" chip (caption size, medium weight, 24 × 24, radius 6) with its tool tip and
// accessible name.
StyledButton* clearButton(const QString& tip, QWidget* parent);
// A text link in the link colour.
StyledButton* linkButton(const QString& text, QWidget* parent);

}  // namespace SettingsPageKit

// A shortcut recorder at its natural size and, while a shortcut is set, the "xmark" chip that
// clears it at once; 8 points apart. The owner's check refuses what it names a message for.
class ShortcutField : public SettingsFormRow {
    Q_OBJECT
public:
    ShortcutField(SettingsBinding<std::optional<WinShortcut>> shortcut, ShortcutRecorderButton::Validation validation,
                  QWidget* parent = nullptr);
    void refresh() override;
    ShortcutRecorderButton* recorder() const { return m_recorder; }
    StyledButton* clear() const { return m_clear; }

private:
    ShortcutRecorder binding() const;

    SettingsBinding<std::optional<WinShortcut>> m_shortcut;
    ShortcutRecorderButton::Validation m_validation;
    ShortcutRecorderButton* m_recorder;
    StyledButton* m_clear;
};
