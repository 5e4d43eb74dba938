#pragma once

#include "Clipboard/Previews/ClipboardPreview.h"

// The preview pane's operations carried out by the panel model (editing, saving, pasting the
// selected text, the image-text copy) and the controller's file check. The model must outlive
// every pane given these.
ClipboardPreview::Operations clipboardPreviewOperations(ClipboardPanelModel& model);
