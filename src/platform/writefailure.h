#pragma once

#include <string>
#include <string_view>

#include "platform/atomicfile.h"

namespace boids {

/// "Unable to write to FILE: REASON": the one wording in which the window program reports a
/// file it could not save (the presets, the About document), with the system's reason
/// ("Permission denied", "the file is read-only", ...).
[[nodiscard]] std::string WriteFailureMessage(std::string_view fileName, std::string_view reason);

/// The reason of a failed write as WriteFileAtomically reports it, without the file's name
/// that its message begins with; the whole message when it does not begin so.
[[nodiscard]] std::string WriteFailureReason(const EFileError& error, std::string_view fileName);

/// Why `path`, which exists, cannot be read: the system's message of a failed open, or
/// "it is a folder".
[[nodiscard]] std::string ReadFailureReason(const std::string& path);

}  // namespace boids
