// Lists the display scaling model's displays on the X server of DISPLAY, as the running program
// reads them (the Linux host, Qt's screens and RandR), and ends. One line per display:
//   <id> name=<name> main=<0|1> native=<w>x<h> options=<id>@<percent>,… refresh=<label>,…
//   current=<option id or -> limited=<0|1>
// and "end" after the last.
#include "Display/DisplayScalingModel.h"
#include "Platform/Host.h"

#include <QApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv)
{
    Host::install(makeLinuxHost());
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tovrane"));
    Host::current().start();
    for (const DisplayInfo& d : DisplayScalingModel::shared().displays.value()) {
        QStringList options, refresh;
        for (const auto& o : d.options) options << QStringLiteral("%1@%2").arg(o.id()).arg(o.percent);
        for (const auto& r : d.refreshOptions) refresh << DisplayScaling::label(r.rate).remove(u' ');
        const auto current = d.currentOption();
        const QString line = QStringLiteral("%1 name=%2 main=%3 native=%4x%5 options=%6 refresh=%7 current=%8 limited=%9")
                                 .arg(d.id)
                                 .arg(d.name)
                                 .arg(d.isMain ? 1 : 0)
                                 .arg(d.nativeWidth)
                                 .arg(d.nativeHeight)
                                 .arg(options.join(u','), refresh.join(u','), current ? current->id() : QStringLiteral("-"))
                                 .arg(d.isNonRetinaLimited() ? 1 : 0);
        std::puts(line.toUtf8().constData());
    }
    std::puts("end");
    std::fflush(stdout);
    return 0;
}
