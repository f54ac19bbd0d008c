/*
 * Builds the form views for editing a track record and fills them from it as each page's view
 * loads. Data goes one way here, from the shared record into the controls: nothing below writes
 * the record, so edits stay in the controls until a caller reads them through the accessors.
 * Setting a record does not redraw anything, so it must be set before the view loads or, on the
 * description page, be followed by refresh(). Events that concern the surrounding editor go to
 * metaController_, which may be null. The general page also fetches the remixed track as JSON and
 * turns the answer into a sentence.
 */
#include "app/sharing/SoundCloudInfoPages.h"

#include "app/recording/BramelPostRecViewController.h"
#include "app/sharing/SoundCloudInfoEditViewController.h"
#include "app/sharing/service/SoundCloudInformationObject.h"
#include "app/sharing/service/VQSoundCloudExecutor.h"
#include "platform/services/JsonText.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/SegmentedControl.h"

#include <picojson.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vesk::bramel {

namespace ui = orvane::platform::ui;

namespace {

// The system grey 3 of the field borders.
ui::Color fieldBorderColor() {
    return ui::Color::rgb255(199, 199, 204);
}
ui::Color labelColor() {
    return ui::Color::white(0.0);
}

constexpr double kLabelFontSize = 17;
constexpr double kIndicatorSize = 20;
constexpr double kIndicatorX = 30;
constexpr double kIndicatorY = 93;
constexpr long kRemixLines = 3;
// Licence types are stepped through as 0 up to this value, so it is the wrap point in both
// directions.
constexpr int kLicenseTypeLast = SoundCloudInformationObject::kLicenseTypeCount - 1;

std::shared_ptr<ui::Label> pageLabel(const std::string& text) {
    auto label = std::make_shared<ui::Label>(ui::Rect{});
    label->setText(text);
    label->setFont(ui::Font::system(kLabelFontSize));
    label->setTextColor(labelColor());
    return label;
}

// The grey outline comes from the layer, separately from the text field's border style, so a
// caller that sets the style to None still keeps the 1-point line.
std::shared_ptr<ui::TextField> borderedField() {
    auto field = std::make_shared<ui::TextField>(ui::Rect{});
    field->setBorderStyle(ui::TextBorderStyle::RoundedRect);
    field->setBackgroundColor(ui::Color::clear());
    field->layer().setBorderWidth(1);
    field->layer().setBorderColor(fieldBorderColor());
    field->setTextColor(labelColor());
    return field;
}

} // namespace

SoundCloudInfoPageViewController::~SoundCloudInfoPageViewController() = default;

// ----- description page -----

std::string SoundCloudInfoPageDescViewController::tempoText(const std::optional<double>& tempo) {
    // No tempo and a tempo of zero look different: the first gives an empty field, the second
    // "0.0".
    if (!tempo)
        return {};
    char buffer[64];
    // Keeps one decimal, so 120 becomes "120.0". The size limit makes snprintf cut off an
    // extremely large value instead of overrunning the buffer.
    std::snprintf(buffer, sizeof buffer, "%.01f", *tempo);
    return buffer;
}

double SoundCloudInfoPageDescViewController::tempoOfText(const std::string& text) {
    // A leading number as a float reads it; anything else is 0.
    const char* begin = text.c_str();
    char* end = nullptr;
    // Parsing stops at the first character that does not fit, so "120.5 bpm" gives 120.5. The
    // value passes through float precision: "120.1" comes back as roughly 120.099998.
    const float value = std::strtof(begin, &end);
    // When nothing was read, end still equals begin, as with "" or "fast". The finite check also
    // turns "inf", "nan" and an overflow such as "1e99" into 0.
    return end == begin || !std::isfinite(value) ? 0.0 : double(value);
}

