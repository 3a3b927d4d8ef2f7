#include "headless/pngwriter.h"

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "platform/color.h"

namespace boids {

namespace {

void AppendBigEndian(std::string& out, std::uint32_t value) {
    out += static_cast<char>((value >> 24) & 0xFF);
    out += static_cast<char>((value >> 16) & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
    out += static_cast<char>(value & 0xFF);
}

// A chunk: length, type, data, and the CRC of type and data.
void AppendChunk(std::string& out, const char (&type)[5], const std::string& data) {
    AppendBigEndian(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t typeAt = out.size();
    out.append(type, 4);
    out += data;
    const auto* checked = reinterpret_cast<const Bytef*>(out.data() + typeAt);
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), checked, static_cast<uInt>(4 + data.size()));
    AppendBigEndian(out, static_cast<std::uint32_t>(crc));
}

// The filtered scan lines (filter type 0 before each row), compressed row by row so that a
// large bitmap never needs a second copy of all its pixels.
std::string CompressRows(const TBitmap& bitmap) {
    z_stream stream{};
    if (deflateInit(&stream, Z_DEFAULT_COMPRESSION) != Z_OK) {
        throw std::runtime_error("cannot start the PNG compressor");
    }
    struct TEnd {
        z_stream& Stream;
        ~TEnd() { deflateEnd(&Stream); }
    } end{stream};
    const auto width = static_cast<std::size_t>(bitmap.Width());
    std::vector<Bytef> row(1 + 3 * width);
    std::string compressed;
    std::vector<Bytef> chunk(1 << 16);
    const auto drain = [&](int flush) {
        do {
            stream.next_out = chunk.data();
            stream.avail_out = static_cast<uInt>(chunk.size());
            const int status = deflate(&stream, flush);
            if (status == Z_STREAM_ERROR) {
                throw std::runtime_error("the PNG compressor failed");
            }
            compressed.append(reinterpret_cast<const char*>(chunk.data()),
                              chunk.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    };
    for (int y = 0; y < bitmap.Height(); ++y) {
        const TColor* pixels = bitmap.Row(y);
        row[0] = 0;
        for (std::size_t x = 0; x < width; ++x) {
            row[1 + 3 * x] = GetRValue(pixels[x]);
            row[2 + 3 * x] = GetGValue(pixels[x]);
            row[3 + 3 * x] = GetBValue(pixels[x]);
        }
        stream.next_in = row.data();
        stream.avail_in = static_cast<uInt>(row.size());
        drain(Z_NO_FLUSH);
    }
    drain(Z_FINISH);
    return compressed;
}

}  // namespace

std::string EncodePng(const TBitmap& bitmap) {
    if (bitmap.Width() <= 0 || bitmap.Height() <= 0) {
        throw std::invalid_argument("a PNG needs a bitmap at least 1 pixel wide and high");
    }
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    AppendBigEndian(header, static_cast<std::uint32_t>(bitmap.Width()));
    AppendBigEndian(header, static_cast<std::uint32_t>(bitmap.Height()));
    header += '\x08';  // bits per channel
    header += '\x02';  // colour type: RGB
    header += '\x00';  // compression: deflate
    header += '\x00';  // filtering: adaptive, here always type 0
    header += '\x00';  // no interlacing
    AppendChunk(png, "IHDR", header);
    // The compressed rows go into IDAT chunks of at most 1 MiB each.
    const std::string rows = CompressRows(bitmap);
    constexpr std::size_t Piece = 1u << 20;
    for (std::size_t at = 0; at < rows.size(); at += Piece) {
        AppendChunk(png, "IDAT", rows.substr(at, Piece));
    }
    AppendChunk(png, "IEND", std::string());
    return png;
}

}  // namespace boids
