/*
 * Samples process and engine figures on a repeating timer and writes them into six labels laid
 * over a window. One timer drives three refresh rates, each with its own time of last update. CPU
 * load comes from the difference between two readings of the threads' tick counts, so it depends
 * on state kept between calls; the other probes read a current value. The labels are made when the
 * view loads, so the update methods ask for the view first.
 */
#include "app/info/BramelDebugInfoViewController.h"

#include "core/pcm/stream/VirtualPCMEngine.h"
#include "core/plugin/OrvaneSharedVoiceCounter.h"

#include "platform/ui/Clock.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/Timer.h"
#include "platform/ui/Window.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace vesk::bramel {

using namespace orvane::platform::ui;

namespace {

const Color kLabelBackground = Color::white(0.863, 0.6);
const Color kLabelText{0, 0, 0, 0.8};
constexpr double kBytesPerMegabyte = 1024.0 * 1024.0;

std::string formatted(const char* format, double a, double b = 0) {
    // snprintf cuts longer text to fit the buffer. A format with one placeholder ignores the
    // second number.
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// utime + stime of one thread from its stat line (fields 14 and 15, counted after the name in
// parentheses, which may hold spaces).
std::optional<std::uint64_t> threadTicks(const std::filesystem::path& statFile) {
    std::ifstream in(statFile);
    std::string line;
    if (!in || !std::getline(in, line))
        return std::nullopt;
    // Searches from the end because the thread's name may itself contain a closing parenthesis.
    const auto close = line.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    std::uint64_t user = 0, system = 0;
    // After the name: state is field 3, utime 14, stime 15.
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        // stoull throws on text that is not a number or is too large; the thread then counts as
        // unreadable.
        try {
            if (index == 14)
                user = std::stoull(field);
            if (index == 15)
                system = std::stoull(field);
        } catch (...) {
            return std::nullopt;
        }
    }
    return user + system;
}

std::optional<std::uint64_t> processTicks(const std::filesystem::path& procSelf) {
    std::error_code error;
    std::filesystem::directory_iterator tasks(procSelf / "task", error);
    if (error)
        return std::nullopt;
    // A thread may end between the listing and the reading of its file. It is then left out and
    // the sum goes on with the others.
    std::uint64_t total = 0;
    for (const auto& task : tasks)
        if (const auto ticks = threadTicks(task.path() / "stat"))
            total += *ticks;
    return total;
}

// Size and resident pages from statm.
std::optional<std::pair<std::uint64_t, std::uint64_t>> statmPages(const std::filesystem::path& procSelf) {
    std::ifstream in(procSelf / "statm");
    std::uint64_t size = 0, resident = 0;
    if (!(in >> size >> resident))
        return std::nullopt;
    return std::make_pair(size, resident);
}

double pageMegabytes(std::uint64_t pages) {
    // With pages of 4096 bytes, 2560 pages give 10 MB.
    return double(pages) * double(::sysconf(_SC_PAGESIZE)) / kBytesPerMegabyte;
}

} // namespace

BramelDebugInfoViewController::BramelDebugInfoViewController() : BramelDebugInfoViewController(Sources{}) {}
BramelDebugInfoViewController::BramelDebugInfoViewController(Sources sources)
    : m_sources(std::move(sources)) {}

BramelDebugInfoViewController::~BramelDebugInfoViewController() {
    // The timer stops first so that no tick reaches labels that are being taken down. The view
    // hangs in the window, not in the owner's view, so it has to be removed here.
    stopTimer();
    for (auto& label : m_labels)
        if (label)
            label->removeFromSuperview();
    if (isViewLoaded())
        view()->removeFromSuperview();
}

std::shared_ptr<BramelDebugInfoViewController>
BramelDebugInfoViewController::attach(ViewController& owner, Window& window, Sources sources) {
    auto overlay = std::make_shared<BramelDebugInfoViewController>(std::move(sources));
    // The owner holds the controller while the window holds its view.
    owner.addChild(overlay);
    overlay->view()->setFrame(window.bounds());
    window.addSubview(overlay->view());
    // Called by hand to start the timer, since the view is added to the window directly.
    overlay->viewWillAppear(false);
    return overlay;
}

