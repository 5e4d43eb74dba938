#pragma once

#include "Base/ObserverList.h"
#include "Window/SnapAssistModel.h"

#include <QWidget>

#include <functional>
#include <vector>

#include <QIcon>
#include <QString>

class QGridLayout;
class QLabel;

// One window offered: its application's icon, its title on up to two lines and the application's
// name, on a rounded card that shows the selection in the accent colour.
class SnapAssistCard final : public QWidget {
    Q_OBJECT
public:
    SnapAssistCard(const QIcon& icon, const QString& title, const QString& appName, QWidget* parent = nullptr);

    bool selected() const { return m_selected; }
    void setSelected(bool selected);
    QString shownTitle() const;
    QString shownAppName() const;

    std::function<void()> onHover = [] {};
    std::function<void()> onClick = [] {};

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyColours();

    QLabel* m_title = nullptr;
    QLabel* m_appName = nullptr;
    QString m_fullTitle;
    QString m_fullAppName;
    bool m_selected = false;
};

// The content of the snap assist panel: a header with the hint that Escape skips, and a centred
// grid of window cards that follows the model. Hovering a card selects it; a click chooses it.
class SnapAssistView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int cardWidth = 176;
    static constexpr int cardHeight = 156;
    static constexpr int spacing = 14;
    static constexpr int padding = 24;
    static constexpr double cornerRadius = 16;

    explicit SnapAssistView(SnapAssistModel& model, QWidget* parent = nullptr);
    ~SnapAssistView() override;

    // The cards shown now, in order (for the panel's own checks).
    const std::vector<SnapAssistCard*>& cards() const { return m_cards; }
    QWidget* grid() const { return m_grid; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild(const std::vector<SnapAssistModel::Candidate>& list);
    void select(int index);

    SnapAssistModel& m_model;
    QWidget* m_grid = nullptr;
    QGridLayout* m_gridLayout = nullptr;
    std::vector<SnapAssistCard*> m_cards;
    Subscription m_candidatesSubscription;
    Subscription m_selectionSubscription;
};
