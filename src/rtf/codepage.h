#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace boids {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

/// The Unicode character of a byte in Windows code page 1252. The five bytes that the code
/// page leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) give the C1 control of the same
/// value, as Windows does.
[[nodiscard]] char32_t Cp1252ToUnicode(unsigned char byte) noexcept;

/// Appends the UTF-8 form of `cp`; surrogates and values above U+10FFFF append U+FFFD.
void AppendUtf8(std::string& out, char32_t cp);

/// Decodes the character that starts at `pos` and moves `pos` past it. A malformed or
/// overlong sequence, an encoded surrogate or a value above U+10FFFF gives U+FFFD and
/// moves on by one byte. `pos` must be below `text.size()`.
[[nodiscard]] char32_t DecodeUtf8(std::string_view text, std::size_t& pos) noexcept;

/// True when the whole of `text` is well-formed UTF-8.
[[nodiscard]] bool IsValidUtf8(std::string_view text) noexcept;

}  // namespace boids
