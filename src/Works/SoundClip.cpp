#include "Works/SoundClip.h"

#include "Base/LazyLibrary.h"
#include "Base/SerialQueue.h"
#include "Platform/AudioOutput.h"
#include "Works/Mpg123Library.h"

#include <QFile>
#include <QtEndian>

#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

// What the background decode holds of the clip: the clip, while it exists.
struct SoundClip::Life {
    SoundClip* clip;
};

SoundClip::SoundClip(std::optional<QUrl> url, AudioOutput* output)
    : url(std::move(url)), m_output(output), m_life(std::make_shared<Life>(Life{this}))
{
}

SoundClip::~SoundClip()
{
    m_life->clip = nullptr;
    m_life.reset();
    // Finishes a decode under way; its result finds no clip.
    m_queue.reset();
}

std::optional<double> SoundClip::position() const
{
    if (player && player->isPlaying()) return player->currentTime();
    return std::nullopt;
}

double SoundClip::level() const
{
    if (!player || !player->isPlaying() || levels.empty()) return 0;
    return level(levels, player->currentTime() * sampleRate / step);
}

void SoundClip::play()
{
    if (!available()) return;
    if (player) {
        if (player->isPlaying()) return;
        player->setCurrentTime(0);
        player->play();
        return;
    }
    playWhenReady = true;
    prepare();
}

void SoundClip::prepare()
{
    if (!url || player || decoding || failed) return;
    decoding = true;
    const std::uint64_t g = generation;
    if (!m_queue) m_queue = std::make_unique<SerialQueue>(QStringLiteral("Tovrane.SoundClip"), QualityOfService::userInitiated);
    AudioOutput& output = m_output ? *m_output : hostAudioOutput();
    std::weak_ptr<Life> weak = m_life;
    m_queue->async([weak, g, &output, file = *url] {
        std::shared_ptr<AudioPlayer> made;
        auto decoded = decode(file);
        if (decoded) {
            made = output.makePlayer(decoded->wav);
            if (made) made->prepareToPlay();
        }
        MainQueue::async([weak, g, made, decoded = std::move(decoded)]() mutable {
            const auto life = weak.lock();
            if (!life || !life->clip) return;
            SoundClip& clip = *life->clip;
            if (clip.generation != g) return;
            clip.decoding = false;
            if (made && decoded && !decoded->levels.empty()) {
                made->setVolume(clip.m_volume);
                clip.levels = std::move(decoded->levels);
                clip.step = decoded->step;
                clip.sampleRate = decoded->sampleRate;
                clip.player = std::move(made);
                if (clip.playWhenReady) {
                    clip.playWhenReady = false;
                    clip.player->setCurrentTime(0);
                    clip.player->play();
                }
            } else {
                clip.failed = true;
                clip.playWhenReady = false;
            }
        });
    });
}

void SoundClip::release()
{
    ++generation;
    if (player) {
        player->stop();
        player.reset();
    }
    levels.clear();
    decoding = false;
    playWhenReady = false;
}

void SoundClip::setVolume(float volume)
{
    m_volume = volume;
    if (player) player->setVolume(volume);
}

// ---- pure functions ----

std::vector<float> SoundClip::loudness(const std::vector<std::int16_t>& samples, int channels, int step)
{
    std::vector<float> values;
    const std::size_t frames = samples.size() / std::size_t(channels);
    for (std::size_t c = 0; c < frames; c += std::size_t(step)) {
        const std::size_t end = std::min(c + std::size_t(step), frames);
        double sum = 0;
        for (std::size_t f = c; f < end; ++f) {
            double mono = 0;
            for (int ch = 0; ch < channels; ++ch) mono += samples[f * std::size_t(channels) + std::size_t(ch)];
            mono /= double(channels) * 32768.0;
            sum += mono * mono;
        }
        values.push_back(float(std::sqrt(sum / double(end - c))));
    }
    float peak = 0;
    for (float v : values) peak = std::max(peak, v);
    for (float& v : values) v = (peak > 0 && v / peak >= 0.05f) ? v / peak : 0.0f;
    return values;
}

std::optional<SoundClip::Range> SoundClip::audibleRange(const std::vector<float>& levels)
{
    const auto first = std::find_if(levels.begin(), levels.end(), [](float v) { return v > 0; });
    if (first == levels.end()) return std::nullopt;
    const auto last = std::find_if(levels.rbegin(), levels.rend(), [](float v) { return v > 0; });
    const int f = int(first - levels.begin());
    const int l = int(levels.rend() - last) - 1;
    return Range{std::max(f - 1, 0), l + 1};
}

