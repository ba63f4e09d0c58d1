/*
 * Tests that parseCommandLine accepts exactly no argument (Start) or a single "--type" or
 * "--toggle", and turns everything else into Usage. It also tests that commandName and
 * commandFromName round-trip both commands, and that an unknown name leaves the output unchanged.
 */
#include "startup/CommandLine.h"

#include <gtest/gtest.h>

#include <string>

namespace velkora {
namespace {

struct LineCase {
    std::vector<std::string_view> arguments;
    CommandLineAction action;
};

TEST(CommandLine, TwoCommandsAndNothingElse)
{
    // Matching is exact and case-sensitive, and any second argument, even a repeat, gives Usage.
    const LineCase cases[] = {
        {{}, CommandLineAction::Start},
        {{"--type"}, CommandLineAction::Type},
        {{"--toggle"}, CommandLineAction::Toggle},
        {{"--type", "--toggle"}, CommandLineAction::Usage},
        {{"--type", "--type"}, CommandLineAction::Usage},
        {{"--toggle", "x"}, CommandLineAction::Usage},
        {{"-type"}, CommandLineAction::Usage},
        {{"--TYPE"}, CommandLineAction::Usage},
        {{"--type="}, CommandLineAction::Usage},
        {{"type"}, CommandLineAction::Usage},
        {{""}, CommandLineAction::Usage},
        {{"-platform", "xcb"}, CommandLineAction::Usage}, // Qt's own options are not taken either
        {{"--help"}, CommandLineAction::Usage},
    };
    for (const LineCase& c : cases) {
        // Quoting each argument names the failing case, including an empty argument.
        std::string shown;
        for (std::string_view a : c.arguments)
            shown += "'" + std::string(a) + "' ";
        EXPECT_EQ(parseCommandLine(c.arguments), c.action) << shown;
    }
}

TEST(CommandLine, CommandNamesGoThereAndBack)
{
    for (InstanceCommand command : {InstanceCommand::Type, InstanceCommand::Toggle}) {
        InstanceCommand back{};
        ASSERT_TRUE(commandFromName(commandName(command), back));
        EXPECT_EQ(back, command);
    }
    // Starting at Toggle lets the test see that a rejected name writes nothing to the output.
    InstanceCommand unchanged = InstanceCommand::Toggle;
    for (std::string_view name : {"", "Type", "type ", "--type", "quit"})
        EXPECT_FALSE(commandFromName(name, unchanged)) << name;
    EXPECT_EQ(unchanged, InstanceCommand::Toggle);
}

} // namespace
} // namespace velkora
