#pragma once
// The program's command line. A start with no arguments is the program itself; `--type` and
// `--toggle` are the two hot-key actions (ALT+P and Ctrl+F12) handed to the running instance, for
// desktops on which the user binds keys to commands rather than letting a program take them.
// Anything else is refused.

#include <string_view>
#include <vector>

namespace velkora {

// An action that a second start hands to the running instance.
enum class InstanceCommand { Type, Toggle };

enum class CommandLineAction { Start, Type, Toggle, Usage };

// `arguments` without the program's own name.
CommandLineAction parseCommandLine(const std::vector<std::string_view>& arguments);

// The wire names of the commands ("type", "toggle"), and back; false for an unknown name.
std::string_view commandName(InstanceCommand command);
bool commandFromName(std::string_view name, InstanceCommand& command);

} // namespace velkora
