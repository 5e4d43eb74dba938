#pragma once

#include <QByteArray>
#include <QUrl>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class AudioOutput;
class AudioPlayer;
class SerialQueue;

// A short sound from the bundle that tells, while it plays, how loud it is at the current instant.
// Decoded on the first request to play, on a queue of its own: the MP3 is read as 16-bit PCM, its
// silent head and tail are cut off, a loudness envelope with one value per 10 ms is computed and
// the trimmed samples are played from an in-memory WAV file. Main thread.
class SoundClip {
public:
    struct Decoded {
        QByteArray wav;
        std::vector<float> levels;
        int step = 1;
        double sampleRate = 44100;
    };
    // An index range [lower, upper).
    struct Range {
        int lower = 0;
        int upper = 0;
        bool operator==(const Range&) const = default;
    };

    // The output defaults to the host's.
    explicit SoundClip(std::optional<QUrl> url, AudioOutput* output = nullptr);
    ~SoundClip();
    SoundClip(const SoundClip&) = delete;
    SoundClip& operator=(const SoundClip&) = delete;

    bool available() const { return url.has_value() && !failed; }
    // Seconds into the sound while it plays.
    std::optional<double> position() const;
    double level() const;
    void play();
    void prepare();
    void release();
    float volume() const { return m_volume; }
    // Also applied to a loaded player.
    void setVolume(float volume);
    bool isDecoding() const { return decoding; }
    bool isFailed() const { return failed; }
    AudioPlayer* loadedPlayer() const { return player.get(); }

    // Pure functions, usable on any thread.
    static std::optional<Decoded> decode(const QUrl& url);
    static std::vector<float> loudness(const std::vector<std::int16_t>& samples, int channels, int step);
    static std::optional<Range> audibleRange(const std::vector<float>& levels);
    // The WAV file of the samples; none when they do not fit its header (channels above 32767,
    // rate × channels above 2³¹ − 1, or more than 2³² − 37 bytes of data).
    static std::optional<QByteArray> wav(const std::vector<std::int16_t>& samples, int channels, int sampleRate);
    static double level(const std::vector<float>& levels, double at);

private:
    struct Life;

    std::optional<QUrl> url;
    std::vector<float> levels;
    int step = 1;
    double sampleRate = 44100;
    std::shared_ptr<AudioPlayer> player;
    bool failed = false;
    bool decoding = false;
    bool playWhenReady = false;
    std::uint64_t generation = 0;
    float m_volume = 1.0f;

    AudioOutput* m_output;
    std::shared_ptr<Life> m_life;
    std::unique_ptr<SerialQueue> m_queue;
};
