/*
 * Loads settings files from a temporary folder and checks the values that come out, the error
 * lines that go to the log, and what a later save writes or refuses to write. A test plants text
 * on disk, loads it into an engine::SettingsFile, changes values in memory and saves, then
 * compares the file's bytes or a second load with what it expects. The log is the only channel for
 * load problems: a load still returns usable values, so error lines are counted and searched for
 * the key or limit they name. In these tests an object whose load logged an error refuses to save,
 * which keeps the player's text as it was.
 */
#include "engine/settings/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/log/log.h"

namespace {

// The log's sink holds a pointer to this fixture, so the log and the error list must live and die
// together. GoogleTest builds a new fixture for each test, but loops inside one test share it and
// clear errors where they count per case.
struct SettingsDir : ::testing::Test {
  std::filesystem::path dir, file;
  engine::Log log;
  std::vector<std::string> errors;

  void SetUp() override {
    // mkdtemp replaces the trailing X's in place, so the pattern has to be a writable array, not a
    // pointer to a literal.
    char pattern[] = "/tmp/relayhaul_settings_XXXXXX";
    dir = mkdtemp(pattern);
    // The relayhaul subfolder is not created here. A test that only loads meets a missing folder,
    // and the first save has to create it.
    file = dir / "relayhaul" / "settings.json";
    // Other levels are dropped, so an added info or warning line does not upset the counts.
    log.addSink([this](engine::LogLevel l, std::string_view t) {
      if (l == engine::LogLevel::Error) errors.emplace_back(t);
    });
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  // Opening the stream truncates, so each case of a loop replaces the text of the one before.
  void write(const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }
  // Gives an empty string when the file cannot be opened, so comparing with non-empty text also
  // proves that the file is there.
  std::string read() const {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

}  // namespace

TEST_F(SettingsDir, AMissingFileGivesTheDefaultsAndIsWrittenOnTheFirstChange) {
  auto s = engine::SettingsFile::load(file, log);
  EXPECT_EQ(s.values().windowWidth, 1280);
  EXPECT_EQ(s.values().windowHeight, 720);
  EXPECT_FALSE(s.values().fullscreen);
  EXPECT_EQ(s.values().keysFor("throttle"), (std::vector<std::string>{"W", "Up"}));
  EXPECT_FALSE(std::filesystem::exists(file)) << "nothing written until a change";
  s.values().fullscreen = true;
  s.values().musicVolume = 0.25f;
  ASSERT_TRUE(s.save(log));
  // A second object has no link to the first one's memory, so what it holds must have come from
  // the disk.
  auto again = engine::SettingsFile::load(file, log);
  EXPECT_TRUE(again.values().fullscreen);
  EXPECT_FLOAT_EQ(again.values().musicVolume, 0.25f);
  EXPECT_TRUE(errors.empty());
}

TEST_F(SettingsDir, ABadValueIsOneLineNamingItsKeyAndDefaultAndTheRestIsKept) {
  struct Case {
    const char* json;
    const char* key;
    const char* fallback;
  };
  const Case cases[] = {
      {R"("windowWidth": -5)", "'windowWidth'", "default 1280"},
      {R"("windowHeight": "tall")", "'windowHeight'", "default 720"},
      {R"("frameRateCap": 60.5)", "'frameRateCap'", "default 60"},
      {R"("masterVolume": 3)", "'masterVolume'", "default 1"},
      {R"("musicVolume": null)", "'musicVolume'", "default 0.7"},
      {R"("fullscreen": "yes")", "'fullscreen'", "default false"},
      {R"("antialiasing": 1)", "'antialiasing'", "default false"},
      {R"("graphics": "ultra")", "'graphics'", "default \"high\""},
      {R"("graphics": true)", "'graphics'", "default \"high\""},
      {R"("keys": {"brake": []})", "'keys.brake'", "default [\"Space\"]"},
      {R"("keys": {"jump": ["J"]})", "'keys.jump'", "not an action"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    errors.clear();
    // The bad entry follows a good one: the first case becomes {"effectsVolume": 0.5,
    // "windowWidth": -5}. Reading must go on past the error for 0.5 to survive.
    const std::string text = std::string("{\"effectsVolume\": 0.5, ") + c.json + "}";
    write(text);
    auto s = engine::SettingsFile::load(file, log);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(c.key), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find(c.fallback), std::string::npos) << errors[0];
    EXPECT_FLOAT_EQ(s.values().effectsVolume, 0.5f) << "the good value is kept";
    // A change this run does not overwrite the player's file.
    s.values().fullscreen = true;
    EXPECT_FALSE(s.save(log));
    // Compared byte for byte, so even a rewrite with equal values in another layout would fail.
    EXPECT_EQ(read(), text);
  }
}

TEST_F(SettingsDir, SmoothEdgesAndGraphicsLoadSaveAndDefaultWhenAnOlderFileHasNone) {
  struct Case {
    const char* json;
    bool antialiasing;
    const char* graphics;
  };
  const Case cases[] = {
      {R"({"windowWidth": 960})", false, "high"},  // written before the keys existed
      {R"({"antialiasing": true})", true, "high"},
      {R"({"graphics": "low"})", false, "low"},
      {R"({"antialiasing": true, "graphics": "high"})", true, "high"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    // Errors are not cleared in this loop, because the check after it wants none from any case.
    write(c.json);
    auto s = engine::SettingsFile::load(file, log);
    EXPECT_EQ(s.values().antialiasing, c.antialiasing);
    EXPECT_EQ(s.values().graphics, c.graphics);
    // Saved and read back as they were, the other way round too.
    s.values().antialiasing = !c.antialiasing;
    // Only one of the two keys was changed, so the reload also shows that saving one leaves the
    // other alone.
    ASSERT_TRUE(s.save(log));
    auto again = engine::SettingsFile::load(file, log);
    EXPECT_EQ(again.values().antialiasing, !c.antialiasing);
    EXPECT_EQ(again.values().graphics, c.graphics);
  }
  EXPECT_TRUE(errors.empty());
}

TEST_F(SettingsDir, AFileThatIsNotJsonIsOneErrorAndIsLeftAlone) {
  write("{ not json");
  auto s = engine::SettingsFile::load(file, log);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("settings.json"), std::string::npos);
  EXPECT_EQ(s.values().windowWidth, 1280);
  EXPECT_FALSE(s.save(log));
  EXPECT_EQ(read(), "{ not json");
}

TEST_F(SettingsDir, ThePathFollowsXdgConfigHomeThenHome) {
  const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
  // Copied before the first setenv, which may invalidate the pointer from getenv. Later the
  // pointer serves only to tell whether the variable was set.
  std::string saved = oldXdg ? oldXdg : "";
  const char* oldHome = std::getenv("HOME");
  std::string savedHome = oldHome ? oldHome : "";
  setenv("XDG_CONFIG_HOME", "/x/cfg", 1);
  EXPECT_EQ(engine::defaultSettingsPath(), "/x/cfg/relayhaul/settings.json");
  unsetenv("XDG_CONFIG_HOME");
  setenv("HOME", "/home/p", 1);
  EXPECT_EQ(engine::defaultSettingsPath(), "/home/p/.config/relayhaul/settings.json");
  if (oldXdg) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  if (oldHome) setenv("HOME", savedHome.c_str(), 1);
}

// Files no player writes by hand: each read without waiting or filling memory, said
// in one line naming the limit, and left as it is.
TEST_F(SettingsDir, AFileBeyondTheLimitsOrNotAFileIsOneErrorAndIsLeftAlone) {
  struct Case {
    const char* name;
    void (*plant)(const std::filesystem::path& file);
    const char* says;
  };
  const Case cases[] = {
      {"a megabyte of key names",
       [](const std::filesystem::path& f) {
         std::ofstream out(f);
         out << "{\"keys\": {\"throttle\": [";
         // Each repeat adds five bytes, so the file comes to about 1,000,000 bytes, far over the
         // 64 KB limit. The JSON itself is valid, so size is the only ground for refusal.
         for (int i = 0; i < 200000; ++i) out << "\"W\", ";
         out << "\"W\"]}}";
       },
       "limit of 64 KB"},
      {"a pipe", [](const std::filesystem::path& f) { ::mkfifo(f.c_str(), 0600); }, "pipe"},
      {"a folder", [](const std::filesystem::path& f) { std::filesystem::create_directory(f); }, "folder"},
  };
  // Opening a pipe for plain reading blocks until a writer appears, so a loader that did so would
  // hang the test here instead of failing it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    errors.clear();
    // The former case may have left a file or a pipe under this name, and mkfifo and
    // create_directory need it free.
    std::filesystem::remove_all(file);
    std::filesystem::create_directories(file.parent_path());
    c.plant(file);
    // symlink_status looks at the entry itself without opening it, which is what a pipe needs.
    const auto type = std::filesystem::symlink_status(file).type();
    auto s = engine::SettingsFile::load(file, log);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(c.says), std::string::npos) << errors[0];
    EXPECT_EQ(s.values().windowWidth, 1280);
    EXPECT_FALSE(s.save(log));
    EXPECT_EQ(std::filesystem::symlink_status(file).type(), type) << "left as it is";
  }
}

TEST_F(SettingsDir, ValuesBeyondWhatAPlayerNeedsAreRefusedNamingTheLimit) {
  struct Case {
    const char* json;
    const char* says;
  };
  // Each case breaks one limit: a width above 7680, a height above 4320, nine names where eight
  // fit, and a name longer than 32 characters.
  const Case cases[] = {
      {R"("windowWidth": 16384)", "from 320 to 7680"},
      {R"("windowHeight": 16384)", "from 200 to 4320"},
      {R"("keys": {"left": ["A", "B", "C", "D", "E", "F", "G", "H", "I"]})", "1 to 8 key names"},
      {R"("keys": {"left": ["AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"]})", "at most 32 characters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    errors.clear();
    write(std::string("{") + c.json + "}");
    auto s = engine::SettingsFile::load(file, log);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(c.says), std::string::npos) << errors[0];
  }
}

TEST_F(SettingsDir, SavingMakesAPrivateFolderAndNeverWritesThroughALink) {
  auto s = engine::SettingsFile::load(file, log);
  s.values().fullscreen = true;
  // The old temporary name, planted as a link to a file of the player's.
  const auto victim = dir / "victim.txt";
  std::ofstream(victim) << "precious";
  std::filesystem::create_directories(file.parent_path());
  ::chmod(file.parent_path().c_str(), 0755);
  // A save that simply opened this name for writing would follow the link and truncate victim.txt.
  std::filesystem::create_symlink(victim, file.string() + ".tmp");
  ASSERT_TRUE(s.save(log)) << (errors.empty() ? "" : errors[0]);
  EXPECT_EQ(read().find("\"fullscreen\": true") != std::string::npos, true) << read();
  std::ifstream in(victim);
  std::string v;
  in >> v;
  EXPECT_EQ(v, "precious");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // st_mode also carries the file type bits, so the mask keeps just the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A fresh config folder is the player's alone.
  std::filesystem::remove_all(file.parent_path());
  ASSERT_TRUE(s.save(log));
  ASSERT_EQ(::stat(file.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // settings.json itself a link: refused, the link and its target untouched.
  std::filesystem::remove(file);
  std::filesystem::create_symlink(victim, file);
  errors.clear();
  EXPECT_FALSE(s.save(log));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("symbolic link"), std::string::npos) << errors[0];
  // is_symlink does not follow the link, so this fails if the save had replaced it with a plain
  // file.
  EXPECT_TRUE(std::filesystem::is_symlink(file));
}
