#include "Shared/UI/ShortcutRecorderButton.h"

#include "Platform/DesktopKeys.h"
#include "Platform/HostServices.h"
#include "Platform/QtKeyMap.h"
#include "Shared/Config/WinModifiers.h"
#include "Shared/FrontAppTracker.h"
#include "Shared/Localization.h"
#include "Shared/UI/Symbol.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QWindowStateChangeEvent>

namespace {

// The recording button of a host. Its identity is kept apart from the weak reference, so a
// button that goes away while recording can still tell that it was the active one.
struct ActiveShortcutRecorder {
    QPointer<ShortcutRecorderButton> recorder;
    const void* recorderID = nullptr;
};

ActiveShortcutRecorder& activeShortcutRecorder() { return *HostServices::current().service<ActiveShortcutRecorder>(); }

constexpr EventFlags heldModifierFlags = EventFlag::shift | EventFlag::control | EventFlag::option | EventFlag::command;
constexpr std::uint16_t escapeKeyCode = 53;

bool isModifierKeyAlone(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R: return true;
    default: return false;
    }
}

}  // namespace

ShortcutRecorderButton::ShortcutRecorderButton(QWidget* parent) : QPushButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, &ShortcutRecorderButton::startRecording);
    updateTitle();
}

ShortcutRecorderButton::~ShortcutRecorderButton()
{
    if (m_observedWindow) m_observedWindow->removeEventFilter(this);
    auto& active = activeShortcutRecorder();
    if (active.recorderID == this) {
        active.recorder.clear();
        active.recorderID = nullptr;
        FrontAppTracker::shared().recordingShortcut.write(false);
    }
}

ShortcutRecorderButton* ShortcutRecorderButton::activeRecorder() { return activeShortcutRecorder().recorder.data(); }

void ShortcutRecorderButton::setShortcut(const std::optional<WinShortcut>& shortcut)
{
    if (shortcut == m_shortcut) return;
    m_shortcut = shortcut;
    updateTitle();
}

void ShortcutRecorderButton::startRecording()
{
    if (!isEnabled() || !isVisible()) return;
    if (window()->focusWidget() != this) setFocus(Qt::MouseFocusReason);
    if (window()->focusWidget() == this) setRecording(true);
}

void ShortcutRecorderButton::setRecording(bool recording)
{
    if (recording == m_recording) return;
    m_recording = recording;
    auto& active = activeShortcutRecorder();
    if (recording) {
        if (active.recorder && active.recorder != this && active.recorder->isRecording()) active.recorder->setRecording(false);
        active.recorder = this;
        active.recorderID = this;
        FrontAppTracker::shared().recordingShortcut.write(true);
    } else if (active.recorderID == this) {
        active.recorder.clear();
        active.recorderID = nullptr;
        FrontAppTracker::shared().recordingShortcut.write(false);
    }
    updateTitle();
}

bool ShortcutRecorderButton::event(QEvent* event)
{
    // While recording, a key that the window would take as a shortcut (one with Command, say)
    // comes here as a key press instead.
    if (event->type() == QEvent::ShortcutOverride && m_recording) {
        event->accept();
        return true;
    }
    return QPushButton::event(event);
}

void ShortcutRecorderButton::keyPressEvent(QKeyEvent* event)
{
    if (!m_recording) {
        QPushButton::keyPressEvent(event);
        return;
    }
    event->accept();
    // A modifier pressed alone is no key press to record (a Mac reports it as a flags change).
    if (isModifierKeyAlone(event->key())) return;
    record(*event);
}

void ShortcutRecorderButton::record(const QKeyEvent& event)
{
    // The keys as the session's event tap reads them, which is where the shortcut acts.
    const auto key = DesktopKeys::current().sessionKey(event);
    if (!key) return;  // a key the Mac keyboard does not have
    if (key->keyCode == escapeKeyCode && (key->flags & heldModifierFlags) == 0) {
        setRecording(false);
        return;
    }
    const KeyboardLayoutKind layout = FrontAppTracker::shared().keyboardLayout.read();
    const WinShortcut recorded{key->keyCode, SideButtons::modifiers(key->flags, layout)};
    setRecording(false);
    if (validationMessage) {
        if (const auto message = validationMessage(recorded)) {
            if (!isVisible()) return;
            auto* box = new QMessageBox(window());
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setWindowModality(Qt::WindowModal);
            box->setTextFormat(Qt::PlainText);
            box->setText(*message);
            box->setStandardButtons(QMessageBox::Ok);
            box->open();
            return;
        }
    }
    setShortcut(recorded);
    onRecord(recorded);
    clearFocus();
}

void ShortcutRecorderButton::focusOutEvent(QFocusEvent* event)
{
    setRecording(false);
    QPushButton::focusOutEvent(event);
}

void ShortcutRecorderButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange && !isEnabled()) setRecording(false);
    if (event->type() == QEvent::ParentChange) observeWindow();
    QPushButton::changeEvent(event);
}

void ShortcutRecorderButton::hideEvent(QHideEvent* event)
{
    setRecording(false);
    QPushButton::hideEvent(event);
}

void ShortcutRecorderButton::showEvent(QShowEvent* event)
{
    observeWindow();
    QPushButton::showEvent(event);
}

void ShortcutRecorderButton::observeWindow()
{
    QWidget* win = window();
    if (win == m_observedWindow) return;
    if (m_observedWindow) m_observedWindow->removeEventFilter(this);
    // Leaving a window stops a recording.
    setRecording(false);
    m_observedWindow = win != this ? win : nullptr;
    if (m_observedWindow) m_observedWindow->installEventFilter(this);
}

bool ShortcutRecorderButton::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_observedWindow) {
        switch (event->type()) {
        case QEvent::WindowDeactivate:
        case QEvent::Close:
        case QEvent::Hide: setRecording(false); break;
        case QEvent::WindowStateChange:
            if (m_observedWindow->isMinimized()) setRecording(false);
            break;
        default: break;
        }
    }
    return QPushButton::eventFilter(watched, event);
}

void ShortcutRecorderButton::updateTitle()
{
    if (m_recording) {
        setIcon(Symbol::icon(QStringLiteral("keyboard.fill"), 16, QFont::Normal, palette().color(QPalette::Highlight)));
        setToolTip(L("请按快捷键（Esc 取消）"));
        setText(L("请按快捷键（Esc 取消）"));
    } else {
        setIcon(Symbol::icon(QStringLiteral("keyboard"), 16));
        setToolTip(L("点这里录快捷键"));
        setText(m_shortcut ? m_shortcut->title() : L("点这里录快捷键"));
    }
}

ShortcutRecorderButton* ShortcutRecorder::makeButton(QWidget* parent, bool enabled) const
{
    auto* button = new ShortcutRecorderButton(parent);
    update(*button, enabled);
    return button;
}

void ShortcutRecorder::update(ShortcutRecorderButton& button, bool enabled) const
{
    button.setEnabled(enabled);
    button.setShortcut(read ? read() : std::nullopt);
    button.validationMessage = validationMessage;
    button.onRecord = [write = write](const WinShortcut& shortcut) {
        if (write) write(shortcut);
    };
}
