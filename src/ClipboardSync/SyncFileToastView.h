#pragma once

#include "Base/ObserverList.h"
#include "ClipboardSync/SyncFileToastController.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;

// The card of the incoming-files notice: the sender's platform icon and name, a one-line summary of
// the batch and, by phase, the two receive buttons, the download's progress with a cancel button,
// or the result line. It keeps no state of its own: it shows the model and hands every click to
// its actions. Texts from the other computer (its name, the file names, its error messages) are
// shown as plain text on one line.
class SyncFileToastView final : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(bool hovered)> onHoverChanged;
        std::function<void()> onCopy;
        std::function<void()> onSave;
        std::function<void()> onCancel;
        std::function<void()> onDismiss;
    };

    SyncFileToastView(SyncFileToastController::Model& model, Actions actions, QWidget* parent = nullptr);
    ~SyncFileToastView() override;

    // The summary line of a batch: its top-level name (or "文件") and size, or the first name, the
    // number of top-level names and the size.
    static QString summaryText(const std::optional<RemoteFileInfo>& info);
    // The symbol that stands for a sending device's platform.
    static QString symbolName(SyncPlatform platform);
    // Text from another computer made fit for one line: line breaks and other control characters
    // become spaces.
    static QString oneLine(const QString& text);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showInfo(const std::optional<RemoteFileInfo>& info);
    void showPlatform(SyncPlatform platform);
    void showPhase(const SyncFileToastController::Phase& phase);
    void reportHover(bool hovered);

    Actions m_actions;
    QWidget* m_background = nullptr;
    QWidget* m_border = nullptr;
    QWidget* m_content = nullptr;
    QLabel* m_chip = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_summary = nullptr;
    QStackedWidget* m_bottomBar = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_percent = nullptr;
    QLabel* m_doneText = nullptr;
    QLabel* m_failedText = nullptr;
    std::optional<bool> m_reportedHover;
    std::vector<Subscription> m_subscriptions;
};
