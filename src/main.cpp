#include "App/TovraneMain.h"

#include <QByteArray>
#include <QtGlobal>

int main(int argc, char** argv)
{
    // On X11, Qt hands a window's pixels to the server through shared memory, and before it paints
    // the window again it waits for the server to have read the last picture: a round trip on every
    // repaint, which wakes Qt's X event thread as well as the main thread. The status item's
    // read-out repaints every few seconds at rest; through the socket its few hundred pixels go
    // without that wait. Left as it is when the user has set it.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", QByteArrayLiteral("1"));
    return TovraneMain::main(argc, argv);
}
