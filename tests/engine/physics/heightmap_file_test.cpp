// The binary heightmap the map loads at start-up: read whole, checked before use.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include <unistd.h>

#include "engine/physics/bodies.h"

namespace {

namespace fs = std::filesystem;

// Builds the file in memory: the four mark bytes, then version, columns, rows, spacing and scale
// at four bytes each, then two bytes per sample. That is a 24-byte header, so 3 by 2 samples make
// 36 bytes. The sample count is not checked against columns and rows, which lets a test write a
// file that disagrees with itself.
std::vector<uint8_t> heightmap(uint32_t columns, uint32_t rows, float spacing, float scale,
                               const std::vector<int16_t>& samples, uint32_t version = 1) {
  std::vector<uint8_t> out{'R', 'H', 'H', 'M'};
  auto u32 = [&](uint32_t v) {
    // Lowest byte first, whatever the byte order of the machine running the test.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto f32 = [&](float f) {
    uint32_t v;
    // Copies the bit pattern; a cast would convert the value to a whole number instead.
    std::memcpy(&v, &f, 4);
    u32(v);
  };
  u32(version);
  u32(columns);
  u32(rows);
  f32(spacing);
  f32(scale);
  for (int16_t s : samples) {
    // Going through uint16_t keeps the two's complement bits: -250 becomes 0xFF06, written as 06
    // FF.
    out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) & 0xff));
    out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
  }
  return out;
}

// The process id in the name keeps test runs going on at the same time from overwriting each
// other's files. The stream is a temporary, so it is flushed and closed before the path is
// returned. The caller removes the file.
fs::path write(const std::string& name, const std::vector<uint8_t>& bytes) {
  fs::path p = fs::temp_directory_path() / ("relayhaul_hm_" + std::to_string(::getpid()) + "_" + name);
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                           static_cast<std::streamsize>(bytes.size()));
  return p;
}

TEST(BinaryHeightmap, ReadsSamplesLittleEndianRowByRow) {
  // Includes both ends of the 16-bit range and a negative value, so a mix-up of sign or byte order
  // shows. Height is sample times scale: -250 * 0.01 is -2.5.
  auto p = write("ok.bin", heightmap(3, 2, 4, 0.01f, {0, 100, -250, 32767, -32768, 1}));
  engine::Terrain t;
  t.loadHeightmap(p.string());
  EXPECT_EQ(t.columns(), 3);
  EXPECT_EQ(t.rows(), 2);
  EXPECT_FLOAT_EQ(t.spacing(), 4);
  ASSERT_EQ(t.heights().size(), 6u);
  EXPECT_FLOAT_EQ(t.heights()[1], 1.0f);
  EXPECT_FLOAT_EQ(t.heights()[2], -2.5f);
  EXPECT_FLOAT_EQ(t.heights()[3], 327.67f);
  EXPECT_FLOAT_EQ(t.heights()[4], -327.68f);
  EXPECT_TRUE(t.validate().empty());
  fs::remove(p);
}

TEST(BinaryHeightmap, ADamagedOrTruncatedFileIsRefusedSayingWhy) {
  const auto good = heightmap(3, 2, 4, 0.01f, {0, 1, 2, 3, 4, 5});
  // A damaged file and a piece of text its error message must contain, so a file refused for the
  // wrong reason fails too.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* says;
  };
  // The first n bytes of the good file; n must not exceed its 36 bytes. Ten bytes end inside the
  // column count, 35 end in the middle of the last sample.
  auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + n); };
  auto mark = good;
  mark[0] = 'X';
  auto longer = good;
  longer.push_back(0);
  // Apart from the cases about length, the sample data fits the header, so the field under test is
  // the one thing wrong. For the extent, 401 columns have 400 gaps of 400 m, which is 160000 m.
  // The last case is 9 MiB of zeros without the mark, so the size limit has to be reported ahead
  // of the mark.
  const Case cases[] = {
      {"empty.bin", {}, "truncated"},
      {"header.bin", cut(10), "truncated"},
      {"samples.bin", cut(good.size() - 1), "truncated"},
      {"longer.bin", longer, "expected 36 bytes"},
      {"mark.bin", mark, "not a heightmap"},
      {"version.bin", heightmap(3, 2, 4, 0.01f, {0, 1, 2, 3, 4, 5}, 7), "version 7"},
      {"size.bin", heightmap(1, 2, 4, 0.01f, {0, 1}), "columns and rows"},
      {"spacing.bin", heightmap(3, 2, 0, 0.01f, {0, 1, 2, 3, 4, 5}), "spacing"},
      // Sizes that overflow a float or exhaust memory further on: refused here,
      // naming the limit.
      {"spacing-3e38.bin", heightmap(3, 2, 3e38f, 0.01f, {0, 1, 2, 3, 4, 5}), "at most 16384 m"},
      {"spacing-nan.bin", heightmap(3, 2, std::nanf(""), 0.01f, {0, 1, 2, 3, 4, 5}), "spacing"},
      {"spacing-tiny.bin", heightmap(3, 2, 1e-30f, 0.01f, {0, 1, 2, 3, 4, 5}), "at least 0.01 m"},
      {"extent.bin", heightmap(401, 2, 400, 0.01f, std::vector<int16_t>(802)), "would span 160000 m"},
      {"columns-8193.bin", heightmap(8193, 2, 1, 0.01f, std::vector<int16_t>(16386)), "2 to 2049"},
      {"scale-1e30.bin", heightmap(3, 2, 4, 1e30f, {0, 1, 2, 3, 4, 5}), "heightScale"},
      {"scale-inf.bin", heightmap(3, 2, 4, INFINITY, {0, 1, 2, 3, 4, 5}), "heightScale"},
      {"too-large.bin", std::vector<uint8_t>(9u << 20, 0), "limit of"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = write(c.name, c.bytes);
    engine::Terrain t;
    try {
      t.loadHeightmap(p.string());
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(p.string()), std::string::npos) << "names the file";
    }
    // A refused file must leave the terrain as empty as it was before the call.
    EXPECT_TRUE(t.heights().empty()) << "nothing half-read kept";
    fs::remove(p);
  }
  engine::Terrain t;
  EXPECT_THROW(t.loadHeightmap((fs::temp_directory_path() / "relayhaul_no_such.bin").string()), std::runtime_error);
}

TEST(BinaryHeightmap, OnlyARegularFileIsRead) {
  // A pipe would block the game before its first frame; a folder is no heightmap.
  const fs::path pipe = fs::temp_directory_path() / ("relayhaul_hm_pipe_" + std::to_string(::getpid()) + ".bin");
  const fs::path folder = fs::temp_directory_path() / ("relayhaul_hm_dir_" + std::to_string(::getpid()) + ".bin");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  fs::create_directory(folder);
  // Opening a pipe for reading waits until someone writes to it, and nobody does here. The loader
  // therefore has to look at the kind of file before opening it, or this test hangs instead of
  // failing.
  for (const fs::path& p : {pipe, folder}) {
    engine::Terrain t;
    try {
      t.loadHeightmap(p.string());
      ADD_FAILURE() << p << " accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("not a file"), std::string::npos) << e.what();
    }
  }
  fs::remove(pipe);
  fs::remove(folder);
}

}  // namespace
