// The program's own boxes under a Chinese input method that is switched on: fcitx5 and IBus with
// pinyin, each on a private session bus, and keys pressed on the keyboard (XTest). The coordinate
// boxes, the letter string and the serial number take plain keys; the account and the grid boxes
// keep the input method for the Chinese typed there.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "support/x11/InputMethod.h"
#include "support/x11/XServer.h"

namespace velkora::testing {
namespace {

using namespace std::chrono_literals;

// The main window and the card editor in a process of their own that reports what happens in
// them (tests/support/x11/WindowProbe.cpp) and takes "focus" commands.
class WindowProbe {
public:
    explicit WindowProbe(const std::string& program)
    {
        int toProbe[2];
        if (pipe2(toProbe, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        // The probe reads its commands on standard input: the pipe's read end for the time it is
        // started, then closed here.
        const int savedIn = dup(STDIN_FILENO);
        dup2(toProbe[0], STDIN_FILENO);
        pid_ = spawnWithPipe({program}, &fd_, true);
        dup2(savedIn, STDIN_FILENO);
        close(savedIn);
        close(toProbe[0]);
        commands_ = toProbe[1];
        if (!waitFor([](const std::string& line) { return line == "ready"; }, 30s)) {
            stopProcess(pid_);
            throw std::runtime_error("the window probe did not get ready");
        }
    }
    ~WindowProbe()
    {
        stopProcess(pid_);
        close(fd_);
        close(commands_);
    }
    WindowProbe(const WindowProbe&) = delete;
    WindowProbe& operator=(const WindowProbe&) = delete;

    // Gives the control the focus and waits until it has it.
    bool focus(const std::string& control)
    {
        const std::string command = "focus " + control + "\n";
        if (write(commands_, command.data(), command.size()) != static_cast<ssize_t>(command.size()))
            return false;
        return waitFor([&](const std::string& line) { return line == "focus " + control; }, 15s);
    }

    // Reads reports until one satisfies `done` (true) or none comes for `quiet` (false).
    bool waitFor(const std::function<bool(const std::string&)>& done, std::chrono::milliseconds quiet)
    {
        for (;;) {
            const auto line = lines_.read(quiet);
            if (!line)
                return false;
            seen.push_back(*line);
            if (done(*line))
                return true;
        }
    }
    bool waitLine(const std::string& expected, std::chrono::milliseconds quiet = 15s)
    {
        return waitFor([&](const std::string& line) { return line == expected; }, quiet);
    }

    // Every report read so far.
    std::vector<std::string> seen;

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    int commands_ = -1;
    LineReader lines_{fd_};
};

void press(const std::string& keys)
{
    ASSERT_EQ(runProgram({"xdotool", "key", "--delay", "30", keys}), 0) << keys;
}

// Reports about `control` whose kind is one of the input method's ("preedit", "commit").
std::vector<std::string> inputMethodReports(const std::vector<std::string>& seen, const std::string& control)
{
    std::vector<std::string> found;
    for (const std::string& line : seen)
        if (line.rfind("preedit " + control, 0) == 0 || line.rfind("commit " + control, 0) == 0)
            found.push_back(line);
    return found;
}

class InputMethodInTheWindows : public ::testing::TestWithParam<InputMethodKind> {
protected:
    // Pinyin is on in `control`: a letter from its own key starts a composition there, which is
    // then cancelled. A box reaches the input method a moment after it has the focus; until then
    // letters pass, and are taken back.
    bool composes(const std::string& control)
    {
        for (int attempt = 0; attempt < 20; ++attempt) {
            press("a");
            if (probe.waitFor([&](const std::string& line) { return line.rfind("preedit " + control, 0) == 0; }, 500ms)) {
                press("Escape");
                return true;
            }
            press("BackSpace");
        }
        return false;
    }

    InputMethod im{GetParam()};
    WindowProbe probe{VELKORA_WINDOW_PROBE};
};

TEST_P(InputMethodInTheWindows, CoordinatesLettersAndSerialTakePlainKeysWhileChineseBoxesCompose)
{
    // The input method serves this program: the editor's account box composes.
    ASSERT_TRUE(probe.focus("editor/密保帐号"));
    ASSERT_TRUE(composes("editor/密保帐号")) << "pinyin is not on in the program's own Chinese box";

    // "a1", a pause, "b2", Enter: the boxes show A1 and B2 and the card's answers are shown.
    ASSERT_TRUE(probe.focus("main/编辑框4"));
    press("a");
    press("1");
    EXPECT_TRUE(probe.waitLine("text main/编辑框4 A1")) << "the first box did not show A1";
    EXPECT_TRUE(probe.waitLine("focus main/编辑框5")) << "the pause after A1 did not move on to the second box";
    press("b");
    press("2");
    EXPECT_TRUE(probe.waitLine("text main/编辑框5 B2")) << "the second box did not show B2";
    press("Return");
    EXPECT_TRUE(probe.waitLine("result 12||Ab||")) << "Enter did not query A1 B2";

    // The editor's letter string and serial number: capitals and commas, small letters and digits.
    ASSERT_TRUE(probe.focus("editor/坐标字母串框"));
    press("ctrl+a");
    for (const char* key : {"a", "comma", "b", "comma", "c"})
        press(key);
    EXPECT_TRUE(probe.waitLine("text editor/坐标字母串框 A,B,C"));
    ASSERT_TRUE(probe.focus("editor/密保序列号"));
    press("ctrl+a");
    for (const char* key : {"s", "n", "9"})
        press(key);
    EXPECT_TRUE(probe.waitLine("text editor/密保序列号 sn9"));

    // The grid box still composes: the plain boxes left the input method on for the others.
    ASSERT_TRUE(probe.focus("editor/密保卡内容"));
    EXPECT_TRUE(composes("editor/密保卡内容")) << "pinyin was switched off for the grid box";
    EXPECT_TRUE(im.pinyinOn());

    probe.waitFor([](const std::string&) { return false; }, 300ms);
    for (const char* control : {"main/编辑框4", "main/编辑框5", "main/编辑框6", "editor/坐标字母串框", "editor/密保序列号"})
        EXPECT_EQ(inputMethodReports(probe.seen, control), std::vector<std::string>{}) << control;
    for (const std::string& line : probe.seen)
        EXPECT_NE(line.rfind("message ", 0), 0u) << line;
}

INSTANTIATE_TEST_SUITE_P(Pinyin, InputMethodInTheWindows, ::testing::Values(InputMethodKind::Fcitx5, InputMethodKind::IBus),
                         [](const ::testing::TestParamInfo<InputMethodKind>& test) {
                             return std::string(inputMethodName(test.param));
                         });

} // namespace
} // namespace velkora::testing
