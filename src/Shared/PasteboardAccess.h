#pragma once

#include <QString>

// The pasteboard privacy state of the program on systems that guard reading the pasteboard, and
// the request for access. Main thread.
namespace PasteboardAccess {

enum class Status { allowed, needsSetup, denied };

// User-defaults flag, set once the program has asked for access; never cleared.
inline const QString requestedKey = QStringLiteral("pasteboardAccessRequested");

Status status();
// Records the request, reads the pasteboard's text once (which makes a guarding system ask the
// user and list the program) and opens the Paste pane of System Settings.
void request();

}  // namespace PasteboardAccess
