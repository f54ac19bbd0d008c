// Value formatters and the palette.
#include "controls/BramelPalette.h"
#include "controls/KnobValueFormatter.h"

#include <gtest/gtest.h>

#include <memory>

namespace {
// One table row: the formatter is shared, so a single instance can serve several rows.
struct Case {
    std::shared_ptr<KnobValueFormatter> formatter;
    int value;
    const char* text;
};
} // namespace

TEST(KnobValueFormatters, TextsForValues) {
    auto key = std::make_shared<KeyKnobValueFormatter>();
    auto pan = std::make_shared<PanKnobValueFormatter>();
    auto cpan = std::make_shared<ComplexPanKnobValueFormatter>();
    auto dw = std::make_shared<DryWetKnobValueFormatter>();
    auto mod = std::make_shared<ModSpeedKnobValueFormatter>();
    auto attack = std::make_shared<AttackTimeKnobValueFormatter>();
    auto low = std::make_shared<LowFcKnobValueFormatter>();
    auto high = std::make_shared<HighFcKnobValueFormatter>();
    // Rows sit at range ends and where a rule changes. Keys take the octave as value / 12 - 1, so
    // 60 gives 4 and 127 gives 9. Mod speed goes in steps of 0.03 up to 98 (99 * 0.03 = 2.97),
    // then 0.1 from 3.0 at 99 to 12.9 at 198, then whole numbers as value - 186, which also holds
    // for -1. The cutoff rows with 7 and -3 lie outside the tables and expect 1000.
    const std::vector<Case> cases{
        {std::make_shared<KnobValueFormatter>(), -5, "-5"},
        {std::make_shared<BaseNoteKnobValueFormatter>(), 60, ""},
        {key, 60, "C 4"},
        {key, 61, "C#4"},
        {key, 0, "C -1"},
        {key, 127, "G 9"},
        {key, 70, "A#4"},
        {std::make_shared<RootKeyKnobValueFormatter>(), 62, "D "},
        {pan, 0, "L50"},
        {pan, 50, "C"},
        {pan, 100, "R50"},
        {pan, 49, "L1"},
        {cpan, 51, "C"},
        {cpan, 0, "L51"},
        {cpan, 52, "R1"},
        {dw, 0, "DRY"},
        {dw, 1, "1"},
        {dw, 99, "99"},
        {dw, 100, "WET"},
        {std::make_shared<TempoTimesKnobValueFormatter>(), 4, "12"},
        {std::make_shared<ReverbTimeKnobValueFormatter>(), 0, "0.2"},
        {std::make_shared<ReverbTimeKnobValueFormatter>(), 28, "3.0"},
        {std::make_shared<EarlyRefTimeKnobValueFormatter>(), 3, "130"},
        {mod, 0, "0.03"},
        {mod, 98, "2.97"},
        {mod, 99, "3.0"},
        {mod, 198, "12.9"},
        {mod, 199, "13"},
        {mod, -1, "-187"},
        {attack, 10, "10"},
        {attack, 11, "12"},
        {low, 0, "250"},
        {low, 2, "1000"},
        {high, 0, "1000"},
        {high, 2, "4000"},
        {low, 7, "1000"},
        {high, -3, "1000"},
        {std::make_shared<EmphaticPointKnobValueFormatter>(), 0, "1"},
        {std::make_shared<MasterTuneKnobValueFormatter>(), 4400, "440.0"},
        {std::make_shared<MasterTuneKnobValueFormatter>(), 4405, "440.5"},
        {std::make_shared<TempoKnobValueFormatter>(), 1200, "120.0"},
    };
    // The value is printed on failure because the rows share one assertion; together with the
    // expected text it points to the row.
    for (const auto& c : cases)
        EXPECT_EQ(c.formatter->getValueDisplay(c.value), c.text) << c.value;
}

TEST(Palette, ColoursAndFonts) {
    const auto hilite = BramelColor::touchLabelHiliteColor();
    // 476 / 255 is about 1.87, so this fails if the palette starts clamping components to 1.
    EXPECT_NEAR(hilite.blue, 476.0 / 255.0, 1e-12); // kept above 1
    EXPECT_NEAR(BramelColor::backgroundColor().alpha, 0.95, 1e-12);
    // The alpha passed in must leave the colour itself alone, so red is checked here.
    EXPECT_NEAR(BramelColor::darkerBackgroundColorWithAlpha(0.3).red, 16.0 / 255.0, 1e-12);
    EXPECT_NEAR(BramelColor::dimmedLabelColor().alpha, 0.4, 1e-12);
    // The font names run one weight lighter than the method names: light gives Thin, default gives
    // Light, and medium gives the plain face.
    EXPECT_EQ(BramelFont::defaultLightFontOfSize(12).name(), "HelveticaNeue-Thin");
    EXPECT_EQ(BramelFont::defaultFontOfSize(12).name(), "HelveticaNeue-Light");
    EXPECT_EQ(BramelFont::defaultMediumFontOfSize(12).name(), "HelveticaNeue");
}
