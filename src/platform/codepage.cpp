/*
 * Turns bytes in Windows code pages into UTF-32 through iconv, finds the single byte for a
 * character, and reads and writes UTF-8 by hand. A converter is opened on the first use of its
 * code page and stays in the object until the destructor. The way back has no converter of its
 * own: its table comes from decoding the high bytes one at a time. The UTF-8 functions keep no
 * state and show malformed input as U+FFFD with a step of one byte, which the validity check
 * relies on.
 */
#include "platform/codepage.h"

#include <iconv.h>

#include <bit>
#include <cerrno>

namespace boids {

namespace {

[[nodiscard]] bool IsContinuation(unsigned char byte) noexcept {
    return (byte & 0xC0u) == 0x80u;
}

// The value iconv_open returns on failure. It is also kept in m_decoders, so a code page that
// failed to open is not tried again.
const iconv_t NoConverter = reinterpret_cast<iconv_t>(-1);

// iconv's name of the code page.
std::string IconvName(int codePage) {
    return "CP" + std::to_string(codePage);
}

// With the byte order named, iconv writes no byte order mark, and its output can be read directly
// as native char32_t.
constexpr const char* Utf32 = std::endian::native == std::endian::little ? "UTF-32LE" : "UTF-32BE";

}  // namespace

bool IsKnownCodePage(int codePage) noexcept {
    return codePage == 874 || (codePage >= 1250 && codePage <= 1258) ||
           IsDoubleByteCodePage(codePage);
}

bool IsDoubleByteCodePage(int codePage) noexcept {
    return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950;
}

TCodePageConverter::~TCodePageConverter() {
    for (const auto& [codePage, converter] : m_decoders) {
        if (converter != NoConverter) {
            ::iconv_close(static_cast<iconv_t>(converter));
        }
    }
}

void* TCodePageConverter::Decoder(int codePage) {
    if (!IsKnownCodePage(codePage)) {
        // Replaced before the lookup, so that unknown code pages share the entry of 1252.
        codePage = 1252;
    }
    const auto [at, added] = m_decoders.try_emplace(codePage, NoConverter);
    if (added) {
        at->second = ::iconv_open(Utf32, IconvName(codePage).c_str());
    }
    return at->second;
}

std::u32string TCodePageConverter::Decode(std::string_view bytes, int codePage) {
    std::u32string result;
    const auto converter = static_cast<iconv_t>(Decoder(codePage));
    if (converter == NoConverter) {
        // Without the C library's converter the bytes keep their values.
        for (const char byte : bytes) {
            // Going through unsigned char keeps 0xE9 at U+00E9 where char is signed.
            result += static_cast<char32_t>(static_cast<unsigned char>(byte));
        }
        return result;
    }
    // False for an unknown code page too, which fits the 1252 converter that Decoder gives for it.
    const bool doubleByte = IsDoubleByteCodePage(codePage);
    ::iconv(converter, nullptr, nullptr, nullptr, nullptr);
    char32_t buffer[256];
    // iconv moves a byte pointer, so the distance is divided by the character size: 8 bytes
    // written are 2 characters.
    const auto append = [&](const char* end) {
        result.append(buffer, static_cast<std::size_t>(end - reinterpret_cast<char*>(buffer)) /
                                  sizeof(char32_t));
    };
    // 1255 and 1258 hold a letter back in case a combining mark follows; this hands it out.
    const auto drain = [&] {
        char* out = reinterpret_cast<char*>(buffer);
        std::size_t outLeft = sizeof buffer;
        ::iconv(converter, nullptr, nullptr, &out, &outLeft);
        append(out);
    };
    // iconv's signature wants a non-const pointer, but it does not write to the input.
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    // Each round uses up input, empties a full buffer after E2BIG, or skips one refused byte.
    while (inLeft > 0) {
        char* out = reinterpret_cast<char*>(buffer);
        std::size_t outLeft = sizeof buffer;
        const std::size_t done = ::iconv(converter, &in, &inLeft, &out, &outLeft);
        // Saved at once, because the append below may allocate and change errno.
        const int error = errno;
        append(out);
        if (done != static_cast<std::size_t>(-1) || error == E2BIG) {
            continue;
        }
        // EILSEQ or EINVAL: the first byte is taken on its own and reading goes on after it.
        drain();
        // iconv leaves `in` at the start of the sequence it refused. A held-back letter has
        // already been drained, so it stays ahead of the character added here.
        const auto byte = static_cast<unsigned char>(*in);
        // In 1252 the byte 0x81 gives U+0081; in 1253 the byte 0xD2 gives U+FFFD. In 932 the bytes
        // 0x81 0x20 give U+FFFD and then a space, since only the first byte is skipped.
        result += doubleByte || byte > 0x9F ? ReplacementCharacter : char32_t{byte};
        ++in;
        --inLeft;
    }
    // Without this, a text ending in a letter that the converter holds back would lose that
    // letter.
    drain();
    return result;
}

std::optional<unsigned char> TCodePageConverter::EncodeByte(char32_t cp, int codePage) {
    // Decode reads an unknown code page as 1252, so without this check such a page would be given
    // the table of 1252.
    if (cp < 0x80 || !IsKnownCodePage(codePage) || IsDoubleByteCodePage(codePage)) {
        return std::nullopt;
    }
    auto [at, added] = m_encodings.try_emplace(codePage);
    if (added) {
        // The code page's own table, read from the converter: every high byte decoded.
        for (int byte = 0x80; byte <= 0xFF; ++byte) {
            const char single = static_cast<char>(byte);
            // One byte per call, so the drain at the end of Decode also yields the letters that
            // would wait for a combining mark.
            const std::u32string decoded = Decode(std::string_view(&single, 1), codePage);
            if (decoded.size() == 1 && !(decoded[0] >= 0x80 && decoded[0] <= 0x9F)) {
                at->second.try_emplace(decoded[0], static_cast<unsigned char>(byte));
            }
        }
    }
    const auto found = at->second.find(cp);
    if (found == at->second.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::string Utf8OrCp1252ToUtf8(std::string_view bytes) {
    // UTF-8 has to be tested first, since Decode finds a character for every byte in 1252. The
    // bytes C3 A9 stay as they are, while a lone E9 becomes C3 A9.
    if (IsValidUtf8(bytes)) {
        return std::string(bytes);
    }
    TCodePageConverter converter;
    std::string result;
    for (const char32_t cp : converter.Decode(bytes, 1252)) {
        AppendUtf8(result, cp);
    }
    return result;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
        cp = ReplacementCharacter;
    }
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0u | (cp >> 6));
        out += static_cast<char>(0x80u | (cp & 0x3Fu));
    } else if (cp < 0x10000) {
        // U+20AC is split into 4, 6 and 6 bits, 0x2, 0x02 and 0x2C, and so becomes E2 82 AC.
        out += static_cast<char>(0xE0u | (cp >> 12));
        out += static_cast<char>(0x80u | ((cp >> 6) & 0x3Fu));
        out += static_cast<char>(0x80u | (cp & 0x3Fu));
    } else {
        out += static_cast<char>(0xF0u | (cp >> 18));
        out += static_cast<char>(0x80u | ((cp >> 12) & 0x3Fu));
        out += static_cast<char>(0x80u | ((cp >> 6) & 0x3Fu));
        out += static_cast<char>(0x80u | (cp & 0x3Fu));
    }
}

