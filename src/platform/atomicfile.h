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

/// Replaces the file at `path` with `contents` so that readers see either the old file or
/// the new one, never a half-written one: the text goes to a temporary file in the same
/// folder, is flushed to disk and then renamed over `path`. A file whose write permission
/// bits are all cleared counts as read-only and is refused, also for the superuser. The old
/// file keeps its permission bits. Throws EFileError; the old file is then untouched and
/// no temporary file is left behind.
void WriteFileAtomically(const std::string& path, std::string_view contents);

/// Reads the whole file. Returns false when it does not exist or cannot be read.
[[nodiscard]] bool ReadWholeFile(const std::string& path, std::string& contents);

}  // namespace boids
