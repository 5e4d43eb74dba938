#pragma once

#include <QPoint>
#include <QString>

#include <optional>

class XServer;

// Where the client area of a window titled `title` lies on the root, once it is viewable (xwininfo).
std::optional<QPoint> clientOrigin(XServer& server, const QString& title);

// An xterm titled "Tovrane test xterm" with its top-left corner at `at`, 70×36 characters and no
// scroll bar, that has printed 300 numbered lines of different lengths into its scroll-back (each
// scroll has one place only) and then waits. Answers its client area's origin once everything is
// printed, or nothing (a reason in `why`). `scratch` is a folder the test owns.
std::optional<QPoint> startXtermScrollBack(XServer& server, const QString& scratch, QPoint at, QString* why);

// How many wheel clicks (up or down) that xterm has acted on so far: with each scroll it sends a
// character to its program, which writes it into `scratch` without echoing it. A test that has
// clicked n times waits for n here before it takes the picture as the terminal's answer.
int xtermWheelClicks(const QString& scratch);
