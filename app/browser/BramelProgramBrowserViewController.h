// The program browser: the overlay in which the musician picks a program for one keyboard layer. A
// column of category tiles (all programs, twelve sound categories, the user's programs and one tile per
// content package) beside a two-column grid of the chosen entry's programs; three phrase buttons that
// audition the current program's category on the layer's instrument tracks; saving the current sound as
// a user program and deleting user programs. Main thread only.
#pragma once

#include "app/engine/SequencerHost.h"
#include "app/engine/StandardMidiFile.h"
#include "app/hosting/BramelProgramLayer.h"
#include "app/hosting/TrackUILayer.h"
#include "core/program/CategoryTag.h"
#include "core/program/TotalDescriptor.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Label.h"
#include "platform/ui/MainQueue.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vesk::bramel {

class BramelProgramBrowserViewController;
class BramelProgramBrowserCategoryCell;
class BramelProgramBrowserCell;

// ---- Counting and naming --------------------------------------------------------------------------

// Rows of the program grid for an entry of `programs` programs: rounded up to even, raised to the
// minimum (8 phone, 10 pad) unless 0.
std::int32_t BrowserRowCount(std::int32_t programs, bool isiPhone);
// Rows of the "User" entry: the user programs and the row that offers saving, as above; never 0.
std::int32_t BrowserUserRowCount(std::int32_t userPrograms, bool isiPhone);
// Whether a content package gets a tile of its own.
bool ShouldPackageItemized(const vesk::uilayer::PackageDescriptor& package);
// The text of a category tile.
std::string BrowserCategoryTitle(const vesk::uilayer::CategoryTag& tag);
// The fourteen fixed entries and the package entries of a layer, counted over its master filter.
std::vector<vesk::uilayer::CategoryTag> EvaluateCategoryList(const vesk::uilayer::BramelProgramLayer& layer,
                                                             bool isiPhone);

// ---- Audition phrases -----------------------------------------------------------------------------

// Phrase `index` (0 to 2) of a category: "midi/<short name>-phrase<index + 1>.mid" in the bundle.
std::filesystem::path AuditionPhrasePath(std::int32_t categoryId, std::int32_t index);

struct AuditionPhrase {
    std::vector<SongNote> notes;
    std::vector<SongEvent> events;
};
// The phrase the sequencer plays from a file's tracks: its leading silence removed (up to the first note
// or an earlier first damper change), only the damper kept of the controllers, preceded by a release of
// the damper at tick 0.
AuditionPhrase MakeAuditionPhrase(const std::vector<MidiFileTrack>& tracks);

// ---- Delegates ------------------------------------------------------------------------------------

class BramelProgramBrowserViewControllerDelegate {
public:
    virtual ~BramelProgramBrowserViewControllerDelegate() = default;
    virtual void programBrowserBackgroundTouched(BramelProgramBrowserViewController& browser) = 0;
    virtual void programBrowserCloseButtonTouched(BramelProgramBrowserViewController& browser) = 0;
};

class BramelProgramBrowserCategoryCellDelegate {
public:
    virtual ~BramelProgramBrowserCategoryCellDelegate() = default;
    virtual void categoryCellSelectCategory(BramelProgramBrowserCategoryCell& cell,
                                            const vesk::uilayer::CategoryTag& tag) = 0;
};

class BramelProgramBrowserCellDelegate {
public:
    virtual ~BramelProgramBrowserCellDelegate() = default;
    virtual void scrollToCell(BramelProgramBrowserCell& cell) = 0;
    virtual void saveUserProgram(BramelProgramBrowserCell& cell, const std::string& name) = 0;
};

// ---- Cells ----------------------------------------------------------------------------------------

class BramelProgramBrowserCategoryCell : public orvane::platform::ui::CollectionViewCell {
public:
    BramelProgramBrowserCategoryCell() : CollectionViewCell("Cell") {}
    void initializeCell();
    void updateVisual();
    void setSelected(bool selected) override;
    void layoutSubviews() override;

    vesk::uilayer::CategoryTag category;
    std::shared_ptr<orvane::platform::ui::Button> button;
    std::weak_ptr<BramelProgramBrowserCategoryCellDelegate> delegate;
    vesk::uilayer::BramelProgramLayer* programLayer = nullptr;
    bool isiPhone = false;
    bool isInitialized = false;

private:
    std::shared_ptr<orvane::platform::ui::View> m_selectedBackground;
    std::shared_ptr<orvane::platform::ui::Label> m_titleLabel;
};

