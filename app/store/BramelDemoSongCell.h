// One row of a demo-song list: the song's waveform, title and duration, and while it plays its position
// line and time, with a play button over the waveform while it does not play.
#pragma once

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

#include <memory>

namespace vesk::morv {

class BramelDemoSongCell : public orvane::platform::ui::TableViewCell {
public:
    static constexpr double kInset = 4.0;
    static constexpr double kLabelHeight = 20.0;
    static constexpr double kDurationWidth = 80.0;

    BramelDemoSongCell();
    void setDuration(double seconds);
    void setCurrentTime(double seconds);
    void setPositionVisible(bool visible);
    void setPlaying(bool playing);
    double duration() const { return duration_; }
    double currentTime() const { return currentTime_; }
    bool positionVisible() const { return positionVisible_; }
    bool playing() const { return playing_; }
    orvane::platform::ui::ImageView& waveformView() { return *waveform_; }
    orvane::platform::ui::View& curPosView() { return *line_; }
    orvane::platform::ui::Label& songTitleLabel() { return *title_; }
    orvane::platform::ui::Label& songDurationLabel() { return *time_; }
    orvane::platform::ui::ImageView& playButton() { return *play_; }

    void layoutSubviews() override;
    void layoutLine();
    void updateCurrentTime();

private:
    std::shared_ptr<orvane::platform::ui::ImageView> waveform_;
    std::shared_ptr<orvane::platform::ui::View> line_;
    std::shared_ptr<orvane::platform::ui::Label> title_;
    std::shared_ptr<orvane::platform::ui::Label> time_;
    std::shared_ptr<orvane::platform::ui::ImageView> play_;
    double duration_ = 0.0;
    double currentTime_ = 0.0;
    bool positionVisible_ = false;
    bool playing_ = false;
};

} // namespace vesk::morv
