#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace boids {

inline constexpr char32_t ReplacementCharacter = 0xFFFD;

/// The Windows code pages that the converters below know: the single-byte 874 (Thai) and
/// 1250 to 1258, the double-byte 932 (Japanese), 936 (simplified Chinese), 949 (Korean) and
/// 950 (traditional Chinese).
[[nodiscard]] bool IsKnownCodePage(int codePage) noexcept;

/// Whether a character of the code page may take two bytes.
[[nodiscard]] bool IsDoubleByteCodePage(int codePage) noexcept;

/// Converts text in Windows code pages to Unicode and back through the C library's iconv.
/// Keeps its converters open between calls; one object serves one thread.
class TCodePageConverter {
public:
    TCodePageConverter() = default;
    TCodePageConverter(const TCodePageConverter&) = delete;
    TCodePageConverter& operator=(const TCodePageConverter&) = delete;
    ~TCodePageConverter();

    /// The characters of `bytes` in `codePage` (an unknown one is read as 1252). A byte
    /// from 0x80 to 0x9F that a single-byte code page leaves unassigned gives the C1
    /// control of the same value (so 0x81 in 1252 gives U+0081, as Windows does), any other
    /// unassigned byte U+FFFD; a sequence of a double-byte code page that is not valid or is
    /// cut off at the end gives U+FFFD for its first byte, and reading goes on after it.
    [[nodiscard]] std::u32string Decode(std::string_view bytes, int codePage);

    /// The byte that stands for `cp` in the single-byte `codePage`; none when the code page
    /// has no byte for it, for ASCII, or for a double-byte code page.
    [[nodiscard]] std::optional<unsigned char> EncodeByte(char32_t cp, int codePage);

private:
    void* Decoder(int codePage);

    std::map<int, void*> m_decoders;  // iconv_t by code page; (void*)-1 when unavailable
    std::map<int, std::unordered_map<char32_t, unsigned char>> m_encodings;
};

/// `bytes` as UTF-8: unchanged when they are well-formed UTF-8, otherwise read as Windows
/// code page 1252.
[[nodiscard]] std::string Utf8OrCp1252ToUtf8(std::string_view bytes);

/// Appends the UTF-8 form of `cp`; surrogates and values above U+10FFFF append U+FFFD.
void AppendUtf8(std::string& out, char32_t cp);

/// Decodes the character that starts at `pos` and moves `pos` past it. A malformed or
/// overlong sequence, an encoded surrogate or a value above U+10FFFF gives U+FFFD and
/// moves on by one byte. `pos` must be below `text.size()`.
[[nodiscard]] char32_t DecodeUtf8(std::string_view text, std::size_t& pos) noexcept;

/// True when the whole of `text` is well-formed UTF-8.
[[nodiscard]] bool IsValidUtf8(std::string_view text) noexcept;

}  // namespace boids