class BramelProgramBrowserCell : public orvane::platform::ui::CollectionViewCell,
                                 public orvane::platform::ui::TextFieldDelegate {
public:
    BramelProgramBrowserCell() : CollectionViewCell("Cell") {}
    void initializeCell();
    void addButtonPushed();

    bool shouldReturn(orvane::platform::ui::TextField& field) override;
    void didEndEditing(orvane::platform::ui::TextField& field) override;

    long cellIndex = 0;
    std::weak_ptr<BramelProgramBrowserCellDelegate> delegate;
    std::shared_ptr<orvane::platform::ui::View> headerStrip;
    std::shared_ptr<orvane::platform::ui::Label> programLabel, categoryLabel, providerLabel, packageLabel;
    std::shared_ptr<orvane::platform::ui::Button> addButton;
    std::shared_ptr<orvane::platform::ui::TextField> addTextBox;
    bool isiPhone = false;
    bool isInitialized = false;
};

// ---- The browser ----------------------------------------------------------------------------------

class BramelProgramBrowserViewController : public orvane::platform::ui::ViewController,
                                           public BramelProgramBrowserCategoryCellDelegate,
                                           public BramelProgramBrowserCellDelegate {
public:
    using TrackKeyMap = std::map<BramelInstrumentType, std::string>;
    static constexpr double kPhraseStartDelaySeconds = 0.1;

    // The notifications come from `center`; the phrases play on `sequencer` (none: no audition).
    explicit BramelProgramBrowserViewController(
        SequencerHost* sequencer, orvane::platform::foundation::NotificationCenter& center =
                                      orvane::platform::foundation::NotificationCenter::defaultCenter());
    ~BramelProgramBrowserViewController() override;

    // ---- Set by the owner before the view is first touched ----
    void setDelegate(std::weak_ptr<BramelProgramBrowserViewControllerDelegate> d) {
        m_delegate = std::move(d);
    }
    void setOrganLayer(vesk::dspif::TrackUILayer* layer) { m_organLayer = layer; }
    void setProgramLayer(vesk::uilayer::BramelProgramLayer* layer);
    void setTrackKeys(std::vector<TrackKeyMap> keys) { m_trackKeys = std::move(keys); }
    // Host time of the sequencer's calls (nanoseconds); the host clock unless set.
    void setHostClock(std::function<std::uint64_t()> clock) { m_hostClock = std::move(clock); }
    // Asked once, when the view loads, to set what the owner has not set yet.
    void setBinder(std::function<void(BramelProgramBrowserViewController&)> binder) {
        m_binder = std::move(binder);
    }
    // Owned with the browser (a delegate that has no other owner).
    void keepDelegate(std::shared_ptr<BramelProgramBrowserViewControllerDelegate> d) {
        m_keptDelegate = d;
        m_delegate = d;
    }
    vesk::uilayer::BramelProgramLayer* programLayer() const { return m_programLayer; }
    vesk::dspif::TrackUILayer* organLayer() const { return m_organLayer; }
    const std::vector<TrackKeyMap>& trackKeys() const { return m_trackKeys; }
    bool isiPhone() const { return m_isiPhone; }

    // ---- View controller ----
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewWillLayoutSubviews() override;
    orvane::platform::ui::Rect contentFrame();

    // ---- Categories and programs ----
    const std::vector<vesk::uilayer::CategoryTag>& categoryTags();
    bool isCategoryListEvaluated() const { return m_isCategoryListEvaluated; }
    long categoryItemCount();
    long programItemCount();
    // Position of the first entry that is the same as `tag`; -1 when none.
    long categoryIndex(const vesk::uilayer::CategoryTag& tag);
    void categorySelected(const vesk::uilayer::CategoryTag& tag);
    void programSelected(long row);
    void updateCategoryDisplay();
    void updateProgramSelection(bool animated);
    long findProgramIndex() const;
    void reloadBrowser();

    void categoryCellSelectCategory(BramelProgramBrowserCategoryCell& cell,
                                    const vesk::uilayer::CategoryTag& tag) override;
    void scrollToCell(BramelProgramBrowserCell& cell) override;
    void saveUserProgram(BramelProgramBrowserCell& cell, const std::string& name) override;
    void saveUserProgramNamed(const std::string& name);
    // The "Delete" menu of the program at `row`, holding that program; none for anything but a user program.
    std::optional<orvane::platform::ui::MenuElement> deleteMenuForRow(long row);
    // Deletes the user program `program` wherever the filter holds it now; nothing when it is gone.
    void deleteUserProgram(const vesk::uilayer::TotalDescriptor& program);

    // ---- Audition ----
    void auditionButtonTouched(int tag);
    void startAudition(std::int32_t category, std::int32_t index);
    void endAudition();
    void loadPhraseSMF(const std::filesystem::path& path);
    void updateAuditionUI();
    void captureRotarySpeed();
    void restoreRotarySpeed();
    bool isPlaying() const { return m_isPlaying; }
    bool isPlayingOrgan() const { return m_isPlayingOrgan; }
    bool sequenceLoaded() const { return m_sequenceLoaded; }
    bool startPending() const { return m_startTimer && m_startTimer->isValid(); }
    std::int32_t auditionCategory() const { return m_auditionCategory; }
    std::int32_t auditionIndex() const { return m_auditionIndex; }

    // ---- Notifications ----
    void programChanged();
    void audioOrvaneStart();
    void playingStateChanged();

    // ---- Touches ----
    void backgroundViewTouched();
    void closeButtonTouched();

    // ---- Views (for the owner, tests and screenshots) ----
    const std::shared_ptr<orvane::platform::ui::View>& contentView() const { return m_contentView; }
    const std::shared_ptr<orvane::platform::ui::CollectionView>& categoryTable() const {
        return m_categoryTable;
    }
    const std::shared_ptr<orvane::platform::ui::CollectionView>& programTable() const {
        return m_programTable;
    }
    const std::vector<std::shared_ptr<orvane::platform::ui::Button>>& auditionButtons() const {
        return m_auditionButtons;
    }
    const std::shared_ptr<orvane::platform::ui::Button>& closeButton() const { return m_closeButton; }

private:
    class Source;
    class RootView;
    void setupOutlets_();
    void evaluateCategoryList_();
    std::int32_t currentCategory_() const;
    bool organIsCurrent_() const;
    void phraseStartFired_(std::uint64_t generation);
    void cancelPendingStart_();
    void stopPhrase_();
    void appeared_(bool onScreen);
    bool namingUserProgram_() const;
    std::uint64_t hostNow_() const;

    SequencerHost* m_sequencer;
    orvane::platform::foundation::NotificationCenter& m_center;
    std::weak_ptr<BramelProgramBrowserViewControllerDelegate> m_delegate;
    std::shared_ptr<BramelProgramBrowserViewControllerDelegate> m_keptDelegate;
    vesk::dspif::TrackUILayer* m_organLayer = nullptr;
    vesk::uilayer::BramelProgramLayer* m_programLayer = nullptr;
    std::vector<TrackKeyMap> m_trackKeys;
    std::function<std::uint64_t()> m_hostClock;
    std::function<void(BramelProgramBrowserViewController&)> m_binder;
    const bool m_isiPhone;

    std::vector<vesk::uilayer::CategoryTag> m_categoryTags;
    bool m_isCategoryListEvaluated = false;

    bool m_isPlaying = false;
    bool m_isPlayingOrgan = false;
    bool m_sequenceLoaded = false;
    bool m_phraseStarted = false; // the scheduled start has run (the repeat waits for it)
    std::int32_t m_auditionCategory = 0;
    std::int32_t m_auditionIndex = 0;
    float m_rotarySpeed = 0.0f;
    std::string m_rotaryProgramName;
    bool m_rotaryCaptured = false;
    std::shared_ptr<orvane::platform::ui::Timer> m_startTimer;
    std::uint64_t m_startGeneration = 0;

    bool m_onScreen = false;
    std::unique_ptr<orvane::platform::ui::NotificationObservers> m_observers;
    std::shared_ptr<Source> m_source;
    std::shared_ptr<orvane::platform::ui::View> m_contentView;
    std::shared_ptr<orvane::platform::ui::Label> m_categoryTitle, m_programTitle;
    std::shared_ptr<orvane::platform::ui::CollectionView> m_categoryTable, m_programTable;
    std::vector<std::shared_ptr<orvane::platform::ui::Button>> m_auditionButtons;
    std::shared_ptr<orvane::platform::ui::Button> m_closeButton;
};

} // namespace vesk::bramel
