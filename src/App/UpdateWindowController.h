#pragma once

#include "Base/Geometry.h"
#include "Shared/Localization.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

class Updater;
#include "App/UpdateView.h"

// The one update window: built on first show, centred on the screen under the pointer, dropped
// when closed so that the next show builds a fresh one. Closing never touches the updater's work.
// Main thread.
class UpdateWindowController : public QObject {
    Q_OBJECT
public:
    explicit UpdateWindowController(std::shared_ptr<Updater> updater);
    ~UpdateWindowController() override;

    // The host's controller over the program's updater.
    static std::shared_ptr<UpdateWindowController> shared();

    // Shows the window on the screen under `at` (window-system coordinates). With `activate` the
    // program comes to the front with the window; without, a visible window is left as it is.
    void show(bool activate, Point at);
    bool isVisible() const;
    void close();

    QWidget* window() const { return m_window; }
    UpdateView* view() const { return m_view; }

    static constexpr const char* title = LNoop("软件更新");

private:
    bool eventFilter(QObject* watched, QEvent* event) override;

    std::shared_ptr<Updater> m_updater;
    QPointer<QWidget> m_window;
    QPointer<UpdateView> m_view;
};
