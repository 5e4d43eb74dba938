#pragma once

#include "Clipboard/Panel/ClipboardPanelView.h"

class ClipboardHistoryList;
class ClipboardPanelModel;

// The panel view's operations, each handed to the panel model's own.
ClipboardPanelView::Hooks clipboardPanelHooks(ClipboardPanelModel& model);

// Connects the history list's row actions to the model (selection, pasting, the batch, the
// preview) and to the view's row menu; the row drags out the file the item stands for.
void connectHistoryList(ClipboardHistoryList& list, ClipboardPanelView& view);
