#include "Platform/AudioOutput.h"
#include "Platform/Sim/SimAudioOutput.h"
#include "Platform/Sim/SimHost.h"
#include "support/TestPaths.h"
#include "Works/SoundClip.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

QUrl fixture(const char* name)
{
    return QUrl::fromLocalFile(TestPaths::fixtures() + QStringLiteral("/sound/") + QLatin1String(name));
}

// Spins the event loop until `done` holds (a decode runs on a thread of its own).
bool waitFor(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 20000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

quint32 u32(const QByteArray& b, int at) { return qFromLittleEndian<quint32>(b.constData() + at); }
quint16 u16(const QByteArray& b, int at) { return qFromLittleEndian<quint16>(b.constData() + at); }

}  // namespace

TEST(SoundClip, LoudnessIsTheRmsOfTheMonoValueNormalisedToThePeak)
{
    // Stereo, two frames a window: (0.5, −0.25) then (0.25, 0.25) as mono values.
    const std::vector<std::int16_t> stereo{16384, 16384, -16384, 0, 8192, 8192, 8192, 8192};
    const auto levels = SoundClip::loudness(stereo, 2, 2);
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_FLOAT_EQ(levels[0], 1.0f);
    EXPECT_NEAR(levels[1], 0.25 / std::sqrt((0.25 + 0.0625) / 2), 1e-6);

    // Windows under 5 % of the peak are exactly 0; a short last window counts.
    const std::vector<std::int16_t> mono{32000, 32000, 1568, 1568, 1700, 1700, 640};
    const auto quiet = SoundClip::loudness(mono, 1, 2);
    ASSERT_EQ(quiet.size(), 4u);
    EXPECT_FLOAT_EQ(quiet[0], 1.0f);
    EXPECT_EQ(quiet[1], 0.0f);
    EXPECT_NEAR(quiet[2], 1700.0 / 32000, 1e-6);
    EXPECT_EQ(quiet[3], 0.0f);
    // Silence (and nothing at all) stays 0.
    EXPECT_EQ(SoundClip::loudness({0, 0, 0, 0}, 1, 2), (std::vector<float>{0, 0}));
    EXPECT_TRUE(SoundClip::loudness({}, 1, 441).empty());
}

