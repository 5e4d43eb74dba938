#include "Platform/DialogStartFolder.h"

#include "Platform/UserDefaults.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace {

bool isFolder(const QString& path) { return !path.isEmpty() && QDir::isAbsolutePath(path) && QFileInfo(path).isDir(); }

}  // namespace

QString DialogStartFolder::resolve(const std::optional<QString>& asked)
{
    if (asked && isFolder(*asked)) return QDir::cleanPath(*asked);
    if (const auto remembered = UserDefaults::current().string(rememberedKey()); remembered && isFolder(*remembered))
        return QDir::cleanPath(*remembered);
    return QDir::homePath();
}

void DialogStartFolder::apply(QFileDialog& dialog, const std::optional<QString>& asked)
{
    dialog.setDirectory(resolve(asked));
    QObject::connect(&dialog, &QDialog::accepted, &dialog, [&dialog] {
        const QString shown = dialog.directory().absolutePath();
        if (isFolder(shown)) UserDefaults::current().setString(rememberedKey(), shown);
    });
}
