/*
 * Reads integers and reals from text, formats reals, and holds the small trimming and splitting
 * helpers used along the way. The parsers accept a text only when the whole of it fits the syntax.
 * StrToInt and StrToFloat throw EConvertError with the full text quoted; TextToInteger and
 * TextToReal run them through one wrapper that shortens a long quotation and leaves other errors
 * alone.
 */
#include "conversions.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace boids {

namespace {

bool IsDigit(char c) noexcept {
    return c >= '0' && c <= '9';
}

// Runs `convert` on `text`; when it fails on a long text, the same error again with the
// quoted text cut short.
template <typename Convert>
auto Converted(std::string_view text, Convert convert) {
    try {
        return convert(text);
    } catch (const EConvertError& error) {
        if (text.size() <= QuotedValueLength) {
            throw;
        }
        std::string message = error.what();
        // Searched for with its quotes, so that the quotation is matched and not the message's own
        // words.
        const std::string whole = "'" + std::string(text) + "'";
        const std::size_t at = message.find(whole);
        // A zero byte in the text ends what() early; the quotation is then not found and the
        // message stays as it is.
        if (at != std::string::npos) {
            message.replace(at, whole.size(), "'" + QuotedValue(text) + "'");
        }
        throw EConvertError(message);
    }
}

}  // namespace

bool IsBlank(char c, TBlanks blanks) noexcept {
    return c == ' ' || (c == '\t' && blanks == TBlanks::SpacesAndTabs);
}

std::string_view TrimBlanks(std::string_view text, TBlanks blanks) noexcept {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && IsBlank(text[first], blanks)) {
        ++first;
    }
    while (last > first && IsBlank(text[last - 1], blanks)) {
        --last;
    }
    return text.substr(first, last - first);
}

int HexDigitValue(char c) noexcept {
    if (IsDigit(c)) {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::string FormatMessage(std::string_view pattern, std::string_view argument) {
    std::string result(pattern);
    // One search before the replacement, so a "%s" inside the argument is left as it stands.
    if (const auto at = result.find("%s"); at != std::string::npos) {
        result.replace(at, 2, argument);
    }
    return result;
}

std::string TextBefore(char separator, std::string_view text) {
    const auto at = text.find(separator);
    return at == std::string_view::npos ? std::string() : std::string(text.substr(0, at));
}

std::string TextAfter(char separator, std::string_view text) {
    // Only the first separator counts: "a=b=c" split at "=" gives "b=c" here and "a" in
    // TextBefore.
    const auto at = text.find(separator);
    return at == std::string_view::npos ? std::string() : std::string(text.substr(at + 1));
}

// `value` is written only on success. Trailing blanks make the conversion fail, unlike in
// StrToFloat.
bool TryStrToInt(std::string_view text, std::int32_t& value) noexcept {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i], TBlanks::Spaces)) {
        ++i;
    }
    if (i == text.size()) {
        return false;
    }
    constexpr std::int64_t Limit = std::numeric_limits<std::int32_t>::max();
    // 64 bits wide and checked after each digit, so it cannot overflow however long the text is.
    std::int64_t magnitude = 0;
    if (text[i] == '$') {
        ++i;
        if (i == text.size()) {
            return false;
        }
        for (; i < text.size(); ++i) {
            const int digit = HexDigitValue(text[i]);
            if (digit < 0) {
                return false;
            }
            magnitude = magnitude * 16 + digit;
            // "$7FFFFFFF" is the largest accepted; "$80000000" is refused and does not wrap to a
            // negative number.
            if (magnitude > Limit) {
                return false;
            }
        }
        value = static_cast<std::int32_t>(magnitude);
        return true;
    }
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size()) {
        return false;
    }
    for (; i < text.size(); ++i) {
        if (!IsDigit(text[i])) {
            return false;
        }
        magnitude = magnitude * 10 + (text[i] - '0');
        // One above the limit is let through for the sake of "-2147483648"; the check after the
        // loop refuses it without the minus.
        if (magnitude > Limit + 1) {
            return false;
        }
    }
    if (!negative && magnitude > Limit) {
        return false;
    }
    value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
    return true;
}

std::int32_t StrToInt(std::string_view text) {
    std::int32_t value = 0;
    if (!TryStrToInt(text, value)) {
        throw EConvertError(FormatMessage("'%s' is not a valid integer value", text));
    }
    return value;
}

double StrToFloat(std::string_view text) {
    // Quotes the text as it was passed in, with its blanks, not the trimmed body.
    const auto fail = [text] {
        return EConvertError(FormatMessage("'%s' is not a valid floating point value", text));
    };
    const std::string_view body = TrimBlanks(text, TBlanks::Spaces);
    std::size_t i = 0;
    bool negative = false;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) {
        negative = body[i] == '-';
        ++i;
    }
    // std::from_chars accepts no leading "+", so it starts after the sign, which is applied to the
    // result at the end.
    const std::size_t numberStart = i;
    std::size_t digits = 0;
    while (i < body.size() && IsDigit(body[i])) {
        ++i;
        ++digits;
    }
    if (i < body.size() && body[i] == '.') {
        ++i;
        while (i < body.size() && IsDigit(body[i])) {
            ++i;
            ++digits;
        }
    }
    // Digits on both sides of the point are counted together, so "5." and ".5" pass while "."
    // fails.
    if (digits == 0) {
        throw fail();
    }
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) {
            ++i;
        }
        std::size_t exponentDigits = 0;
        while (i < body.size() && IsDigit(body[i])) {
            ++i;
            ++exponentDigits;
        }
        if (exponentDigits == 0) {
            throw fail();
        }
    }
    if (i != body.size()) {
        throw fail();
    }
    double value = 0.0;
    const char* begin = body.data() + numberStart;
    // The syntax is already checked, which keeps out words such as "inf" and "nan" that from_chars
    // would accept. What can still fail is the range, as with "1e999".
    const auto [end, error] = std::from_chars(begin, body.data() + body.size(), value);
    if (error != std::errc{} || end != body.data() + body.size() || !std::isfinite(value)) {
        throw fail();
    }
    return negative ? -value : value;
}

std::string FloatToStr(double value) {
    char buffer[64];
    // Fifteen digits hide binary rounding: 0.1 + 0.2 gives "0.3". From 1E+15 upwards the exponent
    // form appears.
    const int length = std::snprintf(buffer, sizeof buffer, "%.15G", value);
    return std::string(buffer, static_cast<std::size_t>(length > 0 ? length : 0));
}

std::string QuotedValue(std::string_view value) {
    if (value.size() <= QuotedValueLength) {
        return std::string(value);
    }
    // value[end] is the first byte left out. When a two-byte character sits at offsets 39 and 40,
    // the cut moves back to 39 and the whole character goes.
    std::size_t end = QuotedValueLength;
    // Back up over the continuation bytes of a character that the cut would split.
    while (end > 0 && (static_cast<unsigned char>(value[end]) & 0xC0) == 0x80) {
        --end;
    }
    return std::string(value.substr(0, end)) + "...";
}

std::int32_t TextToInteger(std::string_view text) {
    return Converted(text, [](std::string_view t) { return StrToInt(t); });
}

double TextToReal(std::string_view text) {
    return Converted(text, [](std::string_view t) { return StrToFloat(t); });
}

}  // namespace boids
