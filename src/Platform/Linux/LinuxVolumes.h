#pragma once

#include "Platform/Volumes.h"

#include <QString>

#include <memory>
#include <mutex>

// This machine's mount table, from the kernel's mountinfo file, with every folder it reads
// injectable (tests hand fixture files and trees). Mount notices come from a thread that waits for
// the kernel to flag the mount table as changed, started with the first observer.
class LinuxVolumes final : public Volumes {
public:
    struct Options {
        QString mountInfo = QStringLiteral("/proc/self/mountinfo");
        QString diskByUUID = QStringLiteral("/dev/disk/by-uuid");
        QString diskByLabel = QStringLiteral("/dev/disk/by-label");
        QString sysfs = QStringLiteral("/sys");
    };

    LinuxVolumes();
    explicit LinuxVolumes(Options options);
    ~LinuxVolumes() override;

    Table mounted() const override;
    std::optional<Values> values(const QString& mountPoint) const override;
    Subscription addObserver(Observer observer) override;

private:
    struct Watch;
    Options m_options;
    std::shared_ptr<ObserverList<Change, const Mount&>> m_observers;
    std::mutex m_watchMutex;
    std::unique_ptr<Watch> m_watch;
};
