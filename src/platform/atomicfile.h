#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace boids {

/// A file that could not be read or written; the message names the file and the cause.
class EFileError : public std::runtime_error {
public:
    /// A whole message made by the caller; Path() is then empty and Reason() the message.
    using std::runtime_error::runtime_error;
    /// The message "PATH: REASON".
    EFileError(const std::string& path, const std::string& reason);

    /// The file as the failed call was given it (a link's own name, not its target).
    [[nodiscard]] const std::string& Path() const noexcept { return m_path; }
    /// The cause alone, for a message of the caller's own wording: the system's message
    /// ("Permission denied", "No space left on device") or one of WhyNotWritable's.
    [[nodiscard]] std::string Reason() const;

private:
    std::string m_path;
    std::string m_reason;
};

/// The folder part of `path`: "." when it has none, "/" for a file in the root.
[[nodiscard]] std::string FolderOf(const std::string& path);

/// The file that a write of `path` replaces: `path` itself, or, when `path` is a symbolic
/// link, the end of its chain of links (a relative link read from the link's folder), which
/// need not exist yet. A chain that does not end (a loop, or more than 40 links) gives
/// `path`, which the write then refuses with the system's message.
[[nodiscard]] std::string LinkTarget(const std::string& path);

/// What stands in the way of WriteFileAtomically writing `path` (through its links), found
/// without writing anything: "it is a folder", "it is not a regular file", "the file is
/// read-only" (all its write permission bits cleared, which is refused also for the
/// superuser, or no write access), "its folder does not exist", or the system's message
/// when `path` or its folder cannot be looked up or the folder cannot be written. Empty when
/// nothing does.
[[nodiscard]] std::string WhyNotWritable(const std::string& path);

/// A file that is written in pieces and put in place only by Commit: the one way in which
/// this program replaces a file, so that readers see the old file or the new one, never a
/// part, and several files can all be written before any of them replaces its old one.
///
/// The text goes to the temporary file ".NAME.tmp" beside the file it replaces (NAME being
/// that file's name; for a symbolic link, beside the link's target, see LinkTarget: the link
/// stays a link and the file it leads to changes). Commit flushes it to disk and renames it
/// over the target. The old file keeps its permission bits; a new one gets 0644.
///
/// The temporary name is the same for every write of a file, so a process that dies at any
/// moment leaves at most that one file, which the next write of the file takes over. Writers
/// of one file, in this process or others, take turns: each holds an exclusive lock (flock)
/// on the temporary file from opening it to the rename, and checks, once it has the lock,
/// that the name still leads to the file it locked. A thread that opens a second writer of a
/// file it is writing already is refused rather than left waiting for itself.
///
/// Every failure throws EFileError naming the path as given and the cause (see
/// WhyNotWritable); the old file is then untouched and the temporary file removed. A writer
/// destroyed without Commit removes its temporary file, as does a terminating signal while
/// RemoveTemporaryFileOnInterrupt is in force.
class TAtomicFile {
public:
    explicit TAtomicFile(const std::string& path);
    ~TAtomicFile();

    TAtomicFile(const TAtomicFile&) = delete;
    TAtomicFile& operator=(const TAtomicFile&) = delete;

    void Write(std::string_view text);
    /// Gives the text its permission bits and flushes it to disk; nothing can be written after.
    void Finish();
    /// Puts the finished text in place of the target (Finish first if it was not called).
    void Commit();

    /// The file as given and the file that Commit replaces (see LinkTarget).
    [[nodiscard]] const std::string& Path() const noexcept { return m_path; }
    [[nodiscard]] const std::string& Target() const noexcept { return m_target; }

private:
    [[noreturn]] void Abandon(int error);
    void Close() noexcept;

    std::string m_path;
    std::string m_target;
    std::string m_tempPath;
    int m_fd = -1;
    int m_pendingSlot = -1;  // this file's entry for RemovePendingTemporaryFile, if it has one
    unsigned m_mode = 0644;
    bool m_finished = false;
};

/// Replaces the file at `path` (through its links) with `contents`: a TAtomicFile written
/// whole and committed. Throws EFileError; the old file is then untouched and no temporary
/// file is left behind.
void WriteFileAtomically(const std::string& path, std::string_view contents);

/// Removes the temporary files of the writes under way in this process (TAtomicFile).
/// Async-signal-safe: meant for a handler of a terminating signal.
void RemovePendingTemporaryFile() noexcept;

/// Installs handlers for SIGINT and SIGTERM that remove the temporary files of the writes
/// under way (RemovePendingTemporaryFile) and then end the process by the same signal, as
/// the default action would.
void RemoveTemporaryFileOnInterrupt();

/// Reads the whole file. Returns false when it does not exist or cannot be read.
[[nodiscard]] bool ReadWholeFile(const std::string& path, std::string& contents);

}  // namespace boids
