/*
 * Holds EncodePng to what libpng reads back from its bytes, for a small image of known colours and
 * a large one of noise, and to an exception for bitmaps without pixels.
 */
#include "headless/pngwriter.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/color.h"
#include "platform/random.h"
#include "pngreader.h"

namespace boids {
namespace {

TEST(PngWriterTest, DecodesToTheSamePixelsWithRedInTheLowByte) {
    TBitmap bitmap(5, 3, clBlack);
    bitmap.SetPixel(0, 0, clRed);
    bitmap.SetPixel(4, 0, clBlue);
    bitmap.SetPixel(2, 1, clGreen);
    // Three different channel values make a swap of any two show.
    bitmap.SetPixel(4, 2, RGB(1, 2, 3));
    const auto png = testing::DecodePng(EncodePng(bitmap));
    ASSERT_TRUE(png.Ok) << png.Error;
    ASSERT_EQ(png.Width, 5);
    ASSERT_EQ(png.Height, 3);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(png.Pixel(x, y), bitmap.Pixel(x, y)) << x << ", " << y;
        }
    }
    EXPECT_EQ(png.Rgb[0], 255);  // red first in the file
}

TEST(PngWriterTest, AnImageLargerThanOneDataChunkDecodesWhole) {
    // Noise does not compress, so the data runs over several chunks of 1 MiB.
    TRandom random(7);
    TBitmap bitmap(700, 600);
    for (int y = 0; y < bitmap.Height(); ++y) {
        for (int x = 0; x < bitmap.Width(); ++x) {
            // The mask keeps the 24 bits that the decoded Pixel can give back.
            bitmap.SetPixel(x, y, random.NextRaw() & 0xFFFFFFu);
        }
    }
    const std::string bytes = EncodePng(bitmap);
    // The raw pixels take 700 * 600 * 3 = 1260000 bytes, above the 1048576 asked for here.
    EXPECT_GT(bytes.size(), std::size_t{1} << 20);
    const auto png = testing::DecodePng(bytes);
    ASSERT_TRUE(png.Ok) << png.Error;
    ASSERT_EQ(png.Width, 700);
    ASSERT_EQ(png.Height, 600);
    // Counting gives one failure for a bad image instead of up to 420000.
    int wrong = 0;
    for (int y = 0; y < bitmap.Height(); ++y) {
        for (int x = 0; x < bitmap.Width(); ++x) {
            wrong += png.Pixel(x, y) != bitmap.Pixel(x, y) ? 1 : 0;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(PngWriterTest, RefusesABitmapWithoutPixels) {
    EXPECT_THROW((void)EncodePng(TBitmap(0, 10)), std::invalid_argument);
    EXPECT_THROW((void)EncodePng(TBitmap(10, 0)), std::invalid_argument);
}

}  // namespace
}  // namespace boids