void SoundCloudInfoPageDescViewController::viewDidLoad() {
    auto& root = *view();
    root.setBackgroundColor(ui::Color::white(1.0));
    setPreferredContentSize({kPreferredWidth, kPreferredHeight});
    // A tap anywhere ends editing; the tap leaves other touches to the controls.
    auto tap =
        std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer&) { dismissKeyboard(); });
    tap->setCancelsTouchesInView(false);
    root.addGestureRecognizer(tap);

    nameLabel_ = pageLabel("Title");
    genreLabel_ = pageLabel("Genre");
    bpmLabel_ = pageLabel("BPM");
    descLabel_ = pageLabel("Description");
    privacyLabel_ = pageLabel("Share");
    trackName_ = borderedField();
    genre_ = borderedField();
    bpm_ = borderedField();
    // Starts as a bordered field, then drops the rounded style and rounds the layer instead, so
    // the outline stays but with this page's own radius.
    desc_ = borderedField();
    desc_->setFont(ui::Font::system(kDescriptionFontSize));
    desc_->setBorderStyle(ui::TextBorderStyle::None);
    desc_->layer().setCornerRadius(kDescriptionCornerRadius);
    privacy_ = std::make_shared<ui::SegmentedControl>(std::vector<std::string>{"Public", "Private"});
    privacy_->addTarget(
        this,
        [this](ui::Control&, std::uint32_t) {
            // The page also works without an editor, hence the null check. The editor's handler
            // has an empty body, so the choice lives only in the control until privacy() is read.
            if (metaController_)
                metaController_->privacyTypeChanged();
        },
        ui::ControlEvent::ValueChanged);
    for (const auto& field : {trackName_, genre_, bpm_, desc_}) {
        // The page hands itself out as a shared pointer here, so it must already be owned by a
        // shared_ptr when its view loads.
        field->setDelegate(std::dynamic_pointer_cast<ui::TextFieldDelegate>(shared_from_this()));
    }
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{
             nameLabel_, trackName_, privacyLabel_, privacy_, genreLabel_, genre_, bpmLabel_, bpm_,
             descLabel_, desc_}) {
        root.addSubview(v);
    }
    // Frames are computed in the layout hook and not here, because they depend on the width the
    // root has at layout time.
    root.setLayoutHooks([this] { viewWillLayoutSubviews(); }, {});
    // Has to come after the controls are created, since it writes straight into them.
    refresh();
}

void SoundCloudInfoPageDescViewController::refresh() {
    // The controls do not exist until the view has loaded, so an earlier call does nothing. Once
    // past this check, every field is overwritten, including text the user typed but nobody has
    // stored yet.
    if (!isViewLoaded() || !datasource_)
        return;
    const auto& r = *datasource_;
    trackName_->setText(r.title.value_or(""));
    // Share type 0 selects "Public"; any other value selects "Private".
    privacy_->setSelectedSegmentIndex(r.shareType == 0 ? 0 : 1);
    genre_->setText(r.genre);
    bpm_->setText(tempoText(r.tempo));
    desc_->setText(r.description);
}

// At the preferred width of 500, c is 460: labels are 138 wide from x 20, full controls 322 wide
// from x 158, and the narrow share and BPM controls 161 wide. The two column fractions add up to
// 1, so full controls end exactly at the right margin.
void SoundCloudInfoPageDescViewController::viewWillLayoutSubviews() {
    const double c = view()->bounds().width() - 2 * kMargin;
    const double labelWidth = c * kLabelColumn, controlX = kMargin + labelWidth,
                 controlWidth = c * kControlColumn;
    double y = kRowGap;
    auto row = [&](ui::Label& label, ui::View& control, double height, double width, double labelHeight) {
        label.setFrame({kMargin, y, labelWidth, labelHeight});
        control.setFrame({controlX, y, width, height});
        // The rows start at y 10, 64, 102, 156 and 210, and y ends at 325.6, which equals
        // kPreferredHeight. Adding a row or changing a height means changing that constant too.
        y += height + kRowGap;
    };
    row(*nameLabel_, *trackName_, kFieldHeight, controlWidth, kFieldHeight);
    row(*privacyLabel_, *privacy_, kShareHeight, c * kNarrowControl, kShareHeight);
    row(*genreLabel_, *genre_, kFieldHeight, controlWidth, kFieldHeight);
    row(*bpmLabel_, *bpm_, kFieldHeight, c * kNarrowControl, kFieldHeight);
    // The label gets the height of a normal field, not of the description box, so it sits level
    // with the top of the box.
    row(*descLabel_, *desc_, kDescriptionHeight, controlWidth, kFieldHeight);
}

void SoundCloudInfoPageDescViewController::dismissKeyboard() {
    for (const auto& field : {trackName_, genre_, bpm_, desc_}) {
        // The pointers are null until the view has loaded, so the check lets this be called early.
        if (field && field->isFirstResponder())
            field->resignFirstResponder();
    }
}

