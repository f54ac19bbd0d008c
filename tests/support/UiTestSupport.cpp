/*
 * Gives view tests a controlled clock and offscreen platform, and compares rendered pictures with
 * stored ones. Building a UiTestClock sets up the application and puts its clock in charge.
 * TouchDriver stamps each touch with that clock's current time, so a test moves time through
 * advance between touches. The comparison returns an empty string for success, which lets a test
 * print the result as its failure reason.
 */
#include "tests/support/UiTestSupport.h"

#include "platform/ui/Application.h"
#include "platform/ui/HeadlessHost.h"
#include "platform/ui/MainQueue.h"
#include "platform/ui/Timer.h"

#include <cstdlib>
#include <filesystem>

namespace orvane::testing {

UiTestClock::UiTestClock() {
    // Must come before the application is made, because Qt picks its platform plugin at that
    // moment.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    platform::ui::ensureGuiApplication();
    platform::ui::setMainScreenScale(2.0);
    platform::ui::setUiClock(&m_clock);
}

UiTestClock::~UiTestClock() {
    // Unhooks the clock before m_clock is destroyed, so the UI code isn't left with a dangling
    // pointer.
    platform::ui::setUiClock(nullptr);
}

void UiTestClock::advance(double seconds) {
    m_clock.advance(seconds);
    platform::ui::MainQueue::runPending();
}

void TouchDriver::send(int id, platform::ui::TouchPhase phase, platform::ui::Point p) {
    m_window.dispatchTouches({{id, phase, p, m_type}}, m_clock.clock().now());
}

std::string goldenPath(const std::string& name) {
    return std::string(ORVANE_SOURCE_DIR) + "/tests/controls/golden/" + name + ".png";
}

std::string compareWithGolden(const QImage& image, const std::string& name, int tolerance,
                              long allowedPixels) {
    const std::string path = goldenPath(name);
    const char* update = std::getenv("ORVANE_UPDATE_GOLDEN");
    // Only the exact value "1" rewrites the golden picture; that path compares nothing and reports
    // success.
    if (update && std::string(update) == "1") {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        platform::ui::savePng(image, path);
        return {};
    }
    QImage golden;
    if (!golden.load(QString::fromStdString(path), "PNG"))
        return "no golden picture " + path + " (run with ORVANE_UPDATE_GOLDEN=1)";
    const auto diff = platform::ui::compareImages(image, golden, tolerance);
    if (diff.pixelsOverTolerance <= allowedPixels)
        return {};
    const std::string actual = (std::filesystem::temp_directory_path() / (name + ".actual.png")).string();
    platform::ui::savePng(image, actual);
    return name + ": " + std::to_string(diff.pixelsOverTolerance) +
           " pixels differ (largest channel difference " + std::to_string(diff.maxChannelDelta) +
           "); the new picture is " + actual;
}

} // namespace orvane::testing
