// A read-only view of a track's details (title, genre, tags, BPM, licence, description, user, upload
// date, picture, track type) with Close. Nothing in the app presents it yet.
#pragma once

#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane::platform::ui {
class Button;
class ImageView;
class Label;
} // namespace orvane::platform::ui

namespace vesk::bramel {

class SoundCloudInformationObject;

class SCMultipleInfoTopViewController final : public orvane::platform::ui::ViewController {
public:
    explicit SCMultipleInfoTopViewController(std::shared_ptr<SoundCloudInformationObject> information)
        : informationObject_(std::move(information)) {}

    // The texts shown, from the top: title, genre, tags, BPM, licence, description, user, upload date,
    // track type.
    static std::vector<std::string> texts(const SoundCloudInformationObject& info);
    static std::string bpmText(const std::optional<double>& tempo);

    void viewDidLoad() override;
    void closeButtonPushed();
    const std::shared_ptr<SoundCloudInformationObject>& informationObject() const {
        return informationObject_;
    }
    const std::vector<std::shared_ptr<orvane::platform::ui::Label>>& labels() const { return labels_; }
    orvane::platform::ui::Button& closeButton() { return *closeButton_; }

private:
    std::shared_ptr<SoundCloudInformationObject> informationObject_;
    std::vector<std::shared_ptr<orvane::platform::ui::Label>> labels_;
    std::shared_ptr<orvane::platform::ui::ImageView> picture_;
    std::shared_ptr<orvane::platform::ui::Button> closeButton_;
};

} // namespace vesk::bramel
