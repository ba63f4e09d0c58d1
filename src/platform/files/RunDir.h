#pragma once
// Where the program keeps its files. A program in a folder it can write keeps everything beside
// itself (portable: a copied folder, or the run folder of `make run`). An installed program (its
// folder belongs to the system, as /usr/bin does) keeps the same files in the user's own data
// folder, "$XDG_DATA_HOME/velkora", and reads its help from the package's data folder.

#include <string>

namespace velkora {

// The directory of the running executable (from /proc/self/exe), without a trailing slash, so
// that every file of the program is runDir() + "/" + name; the root directory gives "". When the
// executable's path cannot be read, "." (the current directory).
std::string runDir();

enum class RunMode { Portable, Installed };

struct RunFolders {
    RunMode mode = RunMode::Portable;
    // The run directory of every file the program writes: the card database and its backup,
    // config.ini, skinh.she and the lock beside the database. No trailing slash.
    std::string dataDir;
    // Where help.mht is read. No trailing slash.
    std::string helpDir;
    // Why dataDir cannot hold the user's cards (a GB18030 text naming the folder); empty when it can.
    std::string problem;
};

// The decision alone. `programDirWritable`: this user may create files in the program's folder.
// `packageLayout`: the program sits in the "bin" folder of an installation prefix whose
// "share/velkora" holds its data, the layout of the package; a user who may write there anyway
// (root) must not fill a system folder with card files either. `dataHome` is the user's data
// folder ($XDG_DATA_HOME), empty when the user has none.
RunFolders decideRunFolders(const std::string& programDir, bool programDirWritable, bool packageLayout,
                            const std::string& dataHome);

// This user may create and delete files in `dir` (search and write permission, on a file system
// that is not read-only).
bool folderWritable(const std::string& dir);

// See decideRunFolders.
bool isPackageLayout(const std::string& programDir);

// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share, else the home folder of the
// user's account + "/.local/share"; empty when there is no home at all.
std::string userDataHome();

// Makes `dir` ready to hold the cards: created where missing (with every missing folder above it)
// as 0700, and an existing one of the user's own closed to everybody else (0700). Returns the
// problem as RunFolders::problem has it: the folder cannot be made, is no folder, belongs to
// another user or cannot be written.
std::string prepareDataFolder(const std::string& dir);

// Decided once, at start: the program's folder and the environment looked at, and in installed
// mode the data folder made ready.
RunFolders chooseRunFolders();

} // namespace velkora
