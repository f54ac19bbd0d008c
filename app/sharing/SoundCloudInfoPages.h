// The pages of the track details editor: a base that holds the shared track record, the description
// page (title, share, genre, BPM, description) the editor shows, and the general and others pages of
// the same family for editors with more pages. The record's title is shown as it is: the share screen
// already took the file's extension off it.
#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orvane::platform::ui {
class Label;
class SegmentedControl;
class View;
} // namespace orvane::platform::ui

namespace vesk::bramel {

class SoundCloudInformationObject;
class SoundCloudInfoEditViewController;

class SoundCloudInfoPageDelegate {
public:
    virtual ~SoundCloudInfoPageDelegate() = default;
};

class SoundCloudInfoPageViewController : public orvane::platform::ui::ViewController {
public:
    void setDatasource(std::shared_ptr<SoundCloudInformationObject> record) {
        datasource_ = std::move(record);
    }
    const std::shared_ptr<SoundCloudInformationObject>& datasource() const { return datasource_; }
    void setDelegate(SoundCloudInfoPageDelegate* d) { delegate_ = d; }
    SoundCloudInfoPageDelegate* delegate() const { return delegate_; }
    ~SoundCloudInfoPageViewController() override;

protected:
    std::shared_ptr<SoundCloudInformationObject> datasource_;
    SoundCloudInfoPageDelegate* delegate_ = nullptr;
};

// Page 0.
class SoundCloudInfoPageDescViewController final : public SoundCloudInfoPageViewController,
                                                   public orvane::platform::ui::TextFieldDelegate {
public:
    static constexpr double kMargin = 20;
    static constexpr double kRowGap = 10;
    static constexpr double kLabelColumn = 0.3; // of the content width
    static constexpr double kControlColumn = 0.7;
    static constexpr double kFieldHeight = 44;
    static constexpr double kShareHeight = 28;
    static constexpr double kNarrowControl = 0.35; // share and BPM controls
    static constexpr double kDescriptionHeight = 105.6;
    static constexpr double kPreferredWidth = 500;
    static constexpr double kPreferredHeight = 325.6;
    static constexpr double kDescriptionFontSize = 16;
    static constexpr double kDescriptionCornerRadius = 5;

    // "%.01f" of a tempo, "" for none.
    static std::string tempoText(const std::optional<double>& tempo);
    // The tempo a BPM text stores: its float value, 0 for empty or non-numeric text.
    static double tempoOfText(const std::string& text);

    void setMetaController(SoundCloudInfoEditViewController* editor) { metaController_ = editor; }
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    // Shows the record's values (again, after the editor's check adjusted them).
    void refresh();
    void dismissKeyboard();

    orvane::platform::ui::TextField& trackName() { return *trackName_; }
    orvane::platform::ui::TextField& genre() { return *genre_; }
    orvane::platform::ui::TextField& bpm() { return *bpm_; }
    orvane::platform::ui::TextField& desc() { return *desc_; }
    orvane::platform::ui::SegmentedControl& privacy() { return *privacy_; }

    // Text delegate: return ends editing; the description keeps itself in view while edited.
    bool shouldReturn(orvane::platform::ui::TextField&) override;
    void didBeginEditing(orvane::platform::ui::TextField& field) override;
    void didEndEditing(orvane::platform::ui::TextField& field) override;

private:
    std::shared_ptr<orvane::platform::ui::TextField> makeField_(bool bordered);
    std::shared_ptr<orvane::platform::ui::Label> makeLabel_(const std::string& text);

    SoundCloudInfoEditViewController* metaController_ = nullptr;
    std::shared_ptr<orvane::platform::ui::TextField> trackName_, genre_, bpm_, desc_;
    std::shared_ptr<orvane::platform::ui::SegmentedControl> privacy_;
    std::shared_ptr<orvane::platform::ui::Label> nameLabel_, genreLabel_, bpmLabel_, descLabel_,
        privacyLabel_;
};

// Page 1: title, whether the session data goes along, and the track this one remixes.
class SoundCloudInfoPageGeneralViewController final : public SoundCloudInfoPageViewController {
public:
    static constexpr const char* kRemixFormat = "This track is a remix of '%s' by %s";
    // Asks the service for a track: the handler gets the body, or nothing on failure.
    using TrackFetcher =
        std::function<void(std::int64_t trackId, std::function<void(std::optional<std::string>)>)>;
    // The service's getTrack by default.
    static TrackFetcher serviceFetcher();

    explicit SoundCloudInfoPageGeneralViewController(TrackFetcher fetcher = serviceFetcher())
        : fetcher_(std::move(fetcher)) {}
    void viewDidLoad() override;
    void getTrackNameFor(std::int64_t trackId);
    // The remix text of a track answer; "" when it is not a JSON object with the fields.
    static std::string remixText(const std::string& body);

    orvane::platform::ui::TextField& title() { return *title_; }
    orvane::platform::ui::SegmentedControl& sharing() { return *sharing_; }
    orvane::platform::ui::Label& sharingLabel() { return *sharingLabel_; }
    orvane::platform::ui::Label& remixInfoLabel() { return *remixInfoLabel_; }
    orvane::platform::ui::View& indicator() { return *indicator_; }
    bool isAnimating() const { return animating_; }

private:
    void stopIndicator_();
    TrackFetcher fetcher_;
    std::shared_ptr<orvane::platform::ui::TextField> title_;
    std::shared_ptr<orvane::platform::ui::SegmentedControl> sharing_;
    std::shared_ptr<orvane::platform::ui::Label> sharingLabel_, remixInfoLabel_;
    std::shared_ptr<orvane::platform::ui::View> indicator_;
    bool animating_ = false;
};

// Page 2: privacy and a licence chooser whose choice stays on the page.
class SoundCloudInfoPageOthersViewController final : public SoundCloudInfoPageViewController {
public:
    void setMetaController(SoundCloudInfoEditViewController* editor) { metaController_ = editor; }
    void viewDidLoad() override;
    void licenseTypeSwitchClicked();
    void privacyTypeChanged();

    orvane::platform::ui::SegmentedControl& privacy() { return *privacy_; }
    orvane::platform::ui::Label& license() { return *license_; }
    orvane::platform::ui::SegmentedControl& licenseControl() { return *licenseControl_; }
    int currentLicense() const { return currentLicense_; }

private:
    SoundCloudInfoEditViewController* metaController_ = nullptr;
    std::shared_ptr<orvane::platform::ui::SegmentedControl> privacy_, licenseControl_;
    std::shared_ptr<orvane::platform::ui::Label> license_;
    int currentLicense_ = 1;
};

} // namespace vesk::bramel