void BramelDebugInfoViewController::loadView() {
    auto root = std::make_shared<View>();
    // The view must be set before setupOutlets_(), which adds the labels to it.
    setView(root);
    setupOutlets_();
}

void BramelDebugInfoViewController::setupOutlets_() {
    view()->setBackgroundColor(Color::clear());
    view()->setUserInteractionEnabled(false);
    for (auto& label : m_labels) {
        label = std::make_shared<Label>();
        label->setFont(Font::system(kFontSize));
        label->setTextAlignment(TextAlignment::Center);
        label->setBackgroundColor(kLabelBackground);
        label->setTextColor(kLabelText);
        label->layer().setCornerRadius(kCornerRadius);
        label->setAdjustsFontSizeToFitWidth(true);
        view()->addSubview(label);
    }
    // Layout of the view itself also places the labels, in addition to the controller's own layout
    // callback.
    view()->setLayoutHooks({}, [this] { layoutLabels_(); });
}

void BramelDebugInfoViewController::viewWillLayoutSubviews() {
    layoutLabels_();
}

void BramelDebugInfoViewController::layoutLabels_() {
    if (!isViewLoaded())
        return;
    // The overlay follows the view it lies over.
    if (View* over = view()->superview(); over != nullptr && view()->frame() != over->bounds())
        view()->setFrame(over->bounds());
    // Only the left edge respects the safe area; the vertical position comes from the full height.
    // With a left edge of 0 the labels start at 0, 105, 210 and so on to 525, with gaps of 5, and
    // in a view 600 high their top is at 584.
    const Rect safe = view()->safeAreaRect();
    const double top = view()->bounds().height() - kLabelHeight;
    for (std::size_t i = 0; i < m_labels.size(); ++i)
        m_labels[i]->setFrame({safe.minX() + kLabelSpacing * double(i), top, kLabelWidth, kLabelHeight});
}

void BramelDebugInfoViewController::viewWillAppear(bool) {
    view();
    startTimer();
}

void BramelDebugInfoViewController::viewDidDisappear(bool) {
    stopTimer();
}

void BramelDebugInfoViewController::startTimer() {
    // Drops a timer that is already running, so repeated starts leave just one.
    stopTimer();
    std::weak_ptr<const void> alive = lifetime();
    m_timer = Timer::schedule(kTimerInterval, true, [this, alive](Timer&) {
        if (!alive.expired())
            timerFired();
    });
    // Counting from now makes the first refresh of each group wait for its interval to pass.
    const double now = uiClock().now();
    m_lastTimeForCpuLoadUpdate = m_lastTimeForMemoryUsageUpdate = m_lastTimeForViewsCountUpdate = now;
}

void BramelDebugInfoViewController::stopTimer() {
    if (m_timer)
        m_timer->invalidate();
    m_timer.reset();
}

void BramelDebugInfoViewController::timerFired() {
    // One reading of the clock serves all three groups. The comparison is strict, so a tick that
    // arrives exactly at or just before an interval's end leaves that group to the next tick.
    const double now = uiClock().now();
    if (now - m_lastTimeForCpuLoadUpdate > kLoadInterval) {
        updateCpuLoadDisplay();
        m_lastTimeForCpuLoadUpdate = now;
    }
    if (now - m_lastTimeForMemoryUsageUpdate > kMemoryInterval) {
        updateMemoryUsageDisplay();
        m_lastTimeForMemoryUsageUpdate = now;
    }
    if (now - m_lastTimeForViewsCountUpdate > kViewsCountInterval) {
        updateViewsCountDisplay();
        m_lastTimeForViewsCountUpdate = now;
    }
}

