/*
 * Decodes a PNG held in memory through libpng's simplified interface and reports failure in the
 * result instead of throwing, so that tests can compare images pixel by pixel.
 */
#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

namespace boids::testing {

/// A PNG decoded by libpng, as 8-bit RGB.
struct TDecodedPng {
    bool Ok = false;
    std::string Error;
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Rgb;  // row by row, 3 bytes a pixel

    // Nothing checks the range: x must be below Width and y below Height, neither negative. At
    // width 5, pixel (2, 1) starts at byte 3 * (1 * 5 + 2) = 21.
    [[nodiscard]] std::uint32_t Pixel(int x, int y) const {  // as a TColor: low byte red
        const std::size_t at = 3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(Width) +
                                    static_cast<std::size_t>(x));
        return std::uint32_t{Rgb[at]} | (std::uint32_t{Rgb[at + 1]} << 8) |
               (std::uint32_t{Rgb[at + 2]} << 16);
    }
};

inline TDecodedPng DecodePng(const std::string& bytes) {
    TDecodedPng result;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) {
        result.Error = image.message;
        return result;
    }
    image.format = PNG_FORMAT_RGB;
    // The size follows from the format, which must therefore be set first.
    result.Rgb.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, result.Rgb.data(), 0, nullptr) == 0) {
        result.Error = image.message;
        png_image_free(&image);
        return result;
    }
    result.Ok = true;
    result.Width = static_cast<int>(image.width);
    result.Height = static_cast<int>(image.height);
    return result;
}

}  // namespace boids::testing
