#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace boids {

/// A file that could not be read or written; the message names the file and the cause.
class EFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The folder part of `path`: "." when it has none, "/" for a file in the root.
[[nodiscard]] std::string FolderOf(const std::string& path);

/// What stands in the way of WriteFileAtomically writing `path`, found without writing
/// anything: "it is a folder", "it is not a regular file", "the file is read-only" (all its
/// write permission bits cleared, which is refused also for the superuser, or no write
/// access), "its folder does not exist", or the system's message when `path` or its folder
/// cannot be looked up or the folder cannot be written. Empty when nothing does.
[[nodiscard]] std::string WhyNotWritable(const std::string& path);

/// Replaces the file at `path` with `contents` so that readers see either the old file or
/// the new one, never a half-written one: the text goes to the temporary file
/// ".NAME.tmp" beside it (NAME being the file's name), is flushed to disk and then renamed
/// over `path`. The old file keeps its permission bits. Throws EFileError, naming `path`
/// and the cause (see WhyNotWritable); the old file is then untouched and no temporary
/// file is left behind.
///
/// The temporary file's name is the same for every write of `path`, so a process that dies
/// mid-write leaves at most that one file, which the next write of `path` takes over and
/// renames away. Writers of the same `path`, in this process or others, take turns: each
/// holds an exclusive lock (flock) on the temporary file from opening it to the rename.
void WriteFileAtomically(const std::string& path, std::string_view contents);

/// Removes the temporary file of a WriteFileAtomically call under way, if there is one.
/// Async-signal-safe: meant for a handler of a terminating signal.
void RemovePendingTemporaryFile() noexcept;

/// Installs handlers for SIGINT and SIGTERM that remove the temporary file of a write under
/// way (RemovePendingTemporaryFile) and then end the process by the same signal, as the
/// default action would.
void RemoveTemporaryFileOnInterrupt();

/// Reads the whole file. Returns false when it does not exist or cannot be read.
[[nodiscard]] bool ReadWholeFile(const std::string& path, std::string& contents);

}  // namespace boids
