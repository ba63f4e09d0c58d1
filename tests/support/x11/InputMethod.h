#pragma once
// A Chinese input method with pinyin switched on, serving the programs started after it on the
// private X server: fcitx5 (with its Chinese add-ons) or IBus (with libpinyin), each on a session
// bus of its own and with a configuration in a temporary directory, so nothing of the machine's
// own desktop is used or changed. And the login fields of a GTK and a Qt program that use it.

#include <chrono>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/x11/XServer.h"

namespace velkora::testing {

enum class InputMethodKind { Fcitx5, IBus };

inline const char* inputMethodName(InputMethodKind kind) { return kind == InputMethodKind::Fcitx5 ? "fcitx5" : "ibus"; }

class InputMethod {
public:
    explicit InputMethod(InputMethodKind kind) : kind_(kind)
    {
        std::filesystem::create_directories(dir_ / "config/fcitx5");
        std::filesystem::create_directories(dir_ / "home");
        std::filesystem::create_directories(dir_ / "runtime");
        std::filesystem::permissions(dir_ / "runtime", std::filesystem::perms::owner_all);
        // Pinyin as the input method, on in every new field.
        std::ofstream(dir_ / "config/fcitx5/profile") << "[Groups/0]\nName=Default\nDefault Layout=us\nDefaultIM=pinyin\n\n"
                                                         "[Groups/0/Items/0]\nName=keyboard-us\nLayout=\n\n"
                                                         "[Groups/0/Items/1]\nName=pinyin\nLayout=\n\n"
                                                         "[GroupOrder]\n0=Default\n";
        std::ofstream(dir_ / "config/fcitx5/config") << "[Behavior]\nActiveByDefault=True\nShareInputState=No\n";

        int busOut = -1;
        bus_ = spawnWithPipe({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"}, &busOut, true);
        LineReader lines(busOut);
        const auto address = lines.read(std::chrono::seconds(10));
        close(busOut);
        if (!address || address->empty())
            throw std::runtime_error("the private session bus did not start");

        const char* name = kind == InputMethodKind::Fcitx5 ? "fcitx" : "ibus";
        const std::string modifiers = std::string("@im=") + name;
        env_.emplace_back(std::make_unique<ScopedEnv>("DBUS_SESSION_BUS_ADDRESS", address->c_str()));
        env_.emplace_back(std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", (dir_ / "config").c_str()));
        env_.emplace_back(std::make_unique<ScopedEnv>("XDG_DATA_HOME", (dir_ / "data").c_str()));
        env_.emplace_back(std::make_unique<ScopedEnv>("XDG_CACHE_HOME", (dir_ / "cache").c_str()));
        env_.emplace_back(std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", (dir_ / "runtime").c_str()));
        env_.emplace_back(std::make_unique<ScopedEnv>("HOME", (dir_ / "home").c_str()));
        env_.emplace_back(std::make_unique<ScopedEnv>("GTK_IM_MODULE", name));
        env_.emplace_back(std::make_unique<ScopedEnv>("QT_IM_MODULE", name));
        env_.emplace_back(std::make_unique<ScopedEnv>("XMODIFIERS", modifiers.c_str()));
        env_.emplace_back(std::make_unique<ScopedEnv>("NO_AT_BRIDGE", "1"));

        if (kind == InputMethodKind::Fcitx5) {
            daemon_ = spawnWithPipe({"fcitx5", "--replace"}, nullptr, true);
            // Ready once the pinyin engine is loaded (it is loaded in the background).
            waitFor([] {
                return programOutput({"dbus-send", "--session", "--print-reply", "--dest=org.fcitx.Fcitx5", "/controller",
                                      "org.fcitx.Fcitx.Controller1.AddonForIM", "string:pinyin"})
                           .find("\"pinyin\"") != std::string::npos;
            });
        } else {
            daemon_ = spawnWithPipe({"ibus-daemon", "--xim", "--panel=disable", "--replace"}, nullptr, true);
            // (Its exit status says nothing: the engine's name is read back instead.)
            waitFor([] {
                programOutput({"ibus", "engine", "libpinyin"});
                return programOutput({"ibus", "engine"}).rfind("libpinyin", 0) == 0;
            });
        }
    }
    ~InputMethod()
    {
        stopProcess(daemon_);
        stopProcess(bus_);
    }
    InputMethod(const InputMethod&) = delete;
    InputMethod& operator=(const InputMethod&) = delete;

    InputMethodKind kind() const { return kind_; }

    // Whether pinyin is still the input method, and on in the focused field (fcitx5: its state is
    // per field; IBus: the engine is global).
    bool pinyinOn() const
    {
        if (kind_ == InputMethodKind::Fcitx5) {
            const std::string state = programOutput({"dbus-send", "--session", "--print-reply", "--dest=org.fcitx.Fcitx5",
                                                     "/controller", "org.fcitx.Fcitx.Controller1.State"});
            const std::string current = programOutput({"dbus-send", "--session", "--print-reply", "--dest=org.fcitx.Fcitx5",
                                                       "/controller", "org.fcitx.Fcitx.Controller1.CurrentInputMethod"});
            return state.find("int32 2") != std::string::npos && current.find("\"pinyin\"") != std::string::npos;
        }
        return programOutput({"ibus", "engine"}).rfind("libpinyin", 0) == 0;
    }

private:
    template <class Done>
    static void waitFor(Done done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (std::chrono::steady_clock::now() >= end)
                throw std::runtime_error("the input method did not start");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    InputMethodKind kind_;
    TempDir dir_;
    pid_t bus_ = -1;
    pid_t daemon_ = -1;
    std::vector<std::unique_ptr<ScopedEnv>> env_;
};

enum class FieldKind { Gtk, Qt };

// The login field of another program, focused, using the input method of the environment.
class FieldTarget {
public:
    // `qtProgram`: the Qt field target's executable; `gtkScript`: the GTK one's Python script.
    FieldTarget(FieldKind kind, const std::string& qtProgram, const std::string& gtkScript)
    {
        // Debian's Python, whatever else comes first in PATH: the GTK bindings are Debian's.
        const std::vector<std::string> args =
            kind == FieldKind::Qt ? std::vector<std::string>{qtProgram} : std::vector<std::string>{"/usr/bin/python3", gtkScript};
        pid_ = spawnWithPipe(args, &fd_, true);
        for (;;) {
            const auto line = lines_.read(std::chrono::seconds(15));
            if (!line) {
                stopProcess(pid_);
                throw std::runtime_error("the field target did not take the focus");
            }
            if (line->rfind("ready", 0) == 0)
                break;
        }
    }
    ~FieldTarget()
    {
        stopProcess(pid_);
        if (fd_ >= 0)
            close(fd_);
    }
    FieldTarget(const FieldTarget&) = delete;
    FieldTarget& operator=(const FieldTarget&) = delete;

    // Reads reports until the text is `expected` or nothing comes for `quiet`; the text then.
    std::string waitText(const std::string& expected, std::chrono::milliseconds quiet = std::chrono::milliseconds(20000))
    {
        waitUntil([&] { return text_ == expected; }, quiet);
        return text_;
    }
    // Reads reports until the composition is non-empty or nothing comes for `quiet`; it then.
    std::string waitPreedit(std::chrono::milliseconds quiet = std::chrono::milliseconds(20000))
    {
        waitUntil([&] { return !preedit_.empty(); }, quiet);
        return preedit_;
    }
    // Whatever reports come within `period`; the composition then.
    std::string settle(std::chrono::milliseconds period)
    {
        waitUntil([] { return false; }, period);
        return preedit_;
    }
    const std::string& text() const { return text_; }

private:
    template <class Done>
    void waitUntil(Done done, std::chrono::milliseconds quiet)
    {
        while (!done()) {
            const auto line = lines_.read(quiet);
            if (!line)
                return;
            if (line->rfind("text ", 0) == 0 || *line == "text")
                text_ = line->size() > 5 ? line->substr(5) : "";
            else if (line->rfind("preedit", 0) == 0)
                preedit_ = line->size() > 8 ? line->substr(8) : "";
        }
    }

    pid_t pid_ = -1;
    int fd_ = -1;
    LineReader lines_{fd_};
    std::string text_;
    std::string preedit_;
};

} // namespace velkora::testing