bool SoundCloudInfoPageDescViewController::shouldReturn(ui::TextField&) {
    return true;
}

void SoundCloudInfoPageDescViewController::didBeginEditing(ui::TextField& field) {
    // All four fields share this delegate, so the sender is told apart by address. Only the
    // description, the lowest row, asks the editor to keep its frame visible.
    if (&field == desc_.get() && metaController_)
        metaController_->setFrameShouldBeShown(desc_->frame());
}

void SoundCloudInfoPageDescViewController::didEndEditing(ui::TextField& field) {
    // An empty frame withdraws the request made when editing began.
    if (&field == desc_.get() && metaController_)
        metaController_->setFrameShouldBeShown({});
}

// ----- general page -----

SoundCloudInfoPageGeneralViewController::TrackFetcher
SoundCloudInfoPageGeneralViewController::serviceFetcher() {
    return [](std::int64_t trackId, std::function<void(std::optional<std::string>)> done) {
        VQSoundCloudExecutor::getTrackWithHandler(
            std::to_string(trackId), [done](const VQSoundCloudResponse& r) {
                // A failed request is passed on as nullopt, so the handler is called either way
                // and can stop the indicator.
                done(r.failed() ? std::nullopt : std::optional<std::string>(r.body));
            });
    };
}

void SoundCloudInfoPageGeneralViewController::viewDidLoad() {
    auto& root = *view();
    root.setBackgroundColor(ui::Color::white(1.0));
    auto titleLabel = pageLabel("Title");
    titleLabel->setFrame({20, 20, 120, 30});
    title_ = borderedField();
    title_->setFrame({150, 20, 320, 30});
    sharingLabel_ = pageLabel("Attach");
    sharingLabel_->setFrame({20, 60, 120, 28});
    sharing_ = std::make_shared<ui::SegmentedControl>(std::vector<std::string>{"Yes", "No"},
                                                      ui::Rect{150, 60, 160, 28});
    indicator_ = std::make_shared<ActivityIndicator>(
        ui::Rect{kIndicatorX, kIndicatorY, kIndicatorSize, kIndicatorSize}, 2);
    indicator_->setBackgroundColor(ui::Color::white(0.5, 0.6));
    indicator_->setHidden(true);
    remixInfoLabel_ = pageLabel("");
    remixInfoLabel_->setNumberOfLines(kRemixLines);
    remixInfoLabel_->setFrame({60, 93, 410, 66});
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{
             titleLabel, title_, sharingLabel_, sharing_, indicator_, remixInfoLabel_}) {
        root.addSubview(v);
    }
    // Without a record the page keeps blank controls and a hidden indicator, and no request is
    // sent.
    if (!datasource_)
        return;
    title_->setText(datasource_->title.value_or(""));
    if (datasource_->enabledToAttach) {
        sharing_->setEnabled(true);
        sharing_->setSelectedSegmentIndex(0);
    } else {
        // When attaching is not possible the choice is hidden but still set to "No", so code
        // reading the selected segment gets index 1.
        sharing_->setHidden(true);
        sharingLabel_->setHidden(true);
        sharing_->setEnabled(false);
        sharing_->setSelectedSegmentIndex(1);
    }
    if (datasource_->remix_track_id)
        getTrackNameFor(*datasource_->remix_track_id);
}

std::string SoundCloudInfoPageGeneralViewController::remixText(const std::string& body) {
    picojson::value json;
    // An empty string from the parser counts as success. The type is tested before get, because
    // picojson raises an error when asked for the wrong type.
    if (!orvane::platform::services::parseJsonText(json, body).empty() || !json.is<picojson::object>())
        return {};
    const auto& track = json.get<picojson::object>();
    auto title = track.find("title");
    auto user = track.find("user");
    // Each end() test comes before the iterator is used, so a missing field gives an empty text.
    if (title == track.end() || !title->second.is<std::string>() || user == track.end() ||
        !user->second.is<picojson::object>()) {
        return {};
    }
    const auto& u = user->second.get<picojson::object>();
    auto name = u.find("username");
    if (name == u.end() || !name->second.is<std::string>())
        return {};
    std::string text = kRemixFormat;
    text.replace(text.find("%s"), 2, title->second.get<std::string>());
    // Searching from the end finds the format's own second placeholder even when the inserted
    // title contains "%s": a title of "50%s" gives "... remix of '50%s' by %s", and only the last
    // one is replaced.
    text.replace(text.rfind("%s"), 2, name->second.get<std::string>());
    return text;
}

