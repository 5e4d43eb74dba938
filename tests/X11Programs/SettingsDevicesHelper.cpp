// The keyboard and mouse settings pages over the keyboards and mice of the X server of DISPLAY,
// as the running program lists them (the Linux host's XInput 2 devices; a keyboard once typed on).
// Every 0.2 s it writes what the pages show into the file named by its argument, one row a line,
//   keyboard <TAB> <name> <TAB> <windows|mac>
//   mouse <TAB> <name>
// and "end" after the last, replacing the file whole.
#include "Base/SerialQueue.h"
#include "Platform/Host.h"
#include "Settings/KeyboardSettings.h"
#include "Settings/MouseSettings.h"
#include "Shared/AppState.h"
#include "Shared/Config/ConfigStore.h"
#include "Shared/InputDeviceMonitor.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QTimer>

int main(int argc, char** argv)
{
    Host::install(makeLinuxHost());
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tovrane"));
    Host::current().start();
    if (argc < 2) return 2;
    const QString out = QString::fromLocal8Bit(argv[1]);

    ConfigStore config(Host::current().userDefaults());
    AppState state;
    SerialQueue queue(QStringLiteral("Tovrane.Test.Devices"));
    std::unique_ptr<InputDeviceMonitor> keyboards = InputDeviceMonitor::keyboards();
    std::unique_ptr<InputDeviceMonitor> mice = InputDeviceMonitor::mice();
    keyboards->onDevicesChanged = [&](const std::vector<InputDevice>& devices, const std::set<QString>& seen) {
        std::vector<InputDevice> listed;
        for (const InputDevice& d : devices)
            if (seen.count(d.key)) listed.push_back(d);
        state.keyboards.set(listed);
    };
    mice->onDevicesChanged = [&](const std::vector<InputDevice>& devices, const std::set<QString>&) { state.mice.set(devices); };
    queue.async([&] {
        keyboards->start(queue);
        mice->start(queue);
    });

    KeyboardSettings keyboardPage(config, state);
    MouseSettings mousePage(config, state, {});
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        keyboardPage.refresh();
        mousePage.refresh();
        QByteArray text;
        for (KeyboardLayoutRow* row : keyboardPage.keyboardRows()) {
            const bool mac = row->segment(KeyboardLayoutKind::mac)->isChecked();
            text += "keyboard\t" + row->nameLabel()->text().toUtf8() + (mac ? "\tmac\n" : "\twindows\n");
        }
        for (MouseEntryRow* row : mousePage.mouseRows()) text += "mouse\t" + row->nameLabel()->text().toUtf8() + "\n";
        text += "end\n";
        QSaveFile file(out);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(text);
            file.commit();
        }
    });
    timer.start(200);
    const int code = app.exec();
    queue.sync([&] {
        keyboards->stop(queue);
        mice->stop(queue);
    });
    return code;
}
