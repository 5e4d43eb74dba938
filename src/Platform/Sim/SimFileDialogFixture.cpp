#include "Platform/Sim/SimFileDialogFixture.h"

#include "Platform/Sim/SimFileDialogApplication.h"
#include "Platform/Sim/SimWorld.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

std::shared_ptr<SimFileDialogApplication> SimFileDialogFixture::launch(SimWorld& world, const QString& folder,
                                                                       const QString& marker)
{
    auto app = world.launch<SimFileDialogApplication>(bundleID(), name());
    const QString target = QDir::cleanPath(folder);
    app->setFolderObserver([target, marker](const QString& shown) {
        if (shown != target) return;
        const int fd = ::open(QFile::encodeName(marker).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) ::close(fd);
    });
    app->showDialog(SimFileDialogApplication::Kind::open, SimFileDialogApplication::Presentation::window, QDir::homePath());
    return app;
}
