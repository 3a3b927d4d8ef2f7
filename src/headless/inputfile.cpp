/*
 * Reads an input file into memory under a size limit, and turns JSON errors and value types into
 * short wording for messages. Read failures leave as EInputFile with the path in front.
 */
#include "headless/inputfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace boids {

std::string ReadInputFile(const std::string& path, std::size_t maxBytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw EInputFile(path + ": cannot open: " + std::strerror(errno));
    }
    // Closes the descriptor on every way out, including the throws below.
    struct TCloser {
        int Fd;
        ~TCloser() { ::close(Fd); }
    } closer{fd};
    struct stat info {};
    // Opening a directory read-only succeeds, so it is refused here. If fstat fails, the read
    // decides.
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        throw EInputFile(path + ": cannot read: " + std::strerror(EISDIR));
    }
    std::string text;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw EInputFile(path + ": cannot read: " + std::strerror(errno));
        }
        if (got == 0) {
            return text;
        }
        // Checked before appending, so the text never grows past the limit; a file of exactly
        // maxBytes passes.
        if (text.size() + static_cast<std::size_t>(got) > maxBytes) {
            throw EInputFile(path + ": larger than the limit of " + std::to_string(maxBytes >> 20) +
                             " MiB");
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

std::string JsonErrorText(const char* message) {
    std::string text = message;
    // "[json.exception.parse_error.101] parse error" becomes "parse error"; text without a closing
    // "] " stays whole.
    if (!text.empty() && text.front() == '[') {
        if (const auto end = text.find("] "); end != std::string::npos) {
            text.erase(0, end + 2);
        }
    }
    const auto open = text.find('\'');
    const auto close = text.rfind('\'');
    // The span runs from the first quote to the last. A lone quote makes both positions equal and
    // nothing is cut.
    if (open != std::string::npos && close > open && close - open - 1 > JsonQuoteShown) {
        std::size_t cut = open + 1 + JsonQuoteShown;
        // Bytes of the form 10xxxxxx continue a character, so the cut moves back to its first
        // byte. If a three-byte character starts after 38 quoted bytes, 38 are kept instead of 40.
        while (cut > open + 1 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
            --cut;  // not inside a UTF-8 sequence
        }
        text.replace(cut, close - cut, "...");
    }
    return text;
}

std::string JsonKindOf(const nlohmann::json& value) {
    using Json = nlohmann::json;
    switch (value.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::object:
            return "an object";
        case Json::value_t::array:
            return "an array";
        case Json::value_t::string:
            return "a string";
        case Json::value_t::boolean:
            return "a boolean";
        case Json::value_t::number_integer:
        // The parser stores non-negative integers as unsigned and negative ones as signed;
        // messages treat them alike.
        case Json::value_t::number_unsigned:
            return "an integer";
        case Json::value_t::number_float:
            return "a number with a fraction or an exponent";
        default:
            return "something else";
    }
}

}  // namespace boids
