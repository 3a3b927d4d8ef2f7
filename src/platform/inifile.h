#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace boids {

/// A write to the INI file that failed: "Unable to write to %s: %s" with the file's full name
/// and the reason (WriteFailureMessage).
class EIniFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The INI text itself, without files: TIniFile reads the file, hands its text to these
/// functions and writes back what they return. Tests and the fuzzer use them directly.
///
/// How a text is read:
/// - A UTF-8 byte order mark at the start of the text comes before the first line: it is
///   skipped on read and kept on write.
/// - Lines end in LF; a CR right before the LF (or at the very end of the text) belongs to
///   the line end. The last line may have no line end.
/// - Blanks are spaces and tabs.
/// - A section line is a line whose first non-blank character is "[" and that holds a "]"
///   after it. The name is the text between the "[" and the last "]" of the line, with the
///   blanks at both ends removed ("[ Calm ]" opens "Calm"); text after the last "]" is
///   ignored. Taking the last "]" lets a name that holds "]" read back as it was written.
///   A line that begins with "[" but holds no "]" is neither a section nor a key line.
/// - Every other line that holds "=" is a key line: the key is the text before the first
///   "=", the value the text after it, both without blanks at their ends. Blanks inside a
///   key are part of it ("obstacle 0").
/// - All other lines (blank lines, comments, "[" without "]", junk) are ignored on read
///   and kept as they are on write. ";" has no meaning of its own: a comment line is
///   ignored because it holds no "=", and a commented-out ";key=1" is a key that no lookup
///   of "key" finds.
/// - A value in a matching pair of double or single quotes ("6" or '6') reads without that
///   one pair; other quotes are part of the value.
/// - Names and values are read as UTF-8 when they are well-formed UTF-8 and otherwise as
///   Windows code page 1252, in which older files were written, and are handed out
///   converted to UTF-8: values by FindValue, section names by SectionNames. Lookups match
///   a name in this readable form, so a caller finds the section "Café" written as
///   "[Caf\xE9]" by its UTF-8 name (a caller's name that is not UTF-8 is read as 1252 too).
///   The file's own bytes are never rewritten: SetValue replaces only the value of a key
///   line and keeps its key and its section line byte for byte, so a preset saved under
///   the name it was listed with goes back into the section it came from, under the
///   section's original bytes.
/// - Key lines before the first section line belong to no section.
/// - Section and key names match without regard to ASCII letter case. When a section
///   appears more than once, the first one is the section: reads, writes and erasing use
///   it, and later ones are only listed by SectionNames. Within a section the first line
///   of a key holds its value.
/// - Section and key names given by the caller are taken up to their first line break and
///   without blanks at their ends, keys also only up to their first "=", since a name
///   could never be found again otherwise. Values given to SetValue are taken the same way
///   (up to the first line break, without outer blanks).
namespace ini {

/// Longest value a read gives, in bytes of the file (after the quotes are taken off and
/// before the conversion to UTF-8); longer values are cut, a UTF-8 one before the character
/// that would be split.
inline constexpr std::size_t MaxValueLength = 1023;

/// Size of the buffer through which section names are listed, in bytes, zero bytes
/// included.
inline constexpr std::size_t SectionNamesBufferSize = 8192;

/// The value of `key` in `section`, cut to MaxValueLength bytes; none when the section or
/// the key is missing.
[[nodiscard]] std::optional<std::string> FindValue(std::string_view text, std::string_view section,
                                                   std::string_view key);

/// `text` with `key` in `section` set to `value`. An existing key line is replaced in its
/// place (keeping the key's spelling from the file); a new key goes right after the last
/// key line of its section, or right after the section line when there is none; a new
/// section goes at the end of the text. Lines written end in CR LF and have no blanks
/// around "="; all other lines stay byte for byte. None when the key cannot be stored: a
/// key that begins with "[" would read back as a section line.
[[nodiscard]] std::optional<std::string> SetValue(std::string_view text, std::string_view section,
                                                  std::string_view key, std::string_view value);

/// `text` without the section line of `section` and all lines after it up to the next
/// section line; none when the text has no such section.
[[nodiscard]] std::optional<std::string> EraseSection(std::string_view text,
                                                      std::string_view section);

/// Empties `names`, then appends the section names of `text` in text order, as far as
/// they fit into a buffer of SectionNamesBufferSize bytes, each followed by a zero byte.
void SectionNames(std::string_view text, std::vector<std::string>& names);

/// Empties `keys`, then appends the name of every key line of `section` in text order,
/// converted to UTF-8 as values are; a key that the section holds more than once is listed
/// each time, although lookups find only its first line. A missing section gives none.
void KeyNames(std::string_view text, std::string_view section, std::vector<std::string>& keys);

/// Whether a lookup of `key` (FindValue, TIniFile::ReadString) matches a key line whose
/// name KeyNames lists as `listed`; of several such lines the lookup takes the first.
[[nodiscard]] bool SameKey(std::string_view listed, std::string_view key);

}  // namespace ini

/// The presets file: every operation reads the file afresh and a write replaces it as a
/// whole through WriteFileAtomically, so a failed write leaves the old file untouched.
/// Nothing but the file name is kept between calls.
class TIniFile {
public:
    /// Keeps the file's full name; does not touch the file.
    explicit TIniFile(std::string fileName) : m_fileName(std::move(fileName)) {}

    [[nodiscard]] const std::string& FileName() const noexcept { return m_fileName; }

    /// The value, at most 1023 bytes; `defaultValue` as given when the file, the section or
    /// the key is missing or the file cannot be read.
    [[nodiscard]] std::string ReadString(std::string_view section, std::string_view key,
                                         std::string_view defaultValue) const;

    /// The value as a 32-bit integer: decimal, "$" and hexadecimal digits, or "0x"/"0X" and
    /// hexadecimal digits; `defaultValue` when it is missing or does not convert.
    [[nodiscard]] std::int32_t ReadInteger(std::string_view section, std::string_view key,
                                           std::int32_t defaultValue) const;

    /// Sets the key's value, creating the section or the file when missing. Throws
    /// EIniFileError when the file cannot be read or written, or the key cannot be stored.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);

    /// Writes the value in decimal digits, as WriteString.
    void WriteInteger(std::string_view section, std::string_view key, std::int32_t value);

    /// Sets several keys of `section`, in the order given, in one replacement of the file:
    /// the file ends up byte for byte as after one WriteString per key, but a reader or a
    /// crash meets either the old file or the whole new one. Throws EIniFileError as
    /// WriteString does, also when any one key cannot be stored; the file is then untouched.
    void WriteStrings(std::string_view section,
                      const std::vector<std::pair<std::string, std::string>>& values);

    /// Empties `names`, then appends the file's section names in file order (see
    /// ini::SectionNames for the 8192-byte limit). A missing file gives no names.
    void ReadSections(std::vector<std::string>& names) const;

    /// Empties `keys`, then appends the key names of `section` in file order (see
    /// ini::KeyNames). A missing file or section gives no names.
    void ReadSection(std::string_view section, std::vector<std::string>& keys) const;

    /// Removes the section with all its lines. A missing file or section is no error and
    /// leaves the file alone. Throws EIniFileError when the file cannot be written.
    void EraseSection(std::string_view section);

private:
    [[nodiscard]] std::string ReadText() const;
    [[nodiscard]] std::string ReadTextForUpdate() const;
    void Store(const std::string& text) const;
    [[noreturn]] void FailWrite(std::string_view reason) const;

    std::string m_fileName;
};

}  // namespace boids
