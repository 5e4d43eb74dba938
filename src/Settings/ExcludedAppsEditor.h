#pragma once

#include "Settings/SearchableForm.h"
#include "Shared/UI/SettingsBinding.h"
#include "Shared/UI/SettingsItem.h"

#include <QStringList>

class QLabel;
class QPushButton;
class QVBoxLayout;
class StyledButton;

// A list of application identifiers inside a settings section: one row per identifier in list
// order (icon, name over the identifier, the red remove button), then the title row with the
// button that adds applications picked in the application dialog. On Linux the identifiers are
// desktop-file IDs, the ones the workspace reports for running applications.
class ExcludedAppsEditor : public SettingsFormRow {
    Q_OBJECT
public:
    static constexpr int iconSize = 22;

    ExcludedAppsEditor(SettingsBinding<QStringList> bundleIDs, const QString& title, SettingsItem::ID anchor,
                       QWidget* parent = nullptr);
    void refresh() override;

    // Runs the application dialog and appends each picked identifier not listed yet, one write
    // per identifier.
    void addApp();

    // One application row, for tests.
    struct AppRow {
        QWidget* row = nullptr;
        QLabel* icon = nullptr;
        QLabel* name = nullptr;
        QLabel* identifier = nullptr;
        StyledButton* remove = nullptr;
    };
    const std::vector<AppRow>& appRows() const { return m_rows; }
    QLabel* titleLabel() const { return m_title; }
    QPushButton* addButton() const { return m_add; }

private:
    void rebuild(const QStringList& ids);
    void remove(const QString& id);

    SettingsBinding<QStringList> m_bundleIDs;
    QVBoxLayout* m_list;
    QLabel* m_title;
    QPushButton* m_add;
    QStringList m_shown;
    bool m_built = false;
    std::vector<AppRow> m_rows;
};
