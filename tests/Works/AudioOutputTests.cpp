#include "Platform/AudioOutput.h"
#include "Platform/Sim/SimAudioOutput.h"
#include "Platform/Sim/SimHost.h"
#include "Works/SoundClip.h"

#include <gtest/gtest.h>

TEST(AudioOutput, SimulatedSinkRecordsWhatItWasGiven)
{
    SimHost::Scope sim;
    const auto wav = SoundClip::wav(std::vector<std::int16_t>(44100, 1000), 1, 44100);
    ASSERT_TRUE(wav);
    auto player = hostAudioOutput().makePlayer(*wav);
    ASSERT_TRUE(player);
    EXPECT_DOUBLE_EQ(player->duration(), 1.0);
    player->setVolume(0.25f);
    player->play();
    sim->clock().advance(0.4);
    EXPECT_NEAR(player->currentTime(), 0.4, 1e-9);
    player->stop();
    EXPECT_FALSE(player->isPlaying());
    EXPECT_NEAR(player->currentTime(), 0.4, 1e-9);
    player->play();
    sim->clock().advance(0.7);
    EXPECT_FALSE(player->isPlaying());
    const auto playbacks = sim->simAudio().playbacks();
    ASSERT_EQ(playbacks.size(), 2u);
    EXPECT_EQ(playbacks[0].volume, 0.25f);
    EXPECT_TRUE(playbacks[0].stoppedAt);
    EXPECT_NEAR(playbacks[1].from, 0.4, 1e-9);
    EXPECT_EQ(sim->simAudio().made()[0].frames, 44100);
    EXPECT_FALSE(hostAudioOutput().makePlayer(QByteArray("RIFF....WAVEnot a wav")));
}
