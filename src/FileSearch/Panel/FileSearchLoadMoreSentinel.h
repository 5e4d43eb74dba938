#pragma once

#include "Base/ObserverList.h"

#include <QPointer>
#include <QWidget>

#include <vector>

class FileSearchModel;
class QAbstractScrollArea;

// Whether a load-more sentinel is on screen now.
struct LoadMoreSentinelState {
    bool visible = false;
};

// An invisible line, 1 high, at the end of the expanded result list. When it comes into the
// scroll area's viewport it asks the model for the next page; when it is still in view once the
// searches for that page have finished (the page was short), it asks again. The list gives it the
// row count as its identity: a new identity starts with a fresh state.
class FileSearchLoadMoreSentinel : public QWidget {
    Q_OBJECT
public:
    explicit FileSearchLoadMoreSentinel(FileSearchModel& model, QWidget* parent = nullptr);

    void setIdentity(int identity);
    int identity() const { return m_identity; }
    const LoadMoreSentinelState& state() const { return m_state; }
    // Looks again whether the line lies in the viewport (after the list moved it).
    void checkVisibility();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void attach();
    void loadMore();
    void busyMayHaveChanged(bool busy);

    FileSearchModel& m_model;
    int m_identity = -1;
    LoadMoreSentinelState m_state;
    bool m_busy = false;
    QPointer<QAbstractScrollArea> m_scrollArea;
    std::vector<Subscription> m_subscriptions;
};
