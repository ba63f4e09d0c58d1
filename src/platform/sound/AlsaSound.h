#pragma once
// The notification sound, played from memory through ALSA on a thread of its own, so the caller
// never waits for it. Without a sound device (or without ALSA's library, which is loaded at the
// first chime) it is simply not heard: no message, no delay.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "online/UpdateCheck.h"

namespace velkora {

// A clip of 16-bit signed little-endian samples, interleaved by channel.
struct PcmClip {
    unsigned rate = 22050;
    unsigned channels = 2;
    std::vector<std::int16_t> samples;
};

// The program's own notification: a short rising two-note chime, about 0.7 seconds.
const PcmClip& notificationClip();

class AlsaSound final : public NotificationSound {
public:
    explicit AlsaSound(const PcmClip& clip = notificationClip());
    // Stops a clip still playing and waits for its thread.
    ~AlsaSound() override;
    AlsaSound(const AlsaSound&) = delete;
    AlsaSound& operator=(const AlsaSound&) = delete;

    // Starts the clip and returns at once; a clip still playing goes on and this one is dropped.
    void play() override;
    // Waits until a clip under way has played to its end.
    void finish();

private:
    void playOnThread();

    const PcmClip& clip_;
    std::mutex mutex_;
    std::thread thread_;
    std::atomic<bool> playing_{false};
    std::atomic<bool> stop_{false};
};

} // namespace velkora