void BramelDebugInfoViewController::updateCpuLoadDisplay() {
    view();
    auLoadDisplay().setText(formatted("AU:%3.1f%%", auLoad() * 100.0));
    cpuLoadDisplay().setText(formatted("CPU:%3.1f%%", cpuLoad() * 100.0));
    voiceLoadDisplay().setText("Voice:" + std::to_string(voiceLoad()));
    vmtLoadDisplay().setText("VMT:" + std::to_string(vmtLoad()));
}

void BramelDebugInfoViewController::updateMemoryUsageDisplay() {
    view();
    ramUsageDisplay().setText(formatted("%3.2f MB / %3.2f MB", realMemory(), virtualMemory()));
}

void BramelDebugInfoViewController::updateViewsCountDisplay() {
    view();
    viewsCountDisplay().setText("UIView:" + std::to_string(countSubviewsInApp()));
}

// Gives the CPU time used since the previous successful call, divided by the time elapsed. At 100
// ticks per second, 5 more ticks over 0.1 seconds give 0.05 / 0.1 = 0.5, shown as 50.0%. Threads
// are summed, so several busy ones can pass 100%. Each successful call moves the starting point,
// so an extra caller shortens the span the overlay measures.
double BramelDebugInfoViewController::cpuLoad() {
    const auto ticks = processTicks(m_sources.procSelf);
    if (!ticks)
        return 0;
    const double now = uiClock().now();
    double load = 0;
    // The first call has no earlier reading and yields 0. The tick sum can fall when a thread ends
    // and drops out of it; without the last test the unsigned subtraction would wrap to a huge
    // load.
    if (m_lastCpuTime >= 0 && now > m_lastCpuTime && *ticks >= m_lastCpuTicks) {
        const double seconds = double(*ticks - m_lastCpuTicks) / double(::sysconf(_SC_CLK_TCK));
        load = seconds / (now - m_lastCpuTime);
    }
    m_lastCpuTicks = *ticks;
    m_lastCpuTime = now;
    return load;
}

double BramelDebugInfoViewController::auLoad() const {
    // Calling an empty std::function would throw, so a missing source reads as 0.
    return m_sources.audioLoad ? double(m_sources.audioLoad()) : 0.0;
}

std::int64_t BramelDebugInfoViewController::voiceLoad() const {
    return std::int64_t(vesk::bramel::plugin::OrvaneSharedVoiceCounter::GetInstance()->GetVoiceCount());
}

std::int64_t BramelDebugInfoViewController::vmtLoad() const {
    // Relaxed order is enough because the number is only returned as a count and no other data is
    // read on the strength of it.
    return vesk::bramel::PCM::VirtualPCM::VirtualPCMEngine::mStaticVoiceCount.load(std::memory_order_relaxed);
}

double BramelDebugInfoViewController::realMemory() const {
    // Resident pages are the second figure of the pair, total size the first. Each method reads
    // the file afresh, so the two numbers on the label may come from slightly different moments.
    const auto pages = statmPages(m_sources.procSelf);
    return pages ? pageMegabytes(pages->second) : 0.0;
}

double BramelDebugInfoViewController::virtualMemory() const {
    const auto pages = statmPages(m_sources.procSelf);
    return pages ? pageMegabytes(pages->first) : 0.0;
}

// Counts all descendants but not the view itself. A view with two children, one of which has three
// of its own, gives (1 + 3) + 1 = 5.
std::int64_t BramelDebugInfoViewController::countSubviewsInView(const View& view) {
    std::int64_t count = 0;
    for (const auto& sub : view.subviews())
        count += 1 + countSubviewsInView(*sub);
    return count;
}

// Windows themselves are not counted. The overlay's own root view and labels are, while it lies in
// a window.
std::int64_t BramelDebugInfoViewController::countSubviewsInApp() {
    std::int64_t count = 0;
    for (const Window* window : Window::allWindows())
        for (const auto& sub : window->subviews())
            count += 1 + countSubviewsInView(*sub);
    return count;
}

} // namespace vesk::bramel
