#include "Platform/AudioOutput.h"
#include "Platform/Linux/QtAudioOutput.h"
#include "Platform/Sim/SimHost.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"
#include "Shared/AppBundle.h"
#include "Works/SoundClip.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>

namespace {

bool spinFor(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// A PulseAudio daemon of the test's own with one null sink, reached through its own socket.
class PrivatePulse {
public:
    explicit PrivatePulse(const QString& folder) : m_folder(folder)
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        if (daemon.isEmpty()) {
            m_why = QStringLiteral("pulseaudio is not installed");
            return;
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), folder);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder + QStringLiteral("/run"));
        env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), folder + QStringLiteral("/run/pulse"));
        m_env = env;
        m_daemon.setProcessEnvironment(env);
        m_daemon.setProcessChannelMode(QProcess::MergedChannels);
        m_daemon.start(daemon, {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                                QStringLiteral("--use-pid-file=no"),
                                QStringLiteral("--load=module-null-sink sink_name=tovrane_null rate=44100 channels=1"),
                                QStringLiteral("--load=module-native-protocol-unix socket=") + socket()
                                    + QStringLiteral(" auth-anonymous=1")});
        if (!m_daemon.waitForStarted(10000)) {
            m_why = QStringLiteral("pulseaudio did not start");
            return;
        }
        // Ready once it answers.
        const bool ready = spinFor(
            [this] {
                if (m_daemon.state() != QProcess::Running) return true;
                QProcess info;
                info.setProcessEnvironment(clientEnvironment());
                info.start(QStringLiteral("pactl"), {QStringLiteral("info")});
                return info.waitForFinished(5000) && info.exitCode() == 0;
            },
            20000);
        if (!ready || m_daemon.state() != QProcess::Running)
            m_why = QStringLiteral("pulseaudio could not start: ") + QString::fromLocal8Bit(m_daemon.readAll()).left(400);
    }
    ~PrivatePulse()
    {
        if (m_daemon.state() == QProcess::Running) {
            m_daemon.terminate();
            if (!m_daemon.waitForFinished(5000)) m_daemon.kill();
            m_daemon.waitForFinished(5000);
        }
    }
    bool running() const { return m_why.isEmpty(); }
    const QString& why() const { return m_why; }
    QString socket() const { return m_folder + QStringLiteral("/native"); }
    QString server() const { return QStringLiteral("unix:") + socket(); }
    QProcessEnvironment clientEnvironment() const
    {
        QProcessEnvironment env = m_env;
        env.insert(QStringLiteral("PULSE_SERVER"), server());
        return env;
    }

private:
    QString m_folder;
    QProcessEnvironment m_env;
    QProcess m_daemon;
    QString m_why;
};

// Above this a sample is sound rather than the silence of the null sink.
constexpr int audibleLevel = 200;

// How long the sound is audible, mixed down to one channel as the test's sink has.
double audibleSeconds(const PcmSound& pcm)
{
    const auto* samples = reinterpret_cast<const qint16*>(pcm.samples.constData());
    std::int64_t audible = 0;
    for (std::int64_t frame = 0; frame < pcm.frames(); ++frame) {
        int sum = 0;
        for (int channel = 0; channel < pcm.channels; ++channel) sum += samples[frame * pcm.channels + channel];
        if (std::abs(sum / pcm.channels) > audibleLevel) ++audible;
    }
    return double(audible) / pcm.sampleRate;
}

// How many samples the 16-bit mono recording holds after its last audible one; -1 while none is.
qsizetype silenceAtTheEnd(const QByteArray& recorded)
{
    const auto* samples = reinterpret_cast<const qint16*>(recorded.constData());
    const qsizetype count = recorded.size() / 2;
    for (qsizetype i = count - 1; i >= 0; --i)
        if (std::abs(int(samples[i])) > audibleLevel) return count - 1 - i;
    return -1;
}