void SoundCloudInfoPageGeneralViewController::getTrackNameFor(std::int64_t trackId) {
    // Old text is cleared and the indicator shown before the request, so a fetcher that answers at
    // once still leaves the indicator stopped. The labels must exist, so the view has to be loaded
    // first.
    remixInfoLabel_->setText("");
    indicator_->setHidden(false);
    animating_ = true;
    auto guard = lifetime();
    fetcher_(trackId, [this, guard](std::optional<std::string> body) {
        // The answer may arrive after the page is gone. The guard is tested before anything is
        // reached through this.
        if (guard.expired())
            return;
        // A failed request and an unusable answer both end as an empty label.
        remixInfoLabel_->setText(body ? remixText(*body) : std::string());
        stopIndicator_();
    });
}

void SoundCloudInfoPageGeneralViewController::stopIndicator_() {
    animating_ = false;
    indicator_->setHidden(true);
}

// ----- others page -----

void SoundCloudInfoPageOthersViewController::viewDidLoad() {
    auto& root = *view();
    root.setBackgroundColor(ui::Color::white(1.0));
    auto privacyLabel = pageLabel("Share");
    privacyLabel->setFrame({20, 20, 120, 28});
    privacy_ = std::make_shared<ui::SegmentedControl>(std::vector<std::string>{"Public", "Private"},
                                                      ui::Rect{150, 20, 160, 28});
    privacy_->addTarget(
        this, [this](ui::Control&, std::uint32_t) { privacyTypeChanged(); }, ui::ControlEvent::ValueChanged);
    auto licenseLabel = pageLabel("License");
    licenseLabel->setFrame({20, 60, 120, 28});
    licenseControl_ =
        std::make_shared<ui::SegmentedControl>(std::vector<std::string>{"<", ">"}, ui::Rect{150, 60, 80, 28});
    licenseControl_->addTarget(
        this, [this](ui::Control&, std::uint32_t) { licenseTypeSwitchClicked(); },
        ui::ControlEvent::ValueChanged);
    license_ = pageLabel("");
    license_->setNumberOfLines(2);
    license_->setFrame({20, 96, 450, 48});
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{
             privacyLabel, privacy_, licenseLabel, licenseControl_, license_}) {
        root.addSubview(v);
    }
    // The control works as a pair of step buttons, so it starts with neither side selected, even
    // when there is no record.
    licenseControl_->setSelectedSegmentIndex(ui::SegmentedControl::kNoSegment);
    if (!datasource_)
        return;
    privacy_->setSelectedSegmentIndex(datasource_->shareType == 0 ? 0 : 1);
    currentLicense_ = datasource_->licenseType;
    // A type that has no text shows as a blank label.
    license_->setText(
        SoundCloudInformationObject::translateLicenseTypeIntoString(currentLicense_).value_or(""));
}

void SoundCloudInfoPageOthersViewController::licenseTypeSwitchClicked() {
    const long segment = licenseControl_->selectedSegmentIndex();
    // Steps wrap around: "<" at 0 goes to the last type and ">" at the last type goes to 0. The <=
    // and >= tests also bring an out-of-range value from the record back into range in those
    // directions. With no segment selected, the licence stays as it is.
    if (segment == 0)
        currentLicense_ = currentLicense_ <= 0 ? kLicenseTypeLast : currentLicense_ - 1;
    else if (segment == 1)
        currentLicense_ = currentLicense_ >= kLicenseTypeLast ? 0 : currentLicense_ + 1;
    else
        return;
    // The selector only steps: no segment stays selected.
    licenseControl_->setSelectedSegmentIndex(ui::SegmentedControl::kNoSegment);
    license_->setText(
        SoundCloudInformationObject::translateLicenseTypeIntoString(currentLicense_).value_or(""));
}

void SoundCloudInfoPageOthersViewController::privacyTypeChanged() {
    if (metaController_)
        metaController_->privacyTypeChanged();
}

} // namespace vesk::bramel
