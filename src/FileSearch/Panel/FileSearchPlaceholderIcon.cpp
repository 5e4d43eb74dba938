#include "FileSearch/Panel/FileSearchModel.h"

#include "Platform/Workspace.h"

#include <QFileInfo>
#include <QIcon>
#include <QImage>

namespace {

constexpr int placeholderIconPixels = 64;

}  // namespace

QImage FileSearchModel::placeholderIcon(const FileSearchResult& result)
{
    const QString extension = QFileInfo(result.path).suffix().toLower();
    const QString key = result.isDirectory && extension != QStringLiteral("app") ? QStringLiteral("__folder__")
                        : extension.isEmpty()                                    ? QStringLiteral("__data__")
                                                                                 : QStringLiteral("ext:") + extension;
    FileIconCache& cache = typeIconCache();
    if (std::optional<QImage> cached = cache.object(key)) return *cached;

    const Workspace& workspace = Workspace::current();
    QString type;
    if (key == QStringLiteral("__folder__"))
        type = workspace.folderContentType();
    else if (key == QStringLiteral("__data__"))
        type = workspace.dataContentType();
    else
        type = workspace.contentType(extension).value_or(workspace.dataContentType());
    QImage image = workspace.iconForContentType(type).pixmap(placeholderIconPixels, placeholderIconPixels).toImage();
    cache.setObject(key, image, 0);
    return image;
}