char32_t DecodeUtf8(std::string_view text, std::size_t& pos) noexcept {
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    std::size_t length = 0;
    char32_t cp = 0;
    // The lowest value that needs this length. C0 AF would decode to 0x2F, which is below 0x80,
    // and is refused as overlong.
    char32_t smallest = 0;
    if ((lead & 0xE0u) == 0xC0u) {
        length = 2;
        cp = lead & 0x1Fu;
        smallest = 0x80;
    } else if ((lead & 0xF0u) == 0xE0u) {
        length = 3;
        cp = lead & 0x0Fu;
        smallest = 0x800;
    } else if ((lead & 0xF8u) == 0xF0u) {
        length = 4;
        cp = lead & 0x07u;
        smallest = 0x10000;
    } else {
        ++pos;
        return ReplacementCharacter;
    }
    // The subtraction cannot wrap, because `pos` is below the size on entry.
    if (text.size() - pos < length) {
        ++pos;
        return ReplacementCharacter;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[pos + i]);
        if (!IsContinuation(next)) {
            ++pos;
            return ReplacementCharacter;
        }
        cp = (cp << 6) | (next & 0x3Fu);
    }
    if (cp < smallest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return ReplacementCharacter;
    }
    pos += length;
    return cp;
}

bool IsValidUtf8(std::string_view text) noexcept {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        // A genuine U+FFFD in the text is the three bytes EF BF BD and moves `pos` by three, so
        // only a step of one byte means malformed input.
        if (DecodeUtf8(text, pos) == ReplacementCharacter && pos == start + 1 &&
            static_cast<unsigned char>(text[start]) >= 0x80) {
            return false;
        }
    }
    return true;
}

}  // namespace boids
