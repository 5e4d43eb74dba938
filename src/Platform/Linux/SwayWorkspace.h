#pragma once

#include "Platform/Workspace.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

// sway's IPC (the i3 protocol over the socket SWAYSOCK names): one request and its reply, bounded
// in time; none when sway does not answer.
namespace SwayIpc {
enum : std::uint32_t { runCommand = 0, subscribe = 2, getTree = 4 };
std::optional<QByteArray> request(const QString& socket, std::uint32_t type, const QByteArray& payload,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(1));
// The focused window of a get_tree answer: its process and its application id (the X class of an
// Xwayland window); none when no window has the focus.
std::optional<Workspace::RunningApplication> focusedApplication(const QByteArray& tree);
}  // namespace SwayIpc

// The front application on sway, which tells every client which window has the focus and whose
// process it is (a Wayland compositor tells no client that otherwise): another program's window in
// front is that program; the program's own windows, or none, leave the answer to `rest`. The answer
// is sway's at the time of asking; changes come from sway's window events, on a thread of their
// own, and are told on the main thread as on X11 ("will activate", then "did activate").
// Everything else is `rest`'s.
std::unique_ptr<Workspace> makeSwayWorkspace(const QString& socket, Workspace& rest);
