#pragma once
// Where the game keeps its files, and the two file operations every store needs.
//
// DataDir() is the user data folder: the folder given to SetDataDir (--data-dir), else
// $XDG_DATA_HOME/brainvoy, else $HOME/.local/share/brainvoy. It is created on demand.
// Thread-safe: any thread may call every function here.
#include <filesystem>
#include <string>
#include <string_view>

namespace bv {

class Paths {
  public:
    // The data folder, created if missing (a failure to create it is logged; the path is still returned).
    static std::filesystem::path DataDir();
    // Overrides the data folder; an empty path goes back to the environment's folder.
    static void SetDataDir(const std::filesystem::path& dir);

    // Replaces `path` with `contents` so that a crash leaves either the old or the new file:
    // a temporary file in the same folder, fsync, rename over `path`, fsync of the folder.
    // On failure the old file is untouched, the temporary file removed, the reason logged.
    static bool WriteFileAtomically(const std::filesystem::path& path, std::string_view contents);

    // Moves an unreadable file out of the way without losing it: renames `path` to
    // "<path>.corrupt-<unix seconds>" (with "-2", "-3" ... appended when that name is taken;
    // an existing file is never overwritten). Returns the new path, or empty when the rename failed.
    static std::filesystem::path KeepAside(const std::filesystem::path& path);
    // Keeps `contents` (what could not be read of `path`) beside it under the name KeepAside
    // would give, leaving `path` in place. Returns the new file, or empty when it could not be written.
    static std::filesystem::path KeepCopyAside(const std::filesystem::path& path, std::string_view contents);

    // Removes what interrupted writes of this folder left (".<name>.tmp-<pid>-<n>" and
    // ".<name>.aside-<pid>" files, and "<name>.tmp" of earlier versions). Run at start, before
    // anything of the game writes there.
    static void RemoveWriteLeftovers(const std::filesystem::path& folder);

    // True when errno of a failed write means the disk, not the data, is at fault: no space,
    // an I/O error, a read-only file system, a quota. The file written stays sound then.
    static bool IsDiskFault(int error);
};

}  // namespace bv
