// PNG in and out on zlib: one IDAT of filter-0 rows, enough for screenshots, maps
// and generated pictures.
#include <zlib.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/files/safe_file.h"
#include "engine/render/image.h"

namespace engine {
namespace {

constexpr std::array<uint8_t, 8> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// Most significant byte first, the order PNG uses for its numbers: 258 goes out as 0, 0, 1, 2.
void putU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// The inverse of putU32; `p` must have four readable bytes. The casts come before the shifts
// because a plain byte would promote to a signed int, which a top byte of 128 or more overflows.
uint32_t getU32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// The length counts the data alone, while the checksum covers the type and the data, hence `start`
// after the length and `size + 4` bytes.
void putChunk(std::vector<uint8_t>& out, const char type[4], const uint8_t* data, size_t size) {
  putU32(out, static_cast<uint32_t>(size));
  size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data, data + size);
  uLong crc = crc32(0, out.data() + start, static_cast<uInt>(size + 4));
  putU32(out, static_cast<uint32_t>(crc));
}

// Returns false so that a caller can report and leave in one statement; a null `error` drops the
// text.
bool fail(std::string* error, std::string why) {
  if (error) *error = std::move(why);
  return false;
}

}  // namespace

bool writePng(const Image& image, const std::filesystem::path& file, std::string* error) {
  if (image.empty() || image.rgba.size() != size_t(image.width) * image.height * 4)
    return fail(error, "the image is empty or its pixels do not match its size");
  const size_t row = size_t(image.width) * 4;
  std::vector<uint8_t> raw;
  // One extra byte a row for its filter: a 2 by 2 image takes (8 + 1) * 2 = 18 bytes.
  raw.reserve((row + 1) * image.height);
  for (int y = 0; y < image.height; ++y) {
    raw.push_back(0);  // filter: none
    const uint8_t* p = image.at(0, y);
    raw.insert(raw.end(), p, p + row);
  }
  // Goes into compress2 as the buffer's capacity and comes back as the bytes used. `packed` keeps
  // its full size, so the IDAT chunk must take its length from here.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK)
    return fail(error, "compression failed");

  std::vector<uint8_t> out(kSignature.begin(), kSignature.end());
  std::vector<uint8_t> header;
  putU32(header, static_cast<uint32_t>(image.width));
  putU32(header, static_cast<uint32_t>(image.height));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, no interlace
  putChunk(out, "IHDR", header.data(), header.size());
  putChunk(out, "IDAT", packed.data(), packedSize);
  putChunk(out, "IEND", nullptr, 0);

  std::string why;
  if (!replaceFile(file, std::string_view(reinterpret_cast<const char*>(out.data()), out.size()), why))
    return fail(error, why);
  return true;
}

// `out` is assigned only after the last row decodes, so a failed read leaves the caller's image as
// it was.
bool readPng(const std::filesystem::path& file, Image& out, std::string* error) {
  std::ifstream f(file, std::ios::binary);
  if (!f) return fail(error, "cannot read " + file.string());
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (bytes.size() < 8 || std::memcmp(bytes.data(), kSignature.data(), 8) != 0)
    return fail(error, file.string() + " is not a PNG");
  std::vector<uint8_t> packed;
  int width = 0, height = 0;
  for (size_t at = 8; at + 12 <= bytes.size();) {
    uint32_t size = getU32(&bytes[at]);
    // The loop's condition keeps at least 12 bytes ahead (length, type, checksum), so the
    // subtraction cannot wrap.
    if (size > bytes.size() - at - 12) return fail(error, file.string() + ": a chunk is cut short");
    const char* type = reinterpret_cast<const char*>(&bytes[at + 4]);
    const uint8_t* data = &bytes[at + 8];
    if (std::memcmp(type, "IHDR", 4) == 0) {
      if (size < 13) return fail(error, file.string() + ": bad header");
      width = static_cast<int>(getU32(data));
      height = static_cast<int>(getU32(data + 4));
      // A size past the int range turns negative in the cast and is refused here. The upper limit
      // bounds the unpacked buffer: 16384 rows of 65537 bytes, about 1 GiB.
      if (data[8] != 8 || data[9] != 6 || data[12] != 0 || width <= 0 || height <= 0 ||
          width > 16384 || height > 16384)
        return fail(error, file.string() + ": only 8-bit RGBA, not interlaced, is read");
    } else if (std::memcmp(type, "IDAT", 4) == 0) {
      // The IDAT chunks hold one zlib stream cut at arbitrary points, so they are joined before
      // unpacking.
      packed.insert(packed.end(), data, data + size);
    }
    at += 12 + size;
  }
  if (width == 0) return fail(error, file.string() + ": no header");
  const size_t row = size_t(width) * 4;
  std::vector<uint8_t> raw((row + 1) * height);
  uLongf rawSize = static_cast<uLongf>(raw.size());
  // A stream that ends early still returns Z_OK, with a smaller `rawSize`; the second test catches
  // it.
  if (uncompress(raw.data(), &rawSize, packed.data(), static_cast<uLong>(packed.size())) != Z_OK ||
      rawSize != raw.size())
    return fail(error, file.string() + ": the pixels do not unpack");
  Image img(width, height);
  // The first row has no row above and predicts from zeros.
  std::vector<uint8_t> prev(row, 0);
  for (int y = 0; y < height; ++y) {
    uint8_t filter = raw[y * (row + 1)];
    uint8_t* cur = &raw[y * (row + 1) + 1];
    for (size_t i = 0; i < row; ++i) {
      // Left, above and above left, a pixel (4 bytes) apart. `cur` is decoded in place, so `a` is
      // already a final value.
      int a = i >= 4 ? cur[i - 4] : 0, b = prev[i], c = i >= 4 ? prev[i - 4] : 0;
      int pred = 0;
      switch (filter) {
        case 0: pred = 0; break;
        case 1: pred = a; break;
        case 2: pred = b; break;
        case 3: pred = (a + b) / 2; break;
        case 4: {
          // Takes the neighbour nearest to a + b - c, ties going to a, then b: for 10, 20 and 12,
          // p is 18, the distances are 8, 2 and 6, and b wins.
          int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
          pred = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
          break;
        }
        default: return fail(error, file.string() + ": unknown row filter");
      }
      // The sum wraps modulo 256, as the filters require: 250 + 10 gives 4.
      cur[i] = static_cast<uint8_t>(cur[i] + pred);
    }
    std::memcpy(img.at(0, y), cur, row);
    std::memcpy(prev.data(), cur, row);
  }
  out = std::move(img);
  return true;
}

}  // namespace engine
