#pragma once

#include "Settings/SearchableForm.h"

#include <QDateTime>
#include <QString>

#include <optional>

class ActivitySpinner;
class QLabel;
class QPushButton;
class UpdaterLink;

// The running version and what the updater last did, with one action at the trailing end: a
// spinner while checking, "更新到 …" while a newer release is known, else "检查更新" (usable only
// while the updater is idle). Redrawn by refresh() from the updater's current values.
class UpdateRow : public SettingsFormRow {
    Q_OBJECT
public:
    enum class Tone { secondary, accent, orange };
    struct Status {
        QString text;
        Tone tone = Tone::secondary;
        bool operator==(const Status&) const = default;
    };

    explicit UpdateRow(UpdaterLink& updater, QWidget* parent = nullptr);
    void refresh() override;

    // The status line by the first rule that holds; none when there is nothing to tell.
    std::optional<Status> status() const;
    // "刚刚" under a minute (a date in the future too), else the interface language's words for
    // the time since `date` (the host's clock tells now).
    static QString relative(const QDateTime& date);
    static QString relative(const QDateTime& date, const QDateTime& now);

    QLabel* versionLabel() const { return m_version; }
    QLabel* statusLabel() const { return m_status; }
    ActivitySpinner* spinner() const { return m_spinner; }
    QPushButton* updateButton() const { return m_update; }
    QPushButton* checkButton() const { return m_check; }

private:
    UpdaterLink& m_updater;
    QLabel* m_version;
    QLabel* m_status;
    ActivitySpinner* m_spinner;
    QPushButton* m_update;
    QPushButton* m_check;
};
