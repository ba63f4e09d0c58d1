#include "platform/sound/AlsaSound.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>

#include <cmath>
#include <cstdarg>
#include <numbers>
#include <type_traits>

namespace velkora {
namespace {

// ALSA prints its complaints (no card, no configuration) to stderr unless told otherwise.
void silentErrors(const char*, int, const char*, int, const char*, ...) {}

// The part of libasound that plays a clip. The library is loaded at the first chime rather than
// linked: most starts play none, and then neither it nor its configuration is read.
struct Alsa {
    decltype(&snd_lib_error_set_handler) setErrorHandler = nullptr;
    decltype(&snd_pcm_open) open = nullptr;
    decltype(&snd_pcm_set_params) setParams = nullptr;
    decltype(&snd_pcm_writei) writei = nullptr;
    decltype(&snd_pcm_recover) recover = nullptr;
    decltype(&snd_pcm_drop) drop = nullptr;
    decltype(&snd_pcm_drain) drain = nullptr;
    decltype(&snd_pcm_close) close = nullptr;
};

// The library's functions, or nullptr where it is not installed (then there is silence). Loaded
// once, for the life of the process.
const Alsa* alsa()
{
    static const Alsa* const loaded = []() -> const Alsa* {
        void* library = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return nullptr;
        static Alsa functions;
        bool complete = true;
        const auto bind = [&](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(library, name));
            complete = complete && function != nullptr;
        };
        bind(functions.setErrorHandler, "snd_lib_error_set_handler");
        bind(functions.open, "snd_pcm_open");
        bind(functions.setParams, "snd_pcm_set_params");
        bind(functions.writei, "snd_pcm_writei");
        bind(functions.recover, "snd_pcm_recover");
        bind(functions.drop, "snd_pcm_drop");
        bind(functions.drain, "snd_pcm_drain");
        bind(functions.close, "snd_pcm_close");
        return complete ? &functions : nullptr;
    }();
    return loaded;
}

PcmClip makeChime()
{
    PcmClip clip;
    constexpr double Seconds = 0.7;
    const auto frames = static_cast<std::size_t>(clip.rate * Seconds);
    clip.samples.resize(frames * clip.channels);
    // Two notes, E6 then A6, each with a quick attack and a bell-like decay.
    const double notes[2] = {1318.51, 1760.0};
    const std::size_t half = frames / 2;
    for (std::size_t i = 0; i < frames; ++i) {
        const std::size_t start = i < half ? 0 : half;
        const double t = static_cast<double>(i - start) / clip.rate;
        const double attack = std::min(1.0, t / 0.005);
        const double envelope = attack * std::exp(-t * 7.0);
        const double f = notes[i < half ? 0 : 1];
        const double value = envelope * (0.8 * std::sin(2 * std::numbers::pi * f * t) +
                                         0.2 * std::sin(4 * std::numbers::pi * f * t));
        const auto sample = static_cast<std::int16_t>(std::lround(value * 0.35 * 32767));
        for (unsigned c = 0; c < clip.channels; ++c)
            clip.samples[i * clip.channels + c] = sample;
    }
    return clip;
}

} // namespace

const PcmClip& notificationClip()
{
    static const PcmClip clip = makeChime();
    return clip;
}

AlsaSound::AlsaSound(const PcmClip& clip) : clip_(clip) {}

AlsaSound::~AlsaSound()
{
    stop_ = true;
    std::lock_guard lock(mutex_);
    if (thread_.joinable())
        thread_.join();
}

void AlsaSound::finish()
{
    std::lock_guard lock(mutex_);
    if (thread_.joinable())
        thread_.join();
}

void AlsaSound::play()
{
    std::lock_guard lock(mutex_);
    if (playing_)
        return;
    if (thread_.joinable())
        thread_.join(); // the last clip has ended
    playing_ = true;
    thread_ = std::thread([this] {
        playOnThread();
        playing_ = false;
    });
}

void AlsaSound::playOnThread()
{
    const Alsa* const a = alsa();
    if (a == nullptr)
        return; // no ALSA library: silence
    a->setErrorHandler(&silentErrors);
    snd_pcm_t* pcm = nullptr;
    if (a->open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0)
        return; // no sound device: silence
    if (a->setParams(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, clip_.channels, clip_.rate, 1,
                     200000) == 0) {
        const std::size_t frames = clip_.samples.size() / clip_.channels;
        std::size_t done = 0;
        while (done < frames && !stop_) {
            const std::size_t chunk = std::min<std::size_t>(frames - done, 1024);
            const snd_pcm_sframes_t n = a->writei(pcm, clip_.samples.data() + done * clip_.channels, chunk);
            if (n < 0) {
                if (a->recover(pcm, static_cast<int>(n), 1) < 0)
                    break;
                continue;
            }
            done += static_cast<std::size_t>(n);
        }
        if (stop_)
            a->drop(pcm);
        else
            a->drain(pcm);
    }
    a->close(pcm);
}

} // namespace velkora
