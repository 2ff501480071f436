// The roads file: read whole, checked before anything is built from it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/session/session.h"
#include "engine/roads/road_network.h"

namespace {

namespace fs = std::filesystem;

// Scratch directory named after the process id, so test processes running at once don't share one.
// Tests within a process get the same path, so only one instance may be alive at a time: its
// destructor deletes the whole tree.
struct TempFolder {
  fs::path path = fs::temp_directory_path() / ("relayhaul_roads_" + std::to_string(::getpid()));
  TempFolder() { fs::create_directories(path); }
  ~TempFolder() { fs::remove_all(path); }
};

// A roads file of `roads` roads of `points` points each, `step` m apart along x.
std::string roadsText(size_t roads, size_t points, double step = 5, const std::string& extra = "") {
  // `extra` is pasted straight after the name's closing quote, so it must bring its own leading
  // comma, as in `, "width": 5000`.
  std::string s = "{\"roads\": [";
  for (size_t r = 0; r < roads; ++r) {
    s += r ? ", " : "";
    s += "{\"name\": \"R" + std::to_string(r) + "\"" + extra + ", \"points\": [";
    for (size_t i = 0; i < points; ++i)
      s += (i ? ", [" : "[") + std::to_string(static_cast<double>(i) * step) + ", 0, 0]";
    s += "]}";
  }
  return s + "]}";
}

TEST(RoadsFile, TheShippedRoadsLoad) {
  std::string error;
  auto net = engine::RoadNetwork::load(
      engine::RoadNetwork::fileFor(app::defaultSceneDir(), "2_GamePlay"), error);
  // Stops here on failure, since `net` is dereferenced next.
  ASSERT_TRUE(net) << error;
  EXPECT_EQ(net->roads.size(), 30u);
}

// Files that would take the game's memory or time, or carry values nothing can
// draw: each refused with a message naming the file and the limit.
TEST(RoadsFile, HostileFilesAreRefusedNamingTheLimit) {
  TempFolder dir;
  struct Case {
    const char* name;
    std::string text;
    const char* says;
  };
  // Each generated text oversteps one limit and stays under the others, so the message shows which
  // check fired. Eleven roads of 19000 points make 209000, over the 200000 together, yet each is
  // below 20000 and, at 0.01 m a step, only about 190 m long. In "too-long" both ends are within
  // 1000 km of zero but lie 1999.998 km apart.
  const Case cases[] = {
      {"not-json", "{\"roads\": [", "expected an object with a 'roads' list"},
      {"too-many-roads", roadsText(1001, 2), "at most 1000"},
      {"too-many-points", roadsText(1, 20001, 1), "a road may have at most 20000"},
      {"too-many-points-together", roadsText(11, 19000, 0.01), "more than 200000 points"},
      {"coordinate-3e38", "{\"roads\": [{\"points\": [[0, 0, 0], [3e38, 0, 0]]}]}", "within 1000 km"},
      {"coordinate-huge-z", "{\"roads\": [{\"points\": [[0, 0, 0], [0, 0, -1e300]]}]}", "within 1000 km"},
      {"too-long", "{\"roads\": [{\"points\": [[-999999, 0, 0], [999999, 0, 0]]}]}", "1000 km together"},
      {"too-wide", roadsText(1, 2, 5, ", \"width\": 5000"), "at most 100"},
      {"too-large", std::string(17u << 20, ' '), "limit of 16 MB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir.path / (std::string(c.name) + ".json");
    // The unnamed stream closes at the end of this statement, so the text is on disk before `load`
    // opens it.
    std::ofstream(file) << c.text;
    std::string error;
    EXPECT_FALSE(engine::RoadNetwork::load(file, error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_NE(error.find(file.string()), std::string::npos) << error;
  }
}

TEST(RoadsFile, OnlyARegularFileIsRead) {
  TempFolder dir;
  const fs::path pipe = dir.path / "pipe.json", folder = dir.path / "folder.json";
  // Nothing ever writes to this pipe, so a plain blocking open for reading would hang the test
  // instead of failing it.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  fs::create_directory(folder);
  for (const fs::path& p : {pipe, folder}) {
    std::string error;
    EXPECT_FALSE(engine::RoadNetwork::load(p, error)) << "a pipe must not block, a folder is no file";
    EXPECT_NE(error.find("not a file"), std::string::npos) << error;
  }
}

}  // namespace
