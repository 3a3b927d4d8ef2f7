/*
 * Packs three 8-bit channels into one integer and takes them apart again, usable in constant
 * expressions.
 */
#pragma once

#include <cstdint>

namespace boids {

/// A 32-bit colour: low byte red, then green, then blue, high byte 0.
using TColor = std::uint32_t;

// Each channel is widened to TColor before its shift, so RGB(255, 255, 0) gives 0x00FFFF.
[[nodiscard]] constexpr TColor RGB(std::uint8_t r, std::uint8_t g, std::uint8_t b) noexcept {
    return TColor{r} | (TColor{g} << 8) | (TColor{b} << 16);
}
[[nodiscard]] constexpr std::uint8_t GetRValue(TColor c) noexcept {
    return c & 0xFFu;
}
[[nodiscard]] constexpr std::uint8_t GetGValue(TColor c) noexcept {
    return (c >> 8) & 0xFFu;
}
[[nodiscard]] constexpr std::uint8_t GetBValue(TColor c) noexcept {
    // The mask drops whatever a caller has put in the high byte.
    return (c >> 16) & 0xFFu;
}

inline constexpr TColor clBlack = RGB(0, 0, 0);
inline constexpr TColor clWhite = RGB(255, 255, 255);
inline constexpr TColor clRed = RGB(255, 0, 0);
// Green at 128, not 255, so the value is 0x008000.
inline constexpr TColor clGreen = RGB(0, 128, 0);
inline constexpr TColor clBlue = RGB(0, 0, 255);
inline constexpr TColor clYellow = RGB(255, 255, 0);

}  // namespace boids
