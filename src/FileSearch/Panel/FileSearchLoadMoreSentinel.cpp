#include "FileSearch/Panel/FileSearchLoadMoreSentinel.h"

#include "FileSearch/Panel/FileSearchModel.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QScrollBar>
#include <QTimer>

#include <utility>

FileSearchLoadMoreSentinel::FileSearchLoadMoreSentinel(FileSearchModel& model, QWidget* parent) : QWidget(parent), m_model(model)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QString());
    m_busy = bool(model.activeNameSearch()) || model.searchingContent();
    // Published values reach their subscribers before they are stored: each handler takes the new
    // value of its own field and reads the other.
    m_subscriptions.push_back(model.subscribeActiveNameSearch(
        [this](const FileSearchModel::Token& token) { busyMayHaveChanged(bool(token) || m_model.searchingContent()); }));
    m_subscriptions.push_back(model.subscribeSearchingContent(
        [this](bool searching) { busyMayHaveChanged(bool(m_model.activeNameSearch()) || searching); }));
}

void FileSearchLoadMoreSentinel::setIdentity(int identity)
{
    if (identity == m_identity) return;
    m_identity = identity;
    m_state = LoadMoreSentinelState{};
    checkVisibility();
}

void FileSearchLoadMoreSentinel::busyMayHaveChanged(bool busy)
{
    const bool wasBusy = std::exchange(m_busy, busy);
    // The model stores the new value after telling its subscribers: load on the next turn, when the
    // finished search and its page are in.
    if (wasBusy && !busy && m_state.visible)
        QTimer::singleShot(0, this, [this] {
            if (m_state.visible) loadMore();
        });
}

void FileSearchLoadMoreSentinel::loadMore()
{
    if (!m_model.hasMoreResults() || m_model.activeNameSearch() || m_model.searchingContent()) return;
    m_model.loadMore();
}

void FileSearchLoadMoreSentinel::attach()
{
    QAbstractScrollArea* area = nullptr;
    for (QWidget* w = parentWidget(); w && !area; w = w->parentWidget()) area = qobject_cast<QAbstractScrollArea*>(w);
    if (area == m_scrollArea) return;
    if (m_scrollArea) {
        m_scrollArea->viewport()->removeEventFilter(this);
        m_scrollArea->verticalScrollBar()->disconnect(this);
    }
    m_scrollArea = area;
    if (!area) return;
    area->viewport()->installEventFilter(this);
    connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, &FileSearchLoadMoreSentinel::checkVisibility);
}

void FileSearchLoadMoreSentinel::checkVisibility()
{
    bool onScreen = false;
    if (isVisible()) {
        if (m_scrollArea) {
            const QWidget* viewport = m_scrollArea->viewport();
            const QRect inViewport(mapTo(viewport, QPoint(0, 0)), size());
            onScreen = viewport->isVisible() && viewport->rect().intersects(inViewport);
        } else {
            onScreen = true;
        }
    }
    if (onScreen == m_state.visible) return;
    m_state.visible = onScreen;
    if (onScreen) loadMore();
}

bool FileSearchLoadMoreSentinel::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::Show:
        attach();
        checkVisibility();
        break;
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize: checkVisibility(); break;
    default: break;
    }
    return QWidget::event(event);
}

bool FileSearchLoadMoreSentinel::eventFilter(QObject* watched, QEvent* event)
{
    if (m_scrollArea && watched == m_scrollArea->viewport()
        && (event->type() == QEvent::Resize || event->type() == QEvent::Show || event->type() == QEvent::Hide))
        checkVisibility();
    return QWidget::eventFilter(watched, event);
}
