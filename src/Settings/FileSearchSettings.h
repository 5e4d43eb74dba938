#pragma once

#include "Base/ObserverList.h"
#include "Settings/SearchableForm.h"
#include "Shared/Config/FileSearchConfig.h"
#include "Shared/Config/FileSearchLocation.h"
#include "Shared/UI/SettingsBinding.h"

#include <QLabel>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

class ActivitySpinner;
class ConfigStore;
class ContentIndexing;
class FileIndexing;
class InfoRow;
class QCheckBox;
class QPushButton;
class SettingsPageHeader;
class StyledButton;

// One line of plain text cut with an ellipsis at its head where it does not fit; text() keeps
// the whole text.
class HeadElidedLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
    // The text as drawn at the current width.
    QString shownText() const;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// One indexed location: its symbol, its folder's name over the path it is reached under now, its
// state in the index, and the button that takes it out of the search.
class FileSearchLocationRow : public SettingsFormRow {
    Q_OBJECT
public:
    FileSearchLocationRow(FileSearchLocation location, FileIndexing& index, std::function<void(const QUuid&)> remove,
                          QWidget* parent = nullptr);
    void refresh() override;

    const FileSearchLocation& location() const { return m_location; }
    QLabel* symbolLabel() const { return m_symbol; }
    QLabel* nameLabel() const { return m_name; }
    HeadElidedLabel* pathLabel() const { return m_path; }
    QWidget* textColumn() const { return m_column; }
    QLabel* statusLabel() const { return m_status; }
    StyledButton* removeButton() const { return m_remove; }

private:
    FileSearchLocation m_location;
    FileIndexing& m_index;
    QLabel* m_symbol;
    QWidget* m_column;
    QLabel* m_name;
    HeadElidedLabel* m_path;
    QLabel* m_status;
    StyledButton* m_remove;
};

// The file search page: the feature's switch, how to summon and use the panel, the state of the
// name index with its rebuild, content search with the state of its index, and the search scope
// with the user's own locations. Follows both indexes as they publish.
class FileSearchSettings : public SearchableForm {
    Q_OBJECT
public:
    static inline const QString filesAndFoldersPane = QStringLiteral(
        "x-apple.systempreferences:com.apple.preference.security?Privacy_FilesAndFolders");

    FileSearchSettings(ConfigStore& configStore, FileIndexing& index, ContentIndexing& contentIndex, QWidget* parent = nullptr);
    void refresh() override;

    QString indexSummary() const;
    QString contentSummary() const;
    // Asks for a folder and adds it to the search scope.
    void addLocation();
    // The path shown for a folder: the home folder as "~".
    static QString abbreviatingWithTilde(const QString& path);

    SettingsPageHeader* header() const { return m_header; }
    QCheckBox* enabledSwitch() const { return m_enabled; }
    const std::vector<SettingsFormSection*>& dependentSections() const { return m_dependent; }
    QPushButton* tryNowButton() const { return m_tryNow; }
    ActivitySpinner* indexSpinner() const { return m_indexSpinner; }
    QLabel* indexSummaryLabel() const { return m_indexSummary; }
    QWidget* deniedRow() const { return m_denied; }
    InfoRow* deniedInfo() const { return m_deniedInfo; }
    QPushButton* openSystemSettingsButton() const { return m_openSystemSettings; }
    QPushButton* rebuildButton() const { return m_rebuild; }
    SettingsSwitchRow* contentsRow() const { return m_contents; }
    SettingsSwitchRow* imageTextRow() const { return m_imageText; }
    QWidget* contentStatusRow() const { return m_contentStatus; }
    ActivitySpinner* contentSpinner() const { return m_contentSpinner; }
    QLabel* contentSummaryLabel() const { return m_contentSummary; }
    InfoRow* lockRow() const { return m_lock; }
    SettingsSwitchRow* externalDrivesRow() const { return m_externalDrives; }
    const std::vector<QPointer<FileSearchLocationRow>>& locationRows() const { return m_locationRows; }
    QPushButton* addLocationButton() const { return m_addLocation; }

private:
    void scheduleRefresh();
    void rebuildLocations(const std::vector<FileSearchLocation>& locations);
    void remove(const QUuid& id);

    ConfigStore& m_store;
    FileIndexing& m_index;
    ContentIndexing& m_content;
    SettingsBinding<FileSearchConfig> m_config;
    SettingsPageHeader* m_header;
    QCheckBox* m_enabled;
    std::vector<SettingsFormSection*> m_dependent;
    QPushButton* m_tryNow;
    ActivitySpinner* m_indexSpinner;
    QLabel* m_indexSummary;
    QWidget* m_denied;
    InfoRow* m_deniedInfo = nullptr;
    QPushButton* m_openSystemSettings;
    QPushButton* m_rebuild;
    SettingsSwitchRow* m_contents;
    SettingsSwitchRow* m_imageText;
    QWidget* m_contentStatus;
    ActivitySpinner* m_contentSpinner;
    QLabel* m_contentSummary;
    InfoRow* m_lock;
    SettingsSwitchRow* m_externalDrives;
    SettingsFormSection* m_scope;
    QWidget* m_addLine;
    QPushButton* m_addLocation;
    QStringList m_shownDenied;
    std::vector<FileSearchLocation> m_shownLocations;
    bool m_locationsBuilt = false;
    std::vector<QPointer<FileSearchLocationRow>> m_locationRows;
    bool m_refreshScheduled = false;
    std::vector<Subscription> m_subscriptions;
};
