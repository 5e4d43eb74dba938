#pragma once

#include "Shared/SettingsTab.h"

#include <QWidget>

class IconBadge;
class QLabel;

// The header row of a settings page: the page's badge (42 points), its headline over the
// subtitle (which wraps onto as many lines as it needs), a flexible space of at least 12 points
// and the accessory at the trailing edge. 14 points between items, 6 above and below.
class SettingsPageHeader : public QWidget {
    Q_OBJECT
public:
    SettingsPageHeader(SettingsTab tab, const QString& subtitle, QWidget* accessory = nullptr, QWidget* parent = nullptr);

    SettingsTab tab() const { return m_tab; }
    IconBadge* badge() const { return m_badge; }
    QLabel* headlineLabel() const { return m_headline; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    QWidget* accessory() const { return m_accessory; }
    void setSubtitle(const QString& subtitle);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColors();

    SettingsTab m_tab;
    IconBadge* m_badge;
    QLabel* m_headline;
    QLabel* m_subtitle;
    QWidget* m_accessory;
};
