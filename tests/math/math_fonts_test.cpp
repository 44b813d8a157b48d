#include <gtest/gtest.h>

#include <string>

#include "math/font_metrics_data.h"
#include "math/math_font_files.h"
#include "math/math_fonts.h"
#include "math/math_symbols.h"
#include "test_env.h"

namespace ks {
namespace {

using test::TempDir;
using test::WriteFileBytes;

// The lookup is a binary search: a regenerated table out of order would lose glyphs quietly.
TEST(MathFonts, GeneratedTablesAreSortedAndNamed) {
  for (std::size_t f = 0; f < math_data::kFontTableCount; ++f) {
    const math_data::FontTable& t = math_data::kFontTables[f];
    EXPECT_EQ(std::string(t.fileName), MathFontFileName(static_cast<MathFont>(f)));
    ASSERT_GT(t.count, 0u) << t.fileName;
    for (std::size_t i = 1; i < t.count; ++i)
      EXPECT_LT(t.rows[i - 1].codepoint, t.rows[i].codepoint) << t.fileName;
  }
  EXPECT_STREQ(MathFontFileName(MathFont::Fallback), "");
}

TEST(MathFonts, LooksUpGlyphsPerFont) {
  GlyphMetrics m;
  ASSERT_TRUE(FindGlyph(MathFont::MathItalic, 'f', m));
  EXPECT_GT(m.italic, 0);  // a slanted f reaches past its advance
  ASSERT_TRUE(FindGlyph(MathFont::Size2, 0x2211, m));
  GlyphMetrics small;
  ASSERT_TRUE(FindGlyph(MathFont::Size1, 0x2211, small));
  EXPECT_GT(m.height + m.depth, small.height + small.depth);
  EXPECT_FALSE(FindGlyph(MathFont::Size1, 'x', m));
  EXPECT_FALSE(FindGlyph(MathFont::MainRegular, 0x4E2D, m));
  EXPECT_FALSE(FindGlyph(MathFont::Fallback, 'x', m));
}

// A symbol whose code point the formula fonts lack would quietly be drawn in the reply's
// font: every command of the table must name a glyph of its font.
TEST(MathFonts, EverySymbolCommandHasItsGlyph) {
  const math::SymbolTable table = math::SymbolCommands();
  for (std::size_t i = 0; i < table.count; ++i) {
    GlyphMetrics m;
    EXPECT_TRUE(FindGlyph(table.rows[i].font, table.rows[i].codepoint, m)) << "\\" << table.rows[i].name;
  }
}

TEST(MathFonts, FindsTheFirstFolderHoldingTheFonts) {
  TempDir empty;
  TempDir withFonts;
  WriteFileBytes(withFonts.File("KaTeX_Main-Regular.ttf"), "not really a font");
  EXPECT_EQ(FindMathFontFolder({empty.Path() + "/missing", empty.Path(), withFonts.Path() + "/"}),
            withFonts.Path());
  EXPECT_EQ(FindMathFontFolder({empty.Path()}), "");
  EXPECT_EQ(FindMathFontFolder({}), "");
}

}  // namespace
}  // namespace ks
