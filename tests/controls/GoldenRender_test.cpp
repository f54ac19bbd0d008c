// Offscreen renders of each control at three values against pictures kept in tests/controls/golden
// (regenerate with ORVANE_UPDATE_GOLDEN=1 after an intended change), and the asset tool's output is the
// same on two runs.
#include "controls/BramelFlatMultiVariationCell.h"
#include "controls/BramelObliqueSlider.h"
#include "controls/BramelSlideValueButton.h"
#include "controls/KnobValueFormatter.h"
#include "controls/PXHovastoKnob.h"
#include "controls/PXSlider.h"
#include "controls/PXSliderButton.h"
#include "controls/PXToggleSwitch.h"
#include "controls/TooltipView.h"
#include "platform/ui/HeadlessHost.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace orvane::platform::ui;
using orvane::testing::UiTestClock;

namespace {

// Every picture in this file is drawn over this one colour, so changing it alters all the renders
// and calls for new golden pictures.
const Color kBackdrop = Color::rgb255(27, 33, 49, 1);

// Draws the view through renderView and hands the picture to compareWithGolden, whose text is
// empty on a match and otherwise becomes the failure message. It uses EXPECT, not ASSERT, so one
// mismatch does not hide those of the controls compared after it.
void expectGolden(View& view, const std::string& name) {
    const QImage image = renderView(view, 2.0, kBackdrop);
    const std::string problem = orvane::testing::compareWithGolden(image, name);
    EXPECT_TRUE(problem.empty()) << problem;
}

// The tag ends the picture's name, so 0.5 on the film-strip knob is compared under "knob_half".
// Renaming a tag cuts its link to the kept pictures.
const std::vector<std::pair<float, const char*>> kValues{{0.0f, "0"}, {0.5f, "half"}, {1.0f, "1"}};

} // namespace

// The controls are built anew for each value, so no picture depends on the value drawn before it.
TEST(GoldenRender, ValueControlsAtThreeValues) {
    UiTestClock clock;
    for (auto [value, tag] : kValues) {
        PXSliderButton knob(Rect(0, 0, 48, 48));
        knob.setAnimatingImages(Image::named("knob_strip"));
        // Ends the test at once when the strip did not load, before a knob without its pictures is
        // compared.
        ASSERT_FALSE(knob.images().isNull()) << "the bundle's pictures are missing";
        knob.setValue(value);
        expectGolden(knob, std::string("knob_") + tag);

        PXHovastoKnob vector(Rect(0, 0, 64, 64));
        vector.setHoleRadius(22);
        vector.setValue(value);
        expectGolden(vector, std::string("vector_knob_") + tag);

        BramelObliqueSlider oblique(Rect(0, 0, 40, 96));
        oblique.setImageResolution(64);
        oblique.setImages(Image::named("oblique_slider_strip"));
        oblique.setValue(value);
        expectGolden(oblique, std::string("oblique_") + tag);

        PXSlider fader(Rect(0, 0, 120, 40), Image::named("fader_thumb"));
        fader.setValue(value);
        expectGolden(fader, std::string("fader_") + tag);

        PXToggleSwitch toggle(Rect(0, 0, 100, 40));
        toggle.setToggleStrings({"SOFT", "HARD", "MUTE"});
        toggle.setValue(value);
        expectGolden(toggle, std::string("toggle_") + tag);

        BramelSlideValueButton field(Rect(0, 0, 200, 40));
        field.setMinValue(4200);
        field.setResolution(401);
        field.setFormatter(std::make_shared<MasterTuneKnobValueFormatter>());
        field.valueLabel().setFont(Font::named("HelveticaNeue", 16));
        // The resolution of 401 counts both ends of 4200 to 4600. The three values therefore give
        // 4200, 4400 and 4600: the lowest, middle and highest step.
        field.setValue(4200 + static_cast<int>(value * 400));
        expectGolden(field, std::string("tune_field_") + tag);
    }
}

TEST(GoldenRender, TooltipBubbleAndVariationCell) {
    UiTestClock clock;
    auto screen = std::make_shared<View>(Rect(0, 0, 160, 120));
    auto knob = std::make_shared<View>(Rect(50, 60, 60, 40));
    screen->addSubview(knob);
    TooltipView tooltip(screen);
    // The bubble's frame is worked out from the knob's, so moving the plain view that stands in
    // for a knob moves the bubble in the picture.
    tooltip.setFrame(tooltip.convertFrame(*knob));
    tooltip.setValueDisplay("127", "Resonance");
    clock.advance(0.2); // after the fade-in
    // The whole screen is rendered, not the tooltip alone, so the picture also fixes where the
    // bubble lies.
    expectGolden(*screen, "tooltip");
    for (bool selected : {false, true}) {
        BramelFlatMultiVariationCell cell(TableViewCellStyle::Default, "v");
        cell.setFrame({0, 0, 160, 24});
        cell.cellLabel().setText("Warm Strings");
        cell.setSelected(selected, false);
        expectGolden(cell, selected ? "variation_cell_selected" : "variation_cell");
    }
}

TEST(UiAssets, TheToolDrawsTheSameBytesOnEveryRun) {
    orvane::testing::TemporaryDirectory a, b;
    const std::string tool = "tools/uiassets/orvane-uiassets";
    ASSERT_TRUE(std::filesystem::exists(tool)) << "tests run in the build folder";
    // The same command runs twice, differing only in its output folder. The offscreen platform
    // lets it draw without a display.
    for (auto* dir : {&a, &b}) {
        const std::string cmd = "QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 " + tool + " --out '" +
                                dir->path().string() + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    std::size_t files = 0;
    // Files are paired by name. One that the second run did not write reads as empty and so
    // differs from its non-empty partner.
    for (const auto& entry : std::filesystem::directory_iterator(a.path())) {
        std::ifstream fa(entry.path(), std::ios::binary),
            fb(b.path() / entry.path().filename(), std::ios::binary);
        const std::string da((std::istreambuf_iterator<char>(fa)), {}),
            db((std::istreambuf_iterator<char>(fb)), {});
        EXPECT_FALSE(da.empty());
        EXPECT_EQ(da, db) << entry.path().filename();
        ++files;
    }
    // Without a lower bound, a run that wrote nothing would pass, as the loop above would compare
    // nothing.
    EXPECT_GE(files, 8u);
    // An unknown option must end in a non-zero exit status; its error text is thrown away to keep
    // the test log short.
    EXPECT_NE(std::system(("ASAN_OPTIONS=detect_leaks=0 " + tool + " --bogus 2>/dev/null").c_str()), 0);
}
