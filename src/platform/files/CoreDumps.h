#pragma once
// The process holds decoded serials and grids in memory; a core file would put them on disk.

namespace velkora {

// No core file is written for this process, whatever the shell's limit or the system's core
// handler: the core size limit goes to zero and the process is marked not dumpable (which also
// keeps other processes of the same user from attaching to it and reading its memory).
// True when both took effect.
bool disableCoreDumps();

} // namespace velkora
