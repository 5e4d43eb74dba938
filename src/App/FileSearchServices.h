#pragma once

#include "App/DelegateServices.h"
#include "Clipboard/Controller/ClipboardController.h"

#include <memory>

// The file search as the application delegate reaches it: the search panel's controller over the
// shared name and content indexes.
std::unique_ptr<DelegateServices::FileSearch> makeControllerFileSearch();
class FileSearchController;
// The controller behind a file search made above; null for any other.
FileSearchController* fileSearchController(DelegateServices::FileSearch* search);

// What the search panel hands the clipboard controller when the clipboard panel opens inside it.
class FileSearchClipboardEmbedding final : public DelegateServices::ClipboardEmbedding {
public:
    explicit FileSearchClipboardEmbedding(ClipboardController::Host host) : host(std::move(host)) { }
    ClipboardController::Host host;
};
