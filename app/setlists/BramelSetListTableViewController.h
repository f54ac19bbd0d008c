// The song table of the set-list screen: one row per song of the current set list in song order, with
// the song's position, the names of its keyboard layers' programs, an icon of its instruments and its
// title. A tap makes the song current. In edit mode the titles are renamed in place, songs are deleted
// (never the last one) and moved. The current row carries the program button, which asks the delegate
// for the layer editor. Every read and write goes through the set-list manager. Main thread only.
#pragma once

#include "app/setlists/BramelSetListDataManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vesk::bramel {

class BramelSetListTableViewController;

class BramelSetListTableViewControllerDelegate {
public:
    virtual ~BramelSetListTableViewControllerDelegate() = default;
    // The program button of the current row was pressed.
    virtual void editButtonTouched(BramelSetListTableViewController&) = 0;
};

// A row of the table: an icon, the row text and the title, the program button as accessory view, and
// in edit mode a delete control, a grip to move the row and a title editor.
class BramelSetListTableCell final : public orvane::platform::ui::TableViewCell {
public:
    BramelSetListTableCell();
    orvane::platform::ui::ImageView& iconView() { return *icon_; }
    // The program button on the current row; null elsewhere.
    const std::shared_ptr<orvane::platform::ui::View>& accessoryView() const { return accessory_; }
    void setAccessoryView(std::shared_ptr<orvane::platform::ui::View> view);
    // In edit mode: the round delete control (when the row may be deleted), its "Delete" confirmation,
    // and the grip.
    void setEditControls(bool editing, bool deletable);
    const std::shared_ptr<orvane::platform::ui::Button>& deleteControl() const { return deleteControl_; }
    const std::shared_ptr<orvane::platform::ui::Button>& deleteConfirmation() const { return deleteConfirm_; }
    const std::shared_ptr<orvane::platform::ui::Control>& grip() const { return grip_; }
    const std::shared_ptr<orvane::platform::ui::TextField>& titleEditor() const { return titleEditor_; }
    void setTitleEditor(std::shared_ptr<orvane::platform::ui::TextField> editor);
    // Where the labels lie (the title editor is placed from them).
    orvane::platform::ui::Rect textFrame() const;

    void prepareForReuse() override;
    void layoutSubviews() override;

private:
    std::shared_ptr<orvane::platform::ui::ImageView> icon_;
    std::shared_ptr<orvane::platform::ui::View> accessory_;
    std::shared_ptr<orvane::platform::ui::Button> deleteControl_;
    std::shared_ptr<orvane::platform::ui::Button> deleteConfirm_;
    std::shared_ptr<orvane::platform::ui::Control> grip_;
    std::shared_ptr<orvane::platform::ui::TextField> titleEditor_;
    bool editing_ = false;
};

class BramelSetListTableViewController final : public orvane::platform::ui::ViewController {
public:
    using IndexPath = orvane::platform::ui::IndexPath;
    using ScrollPosition = orvane::platform::ui::ScrollPosition;
    static constexpr const char* kCellIdentifier = "SetListTableViewControllerCell";
    static constexpr double kPhoneRowHeight = 60.5;
    static constexpr double kPadRowHeight = 70.5;

    // `center` is the one the manager posts to and the engine's program-changed notification arrives on.
    BramelSetListTableViewController(BramelSetListDataManager& manager,
                                     orvane::platform::foundation::NotificationCenter& center);
    ~BramelSetListTableViewController() override;

    void setDelegate(std::weak_ptr<BramelSetListTableViewControllerDelegate> d) { delegate_ = std::move(d); }

    // "%@. %@": the position, then the program names by the layer mode.
    static std::string rowText(const BramelSetListDataManager& manager, BramelSetListDataManager::SongID id);
    // The icon of an instrument type ("AP_Setlist_Icon" .. "VA_Setlist_Icon"); null for another type.
    static orvane::platform::ui::Image instrumentIcon(std::uint64_t type);
    // Both icons at half size side by side, as wide as `first` and half as high.
    static orvane::platform::ui::Image imageByCombiningImage(const orvane::platform::ui::Image& first,
                                                             const orvane::platform::ui::Image& second);
    orvane::platform::ui::Image iconForSong(BramelSetListDataManager::SongID id) const;

    void syncWithSongRecord();
    void syncWithCurrentSongRecord();
    void selectRowAtIndexPath(const IndexPath& path, ScrollPosition position);
    void selectRowAutoScrollAtIndexPath(const IndexPath& path);
    IndexPath addNewSongAtLastIndex();
    IndexPath indexPathForSelectedRow() const { return lastSelectedIndexPath_; }
    long numberOfRowsInSection(long section) const;
    void setEditing(bool editing, bool animated);
    bool isEditing() const { return editing_; }

    // What the rows answer and do (a tap, the delete control, a move).
    bool canDeleteRow(long row) const;
    void didSelectRow(long row);
    void commitDeleteRow(long row);
    void moveRow(long from, long to);
    // A title editor ended editing: its text becomes the song's title.
    void titleEditorDidEnd(orvane::platform::ui::TextField& editor);

    const std::vector<std::string>& rowTexts() const { return datasource_; }
    orvane::platform::ui::TableView& tableView() const { return *table_; }
    orvane::platform::ui::Button& buttonProgram() const { return *buttonProgram_; }
    // The cell of a row in sight, or null.
    std::shared_ptr<BramelSetListTableCell> cellForRow(long row) const;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewWillLayoutSubviews() override;

private:
    class Source;
    class EditorDelegate;
    std::shared_ptr<orvane::platform::ui::TableViewCell> fillCell_(long row);
    void clampOffset_();
    void stopObserving_();

    BramelSetListDataManager& manager_;
    orvane::platform::foundation::NotificationCenter& center_;
    std::vector<orvane::platform::foundation::NotificationCenter::Token> tokens_;
    std::weak_ptr<BramelSetListTableViewControllerDelegate> delegate_;
    bool isiPhone_;
    bool editing_ = false;
    std::vector<std::string> datasource_;
    IndexPath lastSelectedIndexPath_;
    std::shared_ptr<orvane::platform::ui::TableView> table_;
    std::shared_ptr<Source> source_;
    std::shared_ptr<EditorDelegate> editorDelegate_;
    std::shared_ptr<orvane::platform::ui::Button> buttonProgram_;
};

} // namespace vesk::bramel
