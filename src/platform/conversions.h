#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace boids {

/// A text that cannot be converted to a number; the message is the one shown to the user.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// What counts as a blank: the run-time's number conversions skip spaces only, the INI
/// file also tabs.
enum class TBlanks { Spaces, SpacesAndTabs };

[[nodiscard]] bool IsBlank(char c, TBlanks blanks) noexcept;

/// `text` without the blanks at both of its ends.
[[nodiscard]] std::string_view TrimBlanks(std::string_view text, TBlanks blanks) noexcept;

/// Text to a 32-bit integer: optional leading blanks, an optional sign and decimal digits,
/// or "$" followed by hexadecimal digits, nothing after them, within the 32-bit signed
/// range. Throws EConvertError "'%s' is not a valid integer value".
[[nodiscard]] std::int32_t StrToInt(std::string_view text);

/// As StrToInt, but gives false instead of throwing.
[[nodiscard]] bool TryStrToInt(std::string_view text, std::int32_t& value) noexcept;

/// Text to a real: optional blanks around, an optional sign, digits with "." as the
/// decimal separator, an optional exponent. Throws EConvertError
/// "'%s' is not a valid floating point value".
[[nodiscard]] double StrToFloat(std::string_view text);

/// A real in general form with up to 15 significant digits: whole numbers without a
/// decimal point ("245", "-3").
[[nodiscard]] std::string FloatToStr(double value);

/// The characters of `text` before the first `separator`; empty when it does not occur.
[[nodiscard]] std::string TextBefore(char separator, std::string_view text);

/// The characters of `text` after the first `separator`; empty when it does not occur.
[[nodiscard]] std::string TextAfter(char separator, std::string_view text);

/// The value of a hexadecimal digit (0 to 15), or -1 when `c` is none.
[[nodiscard]] int HexDigitValue(char c) noexcept;

/// Replaces the first "%s" of `pattern` by `argument`.
[[nodiscard]] std::string FormatMessage(std::string_view pattern, std::string_view argument);

/// Longest part of a value that an error message quotes, in bytes.
inline constexpr std::size_t QuotedValueLength = 40;

/// `value` as an error message quotes it: whole up to QuotedValueLength bytes, otherwise
/// its first bytes up to that length (never half a UTF-8 character) followed by "...".
[[nodiscard]] std::string QuotedValue(std::string_view value);

/// StrToInt, with the text quoted in the error message cut by QuotedValue.
[[nodiscard]] std::int32_t TextToInteger(std::string_view text);

/// StrToFloat, with the text quoted in the error message cut by QuotedValue.
[[nodiscard]] double TextToReal(std::string_view text);

}  // namespace boids
