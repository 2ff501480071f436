// Lines made from glyphs drawn once: the same pixels side by side, no font call and
// no new storage for a text whose characters are known.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/glyph_font.h"

namespace {

// Each character a block as wide as its byte count times 3 pixels, shaded by its
// first byte, so a composed line shows which glyph stands where; a space draws nothing.
class ByteFont : public engine::FontRasterizer {
 public:
  std::vector<std::string> asked;
  bool rasterize(std::string_view utf8, int pixelHeight, engine::Image& out) override {
    asked.emplace_back(utf8);
    if (utf8 == " ") return false;
    out = engine::Image(static_cast<int>(utf8.size()) * 3, pixelHeight);
    for (size_t i = 0; i < out.rgba.size(); ++i) out.rgba[i] = static_cast<uint8_t>(utf8[0]);
    return true;
  }
};

// The shade of each column of a line's first row: which glyph lies there (0 for gaps).
std::string columns(const engine::Image& image) {
  std::string out;
  for (int x = 0; x < image.width; ++x) out += static_cast<char>(image.at(x, 0)[0] ? image.at(x, 0)[0] : '.');
  return out;
}

TEST(GlyphFont, ALineIsItsGlyphsSideBySide) {
  struct Case {
    const char* text;
    const char* columns;  // by shade; '.' a space's advance (a third of the height)
  } cases[] = {
      {"ab", "aaabbb"},
      {"a b", "aaa...bbb"},
      {"\xc3\xa9t", "\xc3\xc3\xc3\xc3\xc3\xc3ttt"},  // a two-byte character is one glyph
      {"12 km/h", "111222...kkkmmm///hhh"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ByteFont font;
    engine::ui::GlyphFont glyphs(&font);
    engine::Image line;
    ASSERT_TRUE(glyphs.rasterize(c.text, 9, line));
    EXPECT_EQ(line.height, 9);
    EXPECT_EQ(columns(line), c.columns);
    EXPECT_EQ(line.rgba.size(), static_cast<size_t>(line.width) * line.height * 4);
  }
}

TEST(GlyphFont, AChangedTextOfKnownGlyphsCallsNoFontAndKeepsItsStorage) {
  constexpr size_t kNumberMarks = 18;  // digits, ".,:-+%/" and the space
  ByteFont font;
  engine::ui::GlyphFont glyphs(&font);
  engine::Image line;
  ASSERT_TRUE(glyphs.rasterize("0123456789 m", 20, line));
  const size_t asked = font.asked.size();
  EXPECT_EQ(asked, kNumberMarks + 1) << "each character once, the marks of numbers with the first";
  const uint8_t* storage = line.rgba.data();
  for (const char* text : {"987 m", "86 m", "9 m", "0123456789 m"}) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(glyphs.rasterize(text, 20, line));
    EXPECT_EQ(line.rgba.data(), storage) << "drawn into the picture's own storage";
  }
  EXPECT_EQ(font.asked.size(), asked);
  // Another height is another set of glyphs: a count first shown with one digit
  // meets none new when it shows others, nor new storage when it gains a digit.
  engine::Image count;
  ASSERT_TRUE(glyphs.rasterize("9 m", 30, count));
  EXPECT_EQ(font.asked.size(), asked + kNumberMarks + 1);
  const uint8_t* countStorage = count.rgba.data();
  for (const char* text : {"10 m", "-4 m", "0.5 m", "99 m"}) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(glyphs.rasterize(text, 30, count));
    EXPECT_EQ(count.rgba.data(), countStorage);
  }
  EXPECT_EQ(font.asked.size(), asked + kNumberMarks + 1);
  EXPECT_EQ(glyphs.glyphs(), 2 * (kNumberMarks + 1));
}

TEST(GlyphFont, NothingToDrawIsRefused) {
  ByteFont font;
  engine::ui::GlyphFont glyphs(&font), none(nullptr);
  engine::Image line;
  EXPECT_FALSE(glyphs.rasterize("", 12, line));
  EXPECT_FALSE(glyphs.rasterize("   ", 12, line)) << "only blanks";
  EXPECT_FALSE(glyphs.rasterize("a", 0, line));
  EXPECT_FALSE(none.rasterize("a", 12, line)) << "headless: no font";
  // A lone byte that starts no sequence, or a sequence cut short, is one glyph of its own.
  EXPECT_TRUE(glyphs.rasterize("\xff" "a\xe2", 12, line));
  EXPECT_EQ(line.width, 9);
}

}  // namespace