TEST(SoundClip, AudibleRangeKeepsOneWindowOfLeadIn)
{
    struct Case {
        std::vector<float> levels;
        std::optional<SoundClip::Range> range;
    };
    const Case cases[] = {
        {{0.5f, 1, 0, 0}, SoundClip::Range{0, 2}},
        {{0, 1, 0.2f, 0}, SoundClip::Range{0, 3}},
        {{0, 0, 0, 0, 0, 1, 0.5f, 0, 0}, SoundClip::Range{4, 7}},
        {{0, 0, 0}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(SoundClip::audibleRange(c.levels), c.range);
}

TEST(SoundClip, WavHeaderIsTheCanonicalOne)
{
    struct Case {
        int channels, rate;
    };
    for (const Case c : {Case{1, 44100}, Case{2, 48000}}) {
        const std::vector<std::int16_t> samples{1, -2, 3, -4};
        const auto wav = SoundClip::wav(samples, c.channels, c.rate);
        ASSERT_TRUE(wav);
        ASSERT_EQ(wav->size(), 44 + 8);
        EXPECT_EQ(wav->left(4), "RIFF");
        EXPECT_EQ(u32(*wav, 4), 36u + 8);
        EXPECT_EQ(wav->mid(8, 8), "WAVEfmt ");
        EXPECT_EQ(u32(*wav, 16), 16u);
        EXPECT_EQ(u16(*wav, 20), 1u);
        EXPECT_EQ(u16(*wav, 22), quint16(c.channels));
        EXPECT_EQ(u32(*wav, 24), quint32(c.rate));
        EXPECT_EQ(u32(*wav, 28), quint32(c.rate * c.channels * 2));
        EXPECT_EQ(u16(*wav, 32), quint16(c.channels * 2));
        EXPECT_EQ(u16(*wav, 34), 16u);
        EXPECT_EQ(wav->mid(36, 4), "data");
        EXPECT_EQ(u32(*wav, 40), 8u);
        EXPECT_EQ(qint16(u16(*wav, 46)), -2);
        // The platform reads back what was written.
        const auto pcm = parsePcmWav(*wav);
        ASSERT_TRUE(pcm);
        EXPECT_EQ(pcm->channels, c.channels);
        EXPECT_EQ(pcm->sampleRate, c.rate);
        EXPECT_EQ(pcm->samples, wav->mid(44));
    }
    // Beyond what the header can say: no file rather than a wrapped field.
    EXPECT_FALSE(SoundClip::wav({0, 0}, 32768, 44100));
    EXPECT_FALSE(SoundClip::wav({0, 0}, 2, 1'100'000'000));
    EXPECT_TRUE(SoundClip::wav({0, 0}, 32767, 44100));
}

TEST(SoundClip, LevelInterpolatesBetweenWindows)
{
    const std::vector<float> levels{0, 1, 0.5f};
    struct Case {
        double at, expected;
    };
    const Case cases[] = {{0, 0},   {0.5, 0.5}, {1.25, 0.875},
                          {2, 0.5}, {2.7, 0.5}, {3, 0},
                          {40, 0},  {-0.1, 0},  {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const auto& c : cases) EXPECT_NEAR(SoundClip::level(levels, c.at), c.expected, 1e-6) << c.at;
    EXPECT_EQ(SoundClip::level({}, 0), 0);
}

TEST(SoundClip, DecodesFixtures)
{
    const auto mono = SoundClip::decode(fixture("mono-44100.mp3"));
    ASSERT_TRUE(mono);
    EXPECT_EQ(mono->step, 441);
    EXPECT_EQ(mono->sampleRate, 44100);
    auto pcm = parsePcmWav(mono->wav);
    ASSERT_TRUE(pcm);
    EXPECT_EQ(pcm->channels, 1);
    EXPECT_EQ(pcm->sampleRate, 44100);
    // The 0.3 s tone with its silent head and tail cut off (one window of lead-in kept).
    EXPECT_NEAR(pcm->duration(), 0.3, 0.04);
    EXPECT_EQ(mono->levels.size(), std::size_t((pcm->frames() + 440) / 441));
    EXPECT_GT(*std::max_element(mono->levels.begin(), mono->levels.end()), 0.99f);

    const auto stereo = SoundClip::decode(fixture("stereo-48000.mp3"));
    ASSERT_TRUE(stereo);
    EXPECT_EQ(stereo->step, 480);
    EXPECT_EQ(stereo->sampleRate, 48000);
    pcm = parsePcmWav(stereo->wav);
    ASSERT_TRUE(pcm);
    EXPECT_EQ(pcm->channels, 2);
    EXPECT_NEAR(pcm->duration(), 0.3, 0.04);
    // Both channels kept: the right one is quieter than the left.
    const auto* s = reinterpret_cast<const qint16*>(pcm->samples.constData());
    double left = 0, right = 0;
    for (qint64 f = 0; f < pcm->frames(); ++f) {
        left += std::abs(s[2 * f]);
        right += std::abs(s[2 * f + 1]);
    }
    EXPECT_GT(right, 0.4 * left);
    EXPECT_LT(right, 0.8 * left);

    // A file cut in the middle gives what was read.
    const auto truncated = SoundClip::decode(fixture("truncated.mp3"));
    ASSERT_TRUE(truncated);
    const auto cut = parsePcmWav(truncated->wav);
    ASSERT_TRUE(cut);
    EXPECT_GT(cut->duration(), 0.05);
    EXPECT_LT(cut->duration(), 0.29);

    EXPECT_FALSE(SoundClip::decode(fixture("silent.mp3")));
    EXPECT_FALSE(SoundClip::decode(fixture("not-audio.mp3")));
    EXPECT_FALSE(SoundClip::decode(fixture("missing.mp3")));
}

class SoundClipPlayback : public ::testing::Test {
protected:
    SimHost::Scope sim;
    SimAudioOutput& sink() { return sim->simAudio(); }
    void settle(SoundClip& clip)
    {
        ASSERT_TRUE(waitFor([&] { return !clip.isDecoding(); }));
    }
};

TEST_F(SoundClipPlayback, TwoPlaysBeforeTheDecodeGiveOnePlayback)
{
    SoundClip clip(fixture("mono-44100.mp3"));
    EXPECT_TRUE(clip.available());
    EXPECT_EQ(clip.level(), 0);
    EXPECT_FALSE(clip.position());
    clip.play();
    clip.play();
    EXPECT_TRUE(clip.isDecoding());
    settle(clip);
    ASSERT_EQ(sink().made().size(), 1u);
    EXPECT_EQ(sink().made()[0].channels, 1);
    ASSERT_EQ(sink().playbacks().size(), 1u);
    EXPECT_EQ(sink().playbacks()[0].from, 0);

    // Playing: the position and the level follow the sink's clock.
    EXPECT_NEAR(*clip.position(), 0, 1e-9);
    EXPECT_LT(clip.level(), 0.5);
    sim->clock().advance(0.1);
    EXPECT_NEAR(*clip.position(), 0.1, 1e-9);
    EXPECT_GT(clip.level(), 0.8);
    // A play while playing changes nothing.
    clip.play();
    EXPECT_EQ(sink().playbacks().size(), 1u);
    EXPECT_NEAR(*clip.position(), 0.1, 1e-9);
    // After the end it is silent and a play starts again from the beginning.
    sim->clock().advance(1.0);
    EXPECT_FALSE(clip.position());
    EXPECT_EQ(clip.level(), 0);
    clip.play();
    ASSERT_EQ(sink().playbacks().size(), 2u);
    EXPECT_EQ(sink().playbacks()[1].from, 0);
    EXPECT_EQ(sink().made().size(), 1u);
}

TEST_F(SoundClipPlayback, ReleaseDuringADecodeWins)
{
    SoundClip clip(fixture("mono-44100.mp3"));
    clip.play();
    clip.release();
    EXPECT_FALSE(clip.isDecoding());
    // The decode still finishes on its queue; its result is dropped.
    ASSERT_TRUE(waitFor([&] { return sink().made().size() == 1; }));
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(sink().playbacks().empty());
    EXPECT_FALSE(clip.loadedPlayer());
    EXPECT_TRUE(clip.available());

    clip.play();
    EXPECT_TRUE(clip.isDecoding());
    settle(clip);
    EXPECT_EQ(sink().made().size(), 2u);
    EXPECT_EQ(sink().playbacks().size(), 1u);
}

TEST_F(SoundClipPlayback, VolumeReachesTheSink)
{
    SoundClip clip(fixture("stereo-48000.mp3"));
    clip.setVolume(0);
    clip.play();
    settle(clip);
    ASSERT_EQ(sink().playbacks().size(), 1u);
    EXPECT_EQ(sink().playbacks()[0].volume, 0.0f);
    clip.setVolume(0.5f);
    EXPECT_EQ(sink().lastVolume(), 0.5f);
    EXPECT_EQ(clip.loadedPlayer()->volume(), 0.5f);
}

TEST_F(SoundClipPlayback, UnusableClipsFail)
{
    SoundClip none(std::nullopt);
    EXPECT_FALSE(none.available());
    none.play();
    EXPECT_FALSE(none.isDecoding());

    SoundClip silent(fixture("silent.mp3"));
    silent.play();
    settle(silent);
    EXPECT_TRUE(silent.isFailed());
    EXPECT_FALSE(silent.available());
    silent.release();
    EXPECT_TRUE(silent.isFailed());

    // A player the output cannot make fails the clip too.
    sink().setFailing(true);
    SoundClip refused(fixture("mono-44100.mp3"));
    refused.play();
    settle(refused);
    EXPECT_FALSE(refused.available());
    EXPECT_TRUE(sink().playbacks().empty());
}
