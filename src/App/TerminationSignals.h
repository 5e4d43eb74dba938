#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <memory>

// Turns SIGINT, SIGTERM and SIGHUP into a Qt signal on the thread that owns this object, so the
// program can end its run loop in order instead of dying inside a signal handler.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers without Qt; main() calls it first thing, so that a signal that arrives
    // while the program is still starting waits for the run loop instead of killing it.
    static void installHandlers();

    // Installs the handlers when that has not been done, and delivers signals that arrived before.
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

Q_SIGNALS:
    void received(int signalNumber);

private:
    void drain();
    std::unique_ptr<QSocketNotifier> m_notifier;
};
