#pragma once

#include "Shared/Config/WinShortcut.h"

#include <QPointer>
#include <QPushButton>

#include <functional>
#include <optional>

class QKeyEvent;

// A push button that, once clicked, records the next key press with its modifiers as a
// WinShortcut, the modifiers translated into Windows terms by the layout of the keyboard in use.
// Only one button records at a time on a host; while one does, FrontAppTracker's
// recordingShortcut is set, so the keyboard engine leaves the keys alone.
class ShortcutRecorderButton : public QPushButton {
    Q_OBJECT
public:
    using Validation = std::function<std::optional<QString>(const WinShortcut&)>;

    explicit ShortcutRecorderButton(QWidget* parent = nullptr);
    ~ShortcutRecorderButton() override;

    std::optional<WinShortcut> shortcut() const { return m_shortcut; }
    // Stores the shortcut shown; the title is refreshed only when it differs.
    void setShortcut(const std::optional<WinShortcut>& shortcut);
    // The owner's check of a new shortcut: a message refuses it, nothing accepts it.
    Validation validationMessage;
    // Called with each accepted shortcut.
    std::function<void(const WinShortcut&)> onRecord = [](const WinShortcut&) {};

    bool isRecording() const { return m_recording; }
    // Starts recording when the button is enabled, shown in a window and takes the keyboard focus.
    void startRecording();

    // The button that records on the current host, if any.
    static ShortcutRecorderButton* activeRecorder();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setRecording(bool recording);
    void record(const QKeyEvent& event);
    void updateTitle();
    void observeWindow();

    std::optional<WinShortcut> m_shortcut;
    bool m_recording = false;
    QPointer<QWidget> m_observedWindow;
};

// The binding between an owner's optional shortcut and a recorder button: `shortcut` reads and
// writes the owner's value, `validationMessage` is the owner's check.
struct ShortcutRecorder {
    std::function<std::optional<WinShortcut>()> read;
    std::function<void(const std::optional<WinShortcut>&)> write;
    ShortcutRecorderButton::Validation validationMessage;

    // A new button, brought up to date.
    ShortcutRecorderButton* makeButton(QWidget* parent, bool enabled = true) const;
    // Brings the button up to date with the owner: the enabled state (disabling stops a
    // recording), the shortcut, the check, and the recording that writes into the owner.
    void update(ShortcutRecorderButton& button, bool enabled = true) const;
};
