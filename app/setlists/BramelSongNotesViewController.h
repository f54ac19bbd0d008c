// The notes pane of the set-list screen (tablets): the current song's free-text notes in a multi-line
// editor that shows a grey "Notes" while empty, and a button that fills the notes from a plain-text
// file of Documents. Every change the user makes is stored at once in the song through the set-list
// data manager; a change of song or set list replaces the text without writing it back. Main thread only.
#pragma once

#include "app/content/BramelDocumentPicker.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Font.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane::platform::ui {
class Button;
class Label;
class NavigationController;
} // namespace orvane::platform::ui

namespace vesk::bramel {

class BramelSetListDataManager;
class BramelPlaceHolderTextView;

class BramelTextViewDelegate {
public:
    virtual ~BramelTextViewDelegate() = default;
    virtual void textViewDidChange(BramelPlaceHolderTextView&) {}
    virtual void textViewDidEndEditing(BramelPlaceHolderTextView&) {}
};

// A multi-line text editor (typed keys go to the end of the text) that shows its placeholder while
// it holds no text; the placeholder fades in and out over 0.25 s.
class BramelPlaceHolderTextView final : public orvane::platform::ui::ScrollView {
public:
    static constexpr long kPlaceholderTag = 999;
    static constexpr double kFadeSeconds = 0.25;

    explicit BramelPlaceHolderTextView(const orvane::platform::ui::Rect& frame = {});

    const std::string& text() const { return text_; }
    // Sets the text (no delegate call), then shows or hides the placeholder.
    void setText(const std::string& text);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(const std::string& p);
    void setPlaceholderColor(const orvane::platform::ui::Color& c);
    void setFont(const orvane::platform::ui::Font& f);
    void setTextColor(const orvane::platform::ui::Color& c);
    void setDelegate(std::weak_ptr<BramelTextViewDelegate> d) { delegate_ = std::move(d); }
    bool isEditable() const { return editable_; }
    void setEditable(bool e) { editable_ = e; }
    // The label of the placeholder (tag 999), made on first use.
    std::shared_ptr<orvane::platform::ui::Label> placeHolderLabel() const { return placeHolderLabel_; }
    const orvane::platform::ui::Label& textLabel() const { return *textLabel_; }

    // Typing, as the keyboard does it: tells the delegate of each change.
    void insertText(const std::string& text);
    void deleteBackward();
    // The placeholder follows the text.
    void onTextViewTextDidChangeNotified();

    bool canBecomeFirstResponder() const override { return editable_; }
    bool keyPressed(const orvane::platform::ui::KeyInput& key) override;
    void didResignFirstResponder() override;
    void touchesEnded(const orvane::platform::ui::TouchSet& touches,
                      const orvane::platform::ui::TouchEvent& event) override;
    void layoutSubviews() override;
    std::string displayedText() const override { return text_; }

private:
    void ensurePlaceholderLabel_();
    void changed_();

    std::string text_;
    std::string placeholder_;
    orvane::platform::ui::Color placeholderColor_;
    orvane::platform::ui::Color textColor_;
    bool editable_ = true;
    std::shared_ptr<orvane::platform::ui::Label> placeHolderLabel_;
    std::shared_ptr<orvane::platform::ui::Label> textLabel_;
    std::weak_ptr<BramelTextViewDelegate> delegate_;
};

class BramelCommentViewController final : public orvane::platform::ui::ViewController,
                                          public BramelTextViewDelegate,
                                          public vesk::morv::BramelDocumentPickerDelegate {
public:
    // A text file larger than this is not imported.
    static constexpr std::uintmax_t kMaxImportBytes = 4u << 20;

    // `center` is the one the manager posts to.
    BramelCommentViewController(BramelSetListDataManager& manager,
                                orvane::platform::foundation::NotificationCenter& center);
    ~BramelCommentViewController() override;

    void syncWithSetListRecord();
    void writeCurrentComment(const std::string& text);
    void onTextFileButtonTouchUp();

    BramelPlaceHolderTextView& textViewComment() const { return *textViewComment_; }
    orvane::platform::ui::Button& buttonTextFile() const { return *buttonTextFile_; }
    std::shared_ptr<orvane::platform::ui::NavigationController> popoverDocumentVc() const {
        return popoverDocumentVc_.lock();
    }
    // The alert shown last (title, message), for tests.
    const std::pair<std::string, std::string>& lastAlert() const { return lastAlert_; }
    // The text of a file when it holds UTF-8 text; none otherwise (or when it cannot be read).
    static std::optional<std::string> readUtf8Text(const std::filesystem::path& path, std::string& error);

    void textViewDidChange(BramelPlaceHolderTextView& view) override;
    void textViewDidEndEditing(BramelPlaceHolderTextView& view) override;
    std::vector<std::string> importableDocumentTypes() override { return {"public.plain-text"}; }
    void didSelectedItemUrl(const std::filesystem::path& url) override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void alert_(const std::string& title, const std::string& message);

    BramelSetListDataManager& manager_;
    orvane::platform::foundation::NotificationCenter& center_;
    std::vector<orvane::platform::foundation::NotificationCenter::Token> tokens_;
    std::shared_ptr<BramelPlaceHolderTextView> textViewComment_;
    std::shared_ptr<orvane::platform::ui::Button> buttonTextFile_;
    std::weak_ptr<orvane::platform::ui::NavigationController> popoverDocumentVc_;
    std::pair<std::string, std::string> lastAlert_;
};

} // namespace vesk::bramel
