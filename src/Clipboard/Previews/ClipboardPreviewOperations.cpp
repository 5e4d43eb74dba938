#include "Clipboard/Previews/ClipboardPreviewOperations.h"

#include "Clipboard/Controller/ClipboardController.h"
#include "Clipboard/Panel/ClipboardPanelModel.h"

ClipboardPreview::Operations clipboardPreviewOperations(ClipboardPanelModel& model)
{
    ClipboardPanelModel* m = &model;
    ClipboardPreview::Operations operations;
    operations.beginEditText = [m](const ClipboardItem& item) { m->beginEditText(item); };
    operations.saveEditedText = [m] { m->saveEditedText(); };
    operations.pastePreview = [m](const ClipboardItem& item) { m->pastePreview(item); };
    operations.selectPreviewText = [m](const std::optional<QString>& text, const QUuid& id) { m->selectPreviewText(text, id); };
    operations.copyImageText = [m](const ClipboardItem& item) { m->copyImageText(item); };
    operations.filesAvailable = [](const QList<QUrl>& urls) { return ClipboardController::filesAvailable(urls); };
    return operations;
}
