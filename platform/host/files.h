// Files of the program: its per-user directory, reading a file without
// ever blocking on something that is not one, and whole-file replacement.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The program's directory, where the initialization data and configuration
// files live by default: $FIXDESK_HOME when set, else
// $XDG_CONFIG_HOME/fixdesk, else $HOME/.config/fixdesk. Created (with its
// parents) when missing. Returns "" and fills `error` when there is no
// usable directory. The result ends in '/'.
std::string pc_program_dir(std::string* error);

// What a read or a replacement found at a path.
enum class PcFileStatus {
  kOk,
  kMissing,      // nothing there (a dangling symbolic link included)
  kNotRegular,   // a FIFO, device, socket or directory: never opened for data, never replaced
  kCannotCreate, // no file can be made where the path points (directory missing or not
                 // writable), or the file there may not be written (no write permission)
  kFailed,       // reading or writing the data failed
  kUnsafeLink,   // a symbolic link that another user left in a shared (sticky,
                 // world-writable) directory they do not own: never followed
};

struct PcFileRead {
  PcFileStatus status = PcFileStatus::kMissing;
  std::size_t got = 0;         // bytes placed in the buffer
  std::uint64_t fileSize = 0;  // the whole file's size, also beyond the buffer
  std::string error;           // "<path>: reason" unless kOk ("<path>: not a regular file")
};

// Reads up to `capacity` bytes from the start of the regular file at `path`
// (symbolic links followed where the kernel's protection of shared
// directories would follow them: see kUnsafeLink). Anything else is refused
// before it is opened, and the open itself never blocks nor takes a
// controlling terminal, so a FIFO or a device never stalls the caller.
// Error returns: kMissing, kNotRegular, kUnsafeLink, kFailed (`got` then
// counts the bytes read before the failure, `fileSize` is 0 unless the file
// was opened).
PcFileRead pc_read_file(const std::string& path, void* buffer, std::size_t capacity);

// Replaces the file at `path` with `size` bytes: writes a temporary file
// beside it, flushes it to disk and renames it over the old one, so a crash
// or a full disk never leaves a truncated file. A symbolic link (or chain)
// is followed and the file it names is replaced, also when that file does
// not exist yet; the link stays a link. The new file keeps the old one's
// permissions and, where this process may give it, its owner and group; a
// file made anew gets 0666 less the umask. Error returns, each with `error`
// = "<path>: reason" and the old file untouched: kNotRegular (something
// other than a regular file stands there), kUnsafeLink, kCannotCreate (no
// temporary file can be made in the target's directory, or the file there
// has no write permission for this process), kFailed (writing, flushing or
// the rename failed).
PcFileStatus pc_replace_file(const std::string& path, const void* data, std::size_t size,
                             std::string* error);

// pc_replace_file as a yes/no.
bool pc_write_file_atomic(const std::string& path, const void* data, std::size_t size,
                          std::string* error);

// Removes the temporary files that an earlier run killed while replacing
// `path` (its target, when `path` is a symbolic link) left beside it. Only
// names of pc_replace_file's own pattern for this very file are touched,
// and only those whose process no longer runs: another program's files and
// a replacement in progress stay. Returns how many were removed; problems
// are ignored (the next replacement reports them).
int pc_remove_stale_temporaries(const std::string& path);

// Keeps the regular file at `path` (its target, when `path` is a symbolic
// link) under the first free name of "<name>.bad", "<name>.bad.1" ..
// "<name>.bad.9", as a second link to the same data when the file system
// allows it (the file itself stays in place), so the copy is never more
// readable than the file; a link the replacement would refuse (kUnsafeLink)
// is refused here too. Returns false and fills
// `error` ("<path>: reason") when it cannot; `kept` then is unchanged, else
// it holds the new name.
bool pc_keep_file_as_bad(const std::string& path, std::string* kept, std::string* error);
