/*
 * Builds a table row out of five stacked subviews and keeps the position line and time text in
 * step with stored numbers. The setters store a value and then refresh what depends on it, through
 * layoutLine() for the line and updateCurrentTime() for the text. layoutSubviews() places
 * everything from the row's bounds and ends with the line, since the line depends on both size and
 * time.
 */
#include "app/store/BramelDemoSongCell.h"

#include "app/store/DemoSongAudio.h"
#include "controls/BramelPalette.h"
#include "platform/ui/Animation.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vesk::morv {

namespace ui = orvane::platform::ui;

namespace {

constexpr double kPlayButtonSeconds = 0.15;
constexpr double kPlayButtonSize = 36.0;
// Must equal the identifier the list's controller dequeues with, or finished rows would not be
// found for reuse.
constexpr const char* kCellIdentifier = "DemoSongCell";

} // namespace

BramelDemoSongCell::BramelDemoSongCell()
    : ui::TableViewCell(ui::TableViewCellStyle::Default, kCellIdentifier) {
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    setBackgroundColor(ui::Color::clear());
    const ui::Color text = ui::Color::white(1.0, 0.8);
    waveform_ = std::make_shared<ui::ImageView>();
    waveform_->setAlpha(0.8);
    waveform_->setBackgroundColor(ui::Color::clear());
    line_ = std::make_shared<ui::View>();
    line_->setBackgroundColor(ui::Color::white(1.0, 0.8));
    line_->setHidden(true);
    title_ = std::make_shared<ui::Label>();
    title_->setFont(BramelFont::defaultFontOfSize(16));
    title_->setTextColor(text);
    title_->setTextAlignment(ui::TextAlignment::Left);
    title_->setAdjustsFontSizeToFitWidth(true);
    title_->setMinimumScaleFactor(0.5);
    time_ = std::make_shared<ui::Label>();
    time_->setFont(BramelFont::defaultFontOfSize(12));
    time_->setTextColor(text);
    time_->setTextAlignment(ui::TextAlignment::Right);
    // "mm:ss / mm:ss" fits the 80 points only a little smaller.
    time_->setAdjustsFontSizeToFitWidth(true);
    time_->setMinimumScaleFactor(0.6);
    play_ = std::make_shared<ui::ImageView>(ui::Image::named("DemoSong_Play_Button"));
    play_->setContentMode(ui::ContentMode::ScaleAspectFit);
    play_->setBackgroundColor(ui::Color::white(0.0, 0.2));
    play_->layer().setBorderColor(ui::Color::white(1.0));
    play_->layer().setBorderWidth(1.5);
    play_->layer().setCornerRadius(4);
    // The subviews let touches through, so a tap anywhere lands on the row and selects it.
    for (const std::shared_ptr<ui::View>& v :
         std::vector<std::shared_ptr<ui::View>>{waveform_, line_, title_, time_, play_}) {
        v->setUserInteractionEnabled(false);
        contentView().addSubview(v);
    }
    // Fills the time label now, because setDuration(0.0) on a new cell returns early and would
    // leave it without text.
    updateCurrentTime();
}

void BramelDemoSongCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const ui::Rect b = bounds();
    waveform_->setFrame(b.insetBy(kInset, 0));
    // The clamp keeps the width from going negative in a row narrower than 84 points.
    title_->setFrame({b.minX() + kInset, b.maxY() - kLabelHeight,
                      std::max(0.0, b.width() - kDurationWidth - kInset), kLabelHeight});
    time_->setFrame(
        {b.maxX() - kDurationWidth - kInset, b.maxY() - kLabelHeight, kDurationWidth, kLabelHeight});
    const ui::Rect w = waveform_->frame();
    play_->setFrame(
        {w.midX() - kPlayButtonSize / 2, w.midY() - kPlayButtonSize / 2, kPlayButtonSize, kPlayButtonSize});
    layoutLine();
}

void BramelDemoSongCell::layoutLine() {
    const ui::Rect area = bounds().insetBy(kInset, 0);
    // A zero duration would divide by zero, so the line then stays at the left edge. A time past
    // the end is held at the right edge. Example: 30 s of 120 s in a 308-point row gives 4 + 300 *
    // 0.25 = 79.
    const double ratio = duration_ > 0.0 ? std::clamp(currentTime_ / duration_, 0.0, 1.0) : 0.0;
    line_->setFrame({std::trunc(area.minX() + area.width() * ratio), area.minY(), 1.0, bounds().height()});
}

void BramelDemoSongCell::updateCurrentTime() {
    const std::string total = DemoSongTimeText(duration_);
    time_->setText(positionVisible_ ? DemoSongTimeText(currentTime_) + " / " + total : total);
}

void BramelDemoSongCell::setDuration(double seconds) {
    if (seconds == duration_)
        return;
    duration_ = seconds;
    layoutLine();
    updateCurrentTime();
}

void BramelDemoSongCell::setCurrentTime(double seconds) {
    if (seconds == currentTime_)
        return;
    currentTime_ = seconds;
    layoutLine();
    updateCurrentTime();
}

void BramelDemoSongCell::setPositionVisible(bool visible) {
    positionVisible_ = visible;
    line_->setHidden(!visible);
    updateCurrentTime();
}

void BramelDemoSongCell::setPlaying(bool playing) {
    // The controller's timer repeats this call on each tick; without the early return each one
    // would start the fade again.
    if (playing == playing_)
        return;
    playing_ = playing;
    updateCurrentTime();
    // Held weakly, so the animation does not keep the button alive after its cell is gone.
    std::weak_ptr<ui::View> button = play_;
    ui::View::animate(kPlayButtonSeconds, 0, ui::TimingFunction::Linear, [button, playing] {
        if (auto b = button.lock())
            b->setAlpha(playing ? 0.0 : 1.0);
    });
}

} // namespace vesk::morv
