#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace boids {

/// A file given on the command line that could not be read; the text names the file
/// ("in.json: cannot open: No such file or directory").
class EInputFile : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The whole of the file at `path`, at most `maxBytes` (named in MiB in the error). Pipes
/// and other streams are read as well, so the size is known only at the end. Throws
/// EInputFile.
[[nodiscard]] std::string ReadInputFile(const std::string& path, std::size_t maxBytes);

/// The text of a JSON parser's error for a one-line message: without the library's
/// "[json.exception.KIND.ID] " prefix, and the piece of the input it quotes ('...') cut to
/// its first JsonQuoteShown bytes and "...", so that a 100,000-digit number or a huge
/// string gives a short line.
[[nodiscard]] std::string JsonErrorText(const char* message);
inline constexpr std::size_t JsonQuoteShown = 40;

/// What a JSON value is, for messages: "a string", "an integer", "null", ...
[[nodiscard]] std::string JsonKindOf(const nlohmann::json& value);

}  // namespace boids
