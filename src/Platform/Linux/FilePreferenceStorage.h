#pragma once

#include "Platform/Sim/SimPreferenceDomains.h"

#include <QSet>
#include <QString>

// The simulated system's preference domains kept on this machine: each domain in a JSON file of its
// own, "<folder>/<domain>.json", written atomically with mode 0600 in a 0700 folder, so that what
// the program stores "in the system" survives a restart. A file that cannot be read or is not a
// JSON object is moved aside, and the domain starts empty; when it cannot be moved aside, that
// domain is never saved during the run. A domain name that cannot be a file name is kept in
// memory only (its saves fail).
class FilePreferenceStorage final : public SimPreferenceDomains::Storage {
public:
    explicit FilePreferenceStorage(QString folder);

    // The usual place: <user config folder>/Tovrane/SystemPreferences
    static QString defaultFolder();

    std::map<QString, Json> load(const QString& domain) override;
    bool save(const QString& domain, const std::map<QString, Json>& values) override;

private:
    std::optional<QString> pathOf(const QString& domain) const;

    const QString m_folder;
    QSet<QString> m_refused;  // domains whose unreadable file could not be moved aside
};
