// tovrane_scroll_capture_harness <folder> <x> <y> <width> <height>
//     A long capture on $DISPLAY's real screen through the program's own parts: the screen capture
//     controller starts a session, the rectangle (top-left points of the first display) becomes
//     its selection and is handed to the long capture, whose frames come from the X11 region
//     stream. Prints one line per step:
//       outline <x> <y> <width> <height>    the blue outline's window (global, top-left)
//       hud <x> <y> <width> <height>        the control panel's window
//       finish <x> <y>                      the centre of its 完成 button
//       height <n>                          each change of the stitched height
//       message <text>                      each change of the panel's message
//       result <file.png>                   the stitched image, written once the preview shows
//       copy <x> <y>                        the centre of the preview's Copy button
//       alert <text>                        an alert the long capture raised
//       closed                              the long capture ended (the program stays to serve
//                                           the clipboard until it is ended)
#include "Capture/CaptureActionButton.h"
#include "Capture/CaptureCanvas.h"
#include "Capture/CapturePanel.h"
#include "Capture/ScreenCaptureController.h"
#include "Capture/ScrollCaptureControls.h"
#include "Capture/ScrollCapturePreview.h"
#include "Capture/ScrollCaptureStatus.h"
#include "Capture/ScrollingCapture.h"
#include "Platform/Alerts.h"
#include "Platform/Host.h"
#include "Platform/HostServices.h"
#include "Shared/CaptureClipboard.h"
#include "support/BundleSymbols.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

void harnessSay(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

QString harnessFrame(const QWidget* w)
{
    const QRect g = w->frameGeometry();
    return QStringLiteral("%1 %2 %3 %4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height());
}

QString harnessCentre(const QWidget* w)
{
    const QPoint c = w->mapToGlobal(w->rect().center());
    return QStringLiteral("%1 %2").arg(c.x()).arg(c.y());
}

// Alerts become lines, answered at once.
class HarnessAlerts final : public Alerts {
public:
    using Alerts::run;
    Answer run(const Alert& alert, QWidget*) override
    {
        harnessSay(QStringLiteral("alert ") + alert.message);
        return {};
    }
    std::shared_ptr<Handle> begin(const Alert& alert, QWidget* parent, std::function<void(Answer)> completion) override
    {
        run(alert, parent);
        QTimer::singleShot(0, [completion] { completion({}); });
        return nullptr;
    }
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    useBundleSymbols();
    // As the program: it keeps running (and serving the clipboard) once its last window closed.
    QApplication::setQuitOnLastWindowClosed(false);
    if (argc < 6) {
        harnessSay(QStringLiteral("usage: folder x y width height"));
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const Rect selection(std::atof(argv[2]), std::atof(argv[3]), std::atof(argv[4]), std::atof(argv[5]));
    Host::install(makeLinuxHost());
    Host::current().start();
    Host::current().services().service<Alerts>([]() -> std::shared_ptr<Alerts> { return std::make_shared<HarnessAlerts>(); });

    ScreenCaptureController controller(CaptureClipboard::general());
    QPointer<ScrollingCapture> running;
    bool handedOver = false;
    bool wroteResult = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!handedOver) {
            if (controller.panels().empty()) return;
            CaptureCanvas& canvas = *controller.panels().front()->canvas();
            // The canvas counts from the display's bottom edge, y up.
            const double height = canvas.photo.size.height;
            canvas.setSelection(Rect(selection.minX(), height - selection.maxY(), selection.width(), selection.height()));
            canvas.refresh();
            canvas.onScrollCapture();
            handedOver = true;
            running = controller.scrolling();
            if (!running) {
                harnessSay(QStringLiteral("closed"));
                return;
            }
            ScrollingCapture* capture = running.data();
            QObject::connect(capture->status, &ScrollCaptureStatus::heightChanged,
                             [capture] { harnessSay(QStringLiteral("height %1").arg(capture->status->height())); });
            QObject::connect(capture->status, &ScrollCaptureStatus::messageChanged,
                             [capture] { harnessSay(QStringLiteral("message ") + capture->status->message()); });
            // Once the window manager has placed them.
            QTimer::singleShot(500, [capture = QPointer<ScrollingCapture>(capture)] {
                if (!capture) return;
                harnessSay(QStringLiteral("outline ") + harnessFrame(capture->outline));
                harnessSay(QStringLiteral("hud ") + harnessFrame(capture->hud));
                harnessSay(QStringLiteral("finish ") + harnessCentre(capture->controls->finishButton()));
            });
            return;
        }
        if (running && !wroteResult && running->previewView() && running->output) {
            wroteResult = true;
            const QString path = QDir(folder).filePath(QStringLiteral("stitched.png"));
            QFile file(path);
            if (file.open(QIODevice::WriteOnly)) file.write(running->output->png);
            file.close();
            harnessSay(QStringLiteral("result ") + path);
            QTimer::singleShot(300, [capture = running] {
                if (capture && capture->previewView())
                    harnessSay(QStringLiteral("copy ") + harnessCentre(capture->previewView()->actionButtons()[3]));
            });
        }
        if (handedOver && !running) {
            harnessSay(QStringLiteral("closed"));
            poll.stop();
        }
    });
    poll.start(20);
    controller.start(CaptureMode::image, false);
    return app.exec();
}
