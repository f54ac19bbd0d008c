// The developer's overlay: six small labels along the bottom edge with the process's CPU load, the
// audio output's load, the sounding and the streamed voices, the memory in use and the number of
// views. Its view is transparent and takes no touches, so it lies over any screen. `orvane
// --diagnostics` puts it over the main window. Main thread only.
#pragma once

#include "platform/ui/ViewController.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace orvane::platform::ui {
class Label;
class Timer;
class Window;
} // namespace orvane::platform::ui

namespace vesk::bramel {

class BramelDebugInfoViewController : public orvane::platform::ui::ViewController {
public:
    static constexpr double kTimerInterval = 1.0 / 30.0;
    static constexpr double kLoadInterval = 1.0 / 30.0;
    static constexpr double kMemoryInterval = 0.5;
    static constexpr double kViewsCountInterval = 1.0;
    static constexpr double kLabelWidth = 100, kLabelHeight = 16, kLabelSpacing = 105;
    static constexpr double kFontSize = 12, kCornerRadius = 4;

    struct Sources {
        // The audio output's load as a fraction; empty: there is no audio output.
        std::function<float()> audioLoad;
        // The process's own folder of /proc.
        std::filesystem::path procSelf = "/proc/self";
    };

    BramelDebugInfoViewController();
    explicit BramelDebugInfoViewController(Sources sources);
    ~BramelDebugInfoViewController() override;

    // Puts an overlay over `window` for as long as `owner` lives (the owner keeps it as a child).
    static std::shared_ptr<BramelDebugInfoViewController> attach(orvane::platform::ui::ViewController& owner,
                                                                 orvane::platform::ui::Window& window,
                                                                 Sources sources);

    // Probes.
    double cpuLoad();
    double auLoad() const;
    std::int64_t voiceLoad() const;
    std::int64_t vmtLoad() const;
    double realMemory() const;
    double virtualMemory() const;
    static std::int64_t countSubviewsInApp();
    static std::int64_t countSubviewsInView(const orvane::platform::ui::View& view);

    void updateCpuLoadDisplay();
    void updateMemoryUsageDisplay();
    void updateViewsCountDisplay();
    void timerFired();
    void startTimer();
    void stopTimer();
    bool isTimerRunning() const { return m_timer != nullptr; }

    // The six labels, left to right: CPU, AU, voices, streamed voices, views, memory.
    const std::array<std::shared_ptr<orvane::platform::ui::Label>, 6>& labels() const { return m_labels; }
    orvane::platform::ui::Label& cpuLoadDisplay() const { return *m_labels[0]; }
    orvane::platform::ui::Label& auLoadDisplay() const { return *m_labels[1]; }
    orvane::platform::ui::Label& voiceLoadDisplay() const { return *m_labels[2]; }
    orvane::platform::ui::Label& vmtLoadDisplay() const { return *m_labels[3]; }
    orvane::platform::ui::Label& viewsCountDisplay() const { return *m_labels[4]; }
    orvane::platform::ui::Label& ramUsageDisplay() const { return *m_labels[5]; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewWillLayoutSubviews() override;

private:
    void setupOutlets_();
    void layoutLabels_();

    Sources m_sources;
    std::shared_ptr<orvane::platform::ui::Timer> m_timer;
    double m_lastTimeForCpuLoadUpdate = 0;
    double m_lastTimeForMemoryUsageUpdate = 0;
    double m_lastTimeForViewsCountUpdate = 0;
    std::array<std::shared_ptr<orvane::platform::ui::Label>, 6> m_labels;
    // The threads' CPU time (clock ticks) at the last CPU reading, and when it was taken (seconds).
    std::uint64_t m_lastCpuTicks = 0;
    double m_lastCpuTime = -1;
};

} // namespace vesk::bramel
