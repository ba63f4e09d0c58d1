/*
 * Turns the program's arguments into a start action, and instance commands into and out of their
 * wire names; only an empty list or one exact option is accepted, so "--type --type" gives Usage.
 */
#include "startup/CommandLine.h"

namespace velkora {

CommandLineAction parseCommandLine(const std::vector<std::string_view>& arguments)
{
    if (arguments.empty())
        return CommandLineAction::Start;
    if (arguments.size() == 1 && arguments[0] == "--type")
        return CommandLineAction::Type;
    if (arguments.size() == 1 && arguments[0] == "--toggle")
        return CommandLineAction::Toggle;
    return CommandLineAction::Usage;
}

std::string_view commandName(InstanceCommand command)
{
    // Any value but Type gives "toggle".
    return command == InstanceCommand::Type ? "type" : "toggle";
}

bool commandFromName(std::string_view name, InstanceCommand& command)
{
    // An unknown name leaves `command` untouched.
    if (name == "type")
        command = InstanceCommand::Type;
    else if (name == "toggle")
        command = InstanceCommand::Toggle;
    else
        return false;
    return true;
}

} // namespace velkora
