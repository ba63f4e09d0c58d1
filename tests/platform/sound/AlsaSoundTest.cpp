#include "platform/sound/AlsaSound.h"

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace velkora {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// Whether ALSA's library is mapped into this process.
bool alsaLoaded()
{
    std::ifstream maps("/proc/self/maps");
    const std::string all((std::istreambuf_iterator<char>(maps)), {});
    return all.find("libasound.so") != std::string::npos;
}

// First in this file: a program that plays no chime never loads the library (the first test to
// play one loads it for the rest of the process).
TEST(AlsaSound, TheLibraryIsLoadedAtTheFirstChimeOnly)
{
    TempDir dir;
    std::ofstream(dir / "asound.conf") << "pcm.!default { type null }\n";
    ScopedEnv config("ALSA_CONFIG_PATH", dir.file("asound.conf").c_str());
    AlsaSound sound;
    EXPECT_FALSE(alsaLoaded()) << "made, nothing played yet";
    sound.play();
    sound.finish();
    EXPECT_TRUE(alsaLoaded()) << "once a chime has played";
}

// ALSA reads its configuration from ALSA_CONFIG_PATH: here a default device that writes every
// sample it is given into a file, so the test hears what a loudspeaker would.
TEST(AlsaSound, TheWholeClipGoesToTheDefaultDevice)
{
    TempDir dir;
    const std::string out = dir.file("played.raw");
    std::ofstream(dir / "asound.conf") << "pcm.!default { type file slave.pcm { type null } file \"" << out
                                       << "\" format \"raw\" }\n";
    ScopedEnv config("ALSA_CONFIG_PATH", dir.file("asound.conf").c_str());

    const PcmClip& clip = notificationClip();
    ASSERT_EQ(clip.channels, 2u);
    ASSERT_EQ(clip.rate, 22050u);
    ASSERT_GT(clip.samples.size(), 22050u); // more than a quarter of a second of two channels
    {
        AlsaSound sound(clip);
        sound.play();
        sound.play(); // while one is playing, another start does not overlap it
        sound.finish();
    }
    std::ifstream in(out, std::ios::binary);
    const std::string played((std::istreambuf_iterator<char>(in)), {});
    const std::string expected(reinterpret_cast<const char*>(clip.samples.data()), clip.samples.size() * 2);
    EXPECT_EQ(played.size(), expected.size());
    EXPECT_TRUE(played == expected);
}

TEST(AlsaSound, WithoutADeviceThereIsSilenceAndNoError)
{
    TempDir dir;
    std::ofstream(dir / "asound.conf") << "# no devices at all\n";
    ScopedEnv config("ALSA_CONFIG_PATH", dir.file("asound.conf").c_str());
    AlsaSound sound;
    sound.play();
    sound.finish();
    SUCCEED();
}

} // namespace
} // namespace velkora