// One daemon for the whole process, stopped with the application: Qt's sound backend connects at
// its first use and stays with that server, so a test run again in the same process must find it.
TempFolder* pulseFolder = nullptr;
PrivatePulse* pulseDaemon = nullptr;

PrivatePulse& processPulse()
{
    if (!pulseDaemon) {
        pulseFolder = new TempFolder;
        pulseDaemon = new PrivatePulse(pulseFolder->path());
        qAddPostRoutine([] {
            delete pulseDaemon;
            delete pulseFolder;
        });
    }
    return *pulseDaemon;
}

}  // namespace

TEST(AudioOutputPulse, AvatarClipReachesTheDefaultDevice)
{
    PrivatePulse& pulse = processPulse();
    if (!pulse.running()) GTEST_SKIP() << pulse.why().toStdString();
    // Qt's sound backend connects at its first use, to this server.
    ::setenv("PULSE_SERVER", pulse.server().toLocal8Bit().constData(), 1);
    ::setenv("PULSE_SINK", "tovrane_null", 1);

    const QString clip = AppBundle::at(TestPaths::bundle()).resourcePath(QStringLiteral("sounds/AuthorAvatar.mp3"));
    ASSERT_FALSE(clip.isEmpty());
    const auto decoded = SoundClip::decode(QUrl::fromLocalFile(clip));
    ASSERT_TRUE(decoded);
    const auto pcm = parsePcmWav(decoded->wav);
    ASSERT_TRUE(pcm);

    QProcess recorder;
    recorder.setProcessEnvironment(pulse.clientEnvironment());
    recorder.start(QStringLiteral("parec"),
                   {QStringLiteral("-d"), QStringLiteral("tovrane_null.monitor"), QStringLiteral("--raw"),
                    QStringLiteral("--format=s16le"), QStringLiteral("--rate=44100"), QStringLiteral("--channels=1"),
                    QStringLiteral("--latency-msec=20")});
    ASSERT_TRUE(recorder.waitForStarted(10000));
    QByteArray recorded;
    const auto drain = [&] {
        while (recorder.waitForReadyRead(0)) { }
        recorded += recorder.readAllStandardOutput();
    };
    // The recorder is running once the monitor delivers (silence).
    ASSERT_TRUE(spinFor(
        [&] {
            drain();
            return recorded.size() > 4410;
        },
        20000));

    const auto output = makeQtAudioOutput();
    auto player = output->makePlayer(decoded->wav);
    ASSERT_TRUE(player);
    ASSERT_TRUE(player->prepareToPlay());
    ASSERT_TRUE(player->play());
    EXPECT_TRUE(player->isPlaying());
    ASSERT_TRUE(spinFor(
        [&] {
            drain();
            return !player->isPlaying();
        },
        30000));
    // What was still on its way to the sink has arrived once the monitor has delivered a third of a
    // second of silence after the last sound.
    spinFor(
        [&] {
            drain();
            return silenceAtTheEnd(recorded) > 44100 / 3;
        },
        20000);
    recorder.terminate();
    recorder.waitForFinished(5000);
    drain();

    const auto* samples = reinterpret_cast<const qint16*>(recorded.constData());
    const qsizetype count = recorded.size() / 2;
    qsizetype first = -1, last = -1, audible = 0;
    for (qsizetype i = 0; i < count; ++i)
        if (std::abs(int(samples[i])) > audibleLevel) {
            if (first < 0) first = i;
            last = i;
            ++audible;
        }
    ASSERT_GE(first, 0) << "the recording is silent";
    // The trimmed clip keeps one window of lead-in and ends at its last audible window: all of it
    // is heard. A loaded machine may starve the sink, which then plays silence in between, so the
    // span may grow; the audible part heard is the clip's own, once.
    const double span = double(last - first + 1) / 44100;
    EXPECT_GE(span, pcm->duration() - 0.1) << "heard " << span << " s of " << pcm->duration() << " s";
    const double heard = double(audible) / 44100;
    EXPECT_NEAR(heard, audibleSeconds(*pcm), 0.1) << "heard " << heard << " s of audible sound";
}
