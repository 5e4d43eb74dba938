#pragma once

#include "Platform/GraphicsAccelerators.h"

#include <QString>

#include <map>
#include <sys/types.h>

// Graphics cards under <root>/sys/class/drm that publish a busy percentage: every card<N> whose
// device/gpu_busy_percent exists is one accelerator (connector entries such as card0-HDMI-A-1 are
// not), with the statistics {"Device Utilization %": the file's number}. A held card has left the
// registry when its device folder is gone or is another device. Drivers that publish no busy
// percentage give no accelerator.
class DrmGraphicsAccelerators final : public GraphicsAccelerators {
public:
    explicit DrmGraphicsAccelerators(QString root = QStringLiteral("/"));
    ~DrmGraphicsAccelerators() override;
    DrmGraphicsAccelerators(const DrmGraphicsAccelerators&) = delete;
    DrmGraphicsAccelerators& operator=(const DrmGraphicsAccelerators&) = delete;

    std::optional<std::vector<Handle>> search() override;
    bool inRegistry(Handle handle) override;
    bool statistics(Handle handle, Statistics& into) override;
    void release(Handle handle) override;

private:
    struct Card {
        QByteArray devicePath;
        dev_t deviceDev = 0;
        ino_t deviceInode = 0;
        int busyFd = -1;
    };
    QString m_drm;
    std::map<Handle, Card> m_cards;
    Handle m_next = 1;
};