std::optional<QByteArray> SoundClip::wav(const std::vector<std::int16_t>& samples, int channels, int sampleRate)
{
    const std::uint64_t dataSize = std::uint64_t(samples.size()) * 2;
    if (channels < 1 || channels > 32767 || sampleRate < 1
        || std::int64_t(sampleRate) * channels > std::int64_t(std::numeric_limits<std::int32_t>::max())
        || dataSize > 0xFFFFFFFFull - 36 || dataSize > std::uint64_t(std::numeric_limits<qsizetype>::max() - 44))
        return std::nullopt;
    QByteArray out(qsizetype(44 + dataSize), Qt::Uninitialized);
    auto* b = reinterpret_cast<uchar*>(out.data());
    std::memcpy(b, "RIFF", 4);
    qToLittleEndian<quint32>(quint32(36 + dataSize), b + 4);
    std::memcpy(b + 8, "WAVE", 4);
    std::memcpy(b + 12, "fmt ", 4);
    qToLittleEndian<quint32>(16, b + 16);
    qToLittleEndian<quint16>(1, b + 20);
    qToLittleEndian<quint16>(quint16(channels), b + 22);
    qToLittleEndian<quint32>(quint32(sampleRate), b + 24);
    qToLittleEndian<quint32>(quint32(sampleRate * channels * 2), b + 28);
    qToLittleEndian<quint16>(quint16(channels * 2), b + 32);
    qToLittleEndian<quint16>(16, b + 34);
    std::memcpy(b + 36, "data", 4);
    qToLittleEndian<quint32>(quint32(dataSize), b + 40);
    for (std::size_t i = 0; i < samples.size(); ++i) qToLittleEndian<qint16>(samples[i], b + 44 + 2 * i);
    return out;
}

double SoundClip::level(const std::vector<float>& levels, double at)
{
    if (std::isnan(at) || at < 0) return 0;
    if (at >= double(levels.size())) return 0;
    const std::size_t i = std::size_t(at);
    const double frac = at - double(i);
    if (i + 1 < levels.size()) return (1 - frac) * levels[i] + frac * levels[i + 1];
    return levels[i];
}

namespace {

struct Mpg123Handle {
    mpg123_handle* handle = nullptr;
    bool open = false;
    ~Mpg123Handle()
    {
        if (open) mpg123_close(handle);
        if (handle) mpg123_delete(handle);
    }
};

}  // namespace

std::optional<SoundClip::Decoded> SoundClip::decode(const QUrl& url)
{
    if (!url.isLocalFile() || !LazyLibrary::available(Mpg123Library::soname)) return std::nullopt;
    int error = MPG123_OK;
    Mpg123Handle mh;
    mh.handle = mpg123_new(nullptr, &error);
    if (!mh.handle) return std::nullopt;
    mpg123_param(mh.handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    // 16-bit signed output at the file's own rate and channels.
    mpg123_format_none(mh.handle);
    const long* rates = nullptr;
    std::size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (std::size_t i = 0; i < rateCount; ++i)
        mpg123_format(mh.handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open(mh.handle, QFile::encodeName(url.toLocalFile()).constData()) != MPG123_OK) return std::nullopt;
    mh.open = true;
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_getformat(mh.handle, &rate, &channels, &encoding) != MPG123_OK) return std::nullopt;
    if (channels <= 0 || rate < 100 || encoding != MPG123_ENC_SIGNED_16) return std::nullopt;
    // Keep this format to the end.
    mpg123_format_none(mh.handle);
    mpg123_format(mh.handle, rate, channels, encoding);

    std::vector<std::int16_t> samples;
    const off_t length = mpg123_length(mh.handle);
    if (length > 0 && length < (off_t(1) << 28)) samples.reserve(std::size_t(length) * std::size_t(channels));
    std::vector<unsigned char> buffer(16384 * std::size_t(channels) * 2);
    for (;;) {
        std::size_t done = 0;
        const int result = mpg123_read(mh.handle, buffer.data(), buffer.size(), &done);
        const std::size_t count = done / 2;
        const auto* s = reinterpret_cast<const std::int16_t*>(buffer.data());
        samples.insert(samples.end(), s, s + count);
        if (result == MPG123_NEW_FORMAT) continue;
        if (result != MPG123_OK || done == 0) break;
    }
    // Whole frames only.
    samples.resize(samples.size() - samples.size() % std::size_t(channels));

    const int step = int(rate) / 100;
    const auto all = loudness(samples, channels, step);
    const auto range = audibleRange(all);
    if (!range) return std::nullopt;
    const std::size_t from = std::size_t(range->lower) * std::size_t(step) * std::size_t(channels);
    const std::size_t to = std::min(std::size_t(range->upper) * std::size_t(step) * std::size_t(channels), samples.size());
    std::vector<std::int16_t> trimmed(samples.begin() + std::ptrdiff_t(from), samples.begin() + std::ptrdiff_t(to));
    auto bytes = wav(trimmed, channels, int(rate));
    if (!bytes) return std::nullopt;
    Decoded decoded;
    decoded.wav = std::move(*bytes);
    decoded.levels = loudness(trimmed, channels, step);
    decoded.step = step;
    decoded.sampleRate = double(rate);
    return decoded;
}
