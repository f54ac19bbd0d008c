/*
 * Shows a track's details as one column of labels beside a square picture, with a Close button
 * below. texts() turns the record into nine strings in display order, and viewDidLoad() makes one
 * label from each, so a string added or moved there moves the labels with it. Without a record
 * only the picture view and Close are built.
 */
#include "app/sharing/SCMultipleInfoTopViewController.h"

#include "app/sharing/service/SoundCloudInformationObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <cstdio>

namespace vesk::bramel {

namespace ui = orvane::platform::ui;

namespace {
constexpr double kBackgroundWhite = 0.01;
constexpr double kBackgroundAlpha = 0.98;
constexpr double kRowHeight = 26;
constexpr double kLeft = 130;
constexpr double kTop = 20;
constexpr double kPictureSize = 100;
} // namespace

// One decimal is always written, so 120 gives "BPM : 120.0"; without a tempo the prefix stands
// alone.
std::string SCMultipleInfoTopViewController::bpmText(const std::optional<double>& tempo) {
    if (!tempo)
        return "BPM : ";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "BPM : %.1f", *tempo);
    return buffer;
}

std::vector<std::string> SCMultipleInfoTopViewController::texts(const SoundCloudInformationObject& info) {
    return {
        info.title.value_or(""),
        "Genre : " + info.genre,
        "Tags : " + info.tags,
        bpmText(info.tempo),
        "License : " +
            SoundCloudInformationObject::translateLicenseTypeIntoString(info.licenseType).value_or(""),
        info.description,
        info.username.value_or(""),
        "Uploaded on " + info.updatedDate.value_or(""),
        "Track Type : " +
            SoundCloudInformationObject::translateTrackTypeIntoStringForDisplay(info.trackType).value_or("")};
}

void SCMultipleInfoTopViewController::viewDidLoad() {
    auto& root = *view();
    root.setBackgroundColor(ui::Color::white(kBackgroundWhite, kBackgroundAlpha));
    picture_ = std::make_shared<ui::ImageView>();
    picture_->setFrame({kTop, kTop, kPictureSize, kPictureSize});
    root.addSubview(picture_);
    if (informationObject_) {
        picture_->setImage(informationObject_->userPicture);
        // Rows step down by 26 from 20, so the nine texts end at 20 + 9 * 26 = 254, above the top
        // of Close at 280.
        double y = kTop;
        for (const std::string& text : texts(*informationObject_)) {
            auto label = std::make_shared<ui::Label>(ui::Rect{kLeft, y, 340, kRowHeight});
            label->setText(text);
            label->setTextColor(ui::Color::white(1.0));
            // labels_ is empty only for the first text, the title, which gets the larger font; the
            // push_back has to stay after this test.
            label->setFont(ui::Font::system(labels_.empty() ? 20 : 15));
            root.addSubview(label);
            labels_.push_back(label);
            y += kRowHeight;
        }
    }
    closeButton_ = std::make_shared<ui::Button>(ui::Rect{kTop, 280, 100, 36});
    closeButton_->setTitle("Close");
    closeButton_->setTitleColor(ui::Color::white(1.0));
    closeButton_->addTarget(
        this, [this](ui::Control&, std::uint32_t) { closeButtonPushed(); }, ui::ControlEvent::TouchUpInside);
    root.addSubview(closeButton_);
}

void SCMultipleInfoTopViewController::closeButtonPushed() {
    dismiss(true);
}

} // namespace vesk::bramel
