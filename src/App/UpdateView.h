#pragma once

#include "Base/ObserverList.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;
class QVBoxLayout;
class Updater;

// The update window's content, bound to the updater: every change of its published state
// renders the view anew. Fixed width 460; the height follows the content.
class UpdateView : public QWidget {
    Q_OBJECT
public:
    UpdateView(Updater& updater, std::function<void()> close, QWidget* parent = nullptr);

    static constexpr int contentWidth = 460;

    QString headline() const;
    std::optional<QString> detail() const;
    // "正在下载 %ld%%" filled with the fraction in percent, halves away from zero.
    static QString downloadText(double fraction);

    // The buttons of the bottom row, and the ones Return and Escape trigger.
    QAbstractButton* defaultButton() const { return m_defaultButton; }
    QAbstractButton* cancelButton() const { return m_cancelButton; }

    // Renders now (changes are otherwise rendered on the next turn of the event loop).
    void render();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void scheduleRender();
    QWidget* makeHeader();
    QWidget* makeControls();
    void openProjectPage();

    Updater& m_updater;
    std::function<void()> m_close;
    QVBoxLayout* m_column;
    QWidget* m_content = nullptr;
    QAbstractButton* m_defaultButton = nullptr;
    QAbstractButton* m_cancelButton = nullptr;
    bool m_renderPending = false;
    std::vector<Subscription> m_subscriptions;
};
