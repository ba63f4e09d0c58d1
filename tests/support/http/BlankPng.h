#pragma once
// A PNG of any size that is small on the wire: a black RGB picture, whose rows of zeros deflate
// to almost nothing. Made row by row, so that a picture of 5,600 x 5,600 (125 MB decoded) costs
// the test no more than one row.

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace velkora::testing {

inline std::string blankPng(std::uint32_t width, std::uint32_t height)
{
    const auto big = [](std::uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    const auto chunk = [&](const std::string& type, const std::string& data) {
        const std::string typed = type + data;
        const auto crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size())));
        return big(static_cast<std::uint32_t>(data.size())) + typed + big(crc);
    };
    // 8 bits a sample, colour type 2 (RGB), deflate, adaptive filtering, no interlace.
    const std::string header = big(width) + big(height) + std::string("\x08\x02\x00\x00\x00", 5);

    std::string compressed;
    z_stream stream{};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    std::vector<unsigned char> row(1 + std::size_t(width) * 3, 0); // filter byte 0, then black
    std::vector<unsigned char> out(64 * 1024);
    for (std::uint32_t y = 0; y <= height; ++y) {
        const bool last = y == height;
        stream.next_in = last ? nullptr : row.data();
        stream.avail_in = last ? 0 : static_cast<uInt>(row.size());
        do {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            compressed.append(reinterpret_cast<const char*>(out.data()), out.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", compressed) + chunk("IEND", "");
}

} // namespace velkora::testing
