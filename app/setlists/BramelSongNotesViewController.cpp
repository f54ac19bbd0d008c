/*
 * Edits the current song's notes and imports them from a text file. Typed keys change the text
 * view's string, which updates the label and placeholder and then tells the delegate, the pane,
 * which stores the text through the set-list manager. In the other direction, layout and song
 * notifications pull the stored notes into the view with setText, which skips the delegate, so
 * loading never writes back. An import checks the file's size and encoding before it touches the
 * notes, then sets and stores the text explicitly.
 */
#include "app/setlists/BramelSongNotesViewController.h"

#include "app/content/PopoverSizing.h"
#include "app/setlists/BramelSetListDataManager.h"
#include "app/setlists/ScorePaneSupport.h"
#include "app/setlists/SetListConstants.h"
#include "controls/BramelPalette.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Label.h"

#include <fstream>
#include <iterator>

namespace vesk::bramel {

namespace fs = std::filesystem;
using namespace orvane::platform::ui;
using orvane::platform::foundation::NotificationCenter;

namespace {
const Color kLightGray{2.0 / 3.0, 2.0 / 3.0, 2.0 / 3.0, 1};

// True when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool isUtf8(const std::string& bytes) {
    // Reads one sequence per round: the lead byte gives the number of continuation bytes and the
    // top bits of the code point, and each continuation byte adds six bits. For C3 A9, extra is 1
    // and code goes from 0x03 to (0x03 << 6) | 0x29 = 0xE9.
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        std::size_t extra = 0;
        unsigned long code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        }
        // The lead ranges leave out 0xC0 and 0xC1, which could only begin overlong forms, and 0xF5
        // upwards, which lies above U+10FFFF. A stray continuation byte (0x80 to 0xBF) also ends
        // in the rejecting branch.
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            code = c & 0x07;
        } else
            return false;
        // i + extra is the index of the sequence's last byte, so a sequence cut off by the end of
        // the text fails here, before the loop below could read past it.
        if (i + extra >= n)
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const unsigned char cc = static_cast<unsigned char>(bytes[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (cc & 0x3F);
        }
        // Overlong two-byte forms were already ruled out by the lead range, so only the longer
        // ones are tested here. E0 80 80, for example, decodes to 0, which is below 0x800.
        if ((extra == 2 && code < 0x800) || (extra == 3 && code < 0x10000) || code > 0x10FFFF ||
            (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

// The text without its last UTF-8 character.
void dropLastCharacter(std::string& text) {
    if (text.empty())
        return;
    std::size_t at = text.size() - 1;
    // Continuation bytes have the form 10xxxxxx, so this steps back to the lead byte. For 61 C3
    // A9, at goes from 2 to 1 and the erase leaves 61. The unit is one code point, so a combining
    // mark is removed without its base letter.
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
        --at;
    text.erase(at);
}
} // namespace

// ---- Text view ----

BramelPlaceHolderTextView::BramelPlaceHolderTextView(const Rect& frame)
    : ScrollView(frame), placeholderColor_(kLightGray), textColor_{0, 0, 0, 1} {
    textLabel_ = std::make_shared<Label>();
    textLabel_->setNumberOfLines(0);
    textLabel_->setLineBreakMode(LineBreakMode::WordWrap);
    textLabel_->setBackgroundColor(Color{0, 0, 0, 0});
    addSubview(textLabel_);
}

// Makes the label once, and only when there is a placeholder. It starts at alpha 0 behind the
// text, and the callers decide when it becomes visible.
void BramelPlaceHolderTextView::ensurePlaceholderLabel_() {
    if (placeHolderLabel_ || placeholder_.empty())
        return;
    placeHolderLabel_ = std::make_shared<Label>(Rect{8, 8, bounds().width() - 16, 0});
    placeHolderLabel_->setLineBreakMode(LineBreakMode::WordWrap);
    placeHolderLabel_->setNumberOfLines(0);
    placeHolderLabel_->setFont(textLabel_->font());
    placeHolderLabel_->setBackgroundColor(Color{0, 0, 0, 0});
    placeHolderLabel_->setTextColor(placeholderColor_);
    placeHolderLabel_->setAlpha(0);
    placeHolderLabel_->setTag(kPlaceholderTag);
    insertSubview(placeHolderLabel_, 0);
}

void BramelPlaceHolderTextView::layoutSubviews() {
    const double width = std::max(0.0, bounds().width() - 16);
    // The text is measured at the width between two 8-point margins. With bounds 300 wide and text
    // 100 high, the label is 284 wide and the content 300 by 116, so long notes can scroll.
    const Size fits = textLabel_->sizeThatFits({width, 1e6});
    textLabel_->setFrame({8, 8, width, fits.height});
    setContentSize({bounds().width(), fits.height + 16});
    if (placeholder_.empty())
        return;
    // Remembers whether the label existed before this pass. A label made just now over empty text
    // is shown at once, without a fade; later changes belong to onTextViewTextDidChangeNotified.
    const bool made = static_cast<bool>(placeHolderLabel_);
    ensurePlaceholderLabel_();
    placeHolderLabel_->setText(placeholder_);
    const Size p = placeHolderLabel_->sizeThatFits({width, 1e6});
    placeHolderLabel_->setFrame({8, 8, width, p.height});
    sendSubviewToBack(*placeHolderLabel_);
    if (!made && text_.empty())
        placeHolderLabel_->setAlpha(1);
}

void BramelPlaceHolderTextView::setPlaceholder(const std::string& p) {
    placeholder_ = p;
    setNeedsLayout();
}

void BramelPlaceHolderTextView::setPlaceholderColor(const Color& c) {
    placeholderColor_ = c;
    if (placeHolderLabel_)
        placeHolderLabel_->setTextColor(c);
}

void BramelPlaceHolderTextView::setFont(const Font& f) {
    textLabel_->setFont(f);
    if (placeHolderLabel_)
        placeHolderLabel_->setFont(f);
    setNeedsLayout();
}

void BramelPlaceHolderTextView::setTextColor(const Color& c) {
    textColor_ = c;
    textLabel_->setTextColor(c);
}

void BramelPlaceHolderTextView::setText(const std::string& text) {
    text_ = text;
    textLabel_->setText(text_);
    setNeedsLayout();
    onTextViewTextDidChangeNotified();
}

void BramelPlaceHolderTextView::onTextViewTextDidChangeNotified() {
    if (placeholder_.empty())
        return;
    ensurePlaceholderLabel_();
    auto label = placeHolderLabel_;
    const double target = text_.empty() ? 1.0 : 0.0;
    // Without this check each typed letter would start a new fade towards the alpha the label
    // already has.
    if (label->alpha() == target)
        return;
    View::animate(kFadeSeconds, [label, target] { label->setAlpha(target); });
}

// Callers change text_ first. The delegate comes last, so it sees the view with its new text.
void BramelPlaceHolderTextView::changed_() {
    textLabel_->setText(text_);
    setNeedsLayout();
    onTextViewTextDidChangeNotified();
    if (auto d = delegate_.lock())
        d->textViewDidChange(*this);
}

void BramelPlaceHolderTextView::insertText(const std::string& text) {
    if (!editable_ || text.empty())
        return;
    // There is no caret position: text goes to the end, and deleteBackward removes from the end.
    text_ += text;
    changed_();
}

void BramelPlaceHolderTextView::deleteBackward() {
    if (!editable_ || text_.empty())
        return;
    dropLastCharacter(text_);
    changed_();
}

// A key handled here counts as used even when the text stays the same, such as Backspace on empty
// text. Other keys return false.
bool BramelPlaceHolderTextView::keyPressed(const KeyInput& key) {
    switch (key.key) {
    case KeyInput::Key::Character:
        insertText(key.text);
        return true;
    case KeyInput::Key::Return:
        insertText("\n");
        return true;
    case KeyInput::Key::Backspace:
        deleteBackward();
        return true;
    case KeyInput::Key::Escape:
        resignFirstResponder();
        return true;
    default:
        return false;
    }
}

void BramelPlaceHolderTextView::didResignFirstResponder() {
    if (auto d = delegate_.lock())
        d->textViewDidEndEditing(*this);
}

void BramelPlaceHolderTextView::touchesEnded(const TouchSet& touches, const TouchEvent& event) {
    // Read before the base class handles the lifted finger, so that the end of a scroll does not
    // start editing.
    const bool dragged = isDragging();
    ScrollView::touchesEnded(touches, event);
    if (!dragged && editable_ && !isFirstResponder())
        becomeFirstResponder();
}

// ---- Pane ----

BramelCommentViewController::BramelCommentViewController(BramelSetListDataManager& manager,
                                                         NotificationCenter& center)
    : manager_(manager), center_(center) {}

BramelCommentViewController::~BramelCommentViewController() {
    // Gives back the tokens that viewWillAppear handed to observeCurrentSong to fill.
    for (auto token : tokens_)
        center_.removeObserver(token);
}

void BramelCommentViewController::loadView() {
    setView(std::make_shared<View>());
}

void BramelCommentViewController::viewDidLoad() {
    view()->setBackgroundColor(BramelColor::darkerBackgroundColorWithAlpha(1.0));
    textViewComment_ = std::make_shared<BramelPlaceHolderTextView>();
    textViewComment_->setBackgroundColor(Color{0, 0, 0, 0});
    textViewComment_->setTextColor(Color{1, 1, 1, 1});
    textViewComment_->layer().setBorderColor(Color{1, 1, 1, 0.6});
    textViewComment_->layer().setBorderWidth(1);
    textViewComment_->setFont(BramelFont::defaultFontOfSize(18));
    textViewComment_->setEditable(true);
    textViewComment_->setPlaceholder("Notes");
    textViewComment_->setDelegate(std::dynamic_pointer_cast<BramelTextViewDelegate>(shared_from_this()));
    view()->addSubview(textViewComment_);
    buttonTextFile_ = std::make_shared<Button>();
    buttonTextFile_->setBackgroundImage(Image::named("Setlist_Text_Button"));
    buttonTextFile_->setBackgroundColor(Color{0, 0, 0, 0});
    buttonTextFile_->setEnabled(true);
    buttonTextFile_->addTarget(
        this, [this](Control&, std::uint32_t) { onTextFileButtonTouchUp(); }, ControlEvent::TouchUpInside);
    view()->addSubview(buttonTextFile_);
    // With a width of 400 the text runs from x 8 to 339 and the button from 347 to 392. Each
    // layout also syncs the text, so the first layout fills in the notes.
    view()->setLayoutHooks({}, [this] {
        const Rect b = view()->bounds();
        textViewComment_->setFrame({8, 8, b.width() - 69, b.height() - 16});
        buttonTextFile_->setFrame({b.maxX() - 53, 7, 45, 45});
        syncWithSetListRecord();
    });
}

void BramelCommentViewController::viewWillAppear(bool) {
    observeCurrentSong(center_, tokens_, lifetime(), [this] { syncWithSetListRecord(); });
}

void BramelCommentViewController::syncWithSetListRecord() {
    if (!textViewComment_)
        return;
    const std::string notes = manager_.commentWithSongID(manager_.currentSongID()).value_or("");
    // Equal text is left alone, so a sync during layout neither requests another layout nor starts
    // a fade. A song without notes gives an empty string, which clears the previous song's text.
    if (notes != textViewComment_->text())
        textViewComment_->setText(notes);
}

void BramelCommentViewController::writeCurrentComment(const std::string& text) {
    manager_.setComment(manager_.currentSongID(), text);
}

void BramelCommentViewController::textViewDidChange(BramelPlaceHolderTextView& view) {
    if (&view == textViewComment_.get())
        writeCurrentComment(view.text());
}

void BramelCommentViewController::textViewDidEndEditing(BramelPlaceHolderTextView& view) {
    // Leaving the editor scrolls the notes back to their beginning.
    view.setContentOffset({0, 0});
    if (&view == textViewComment_.get())
        writeCurrentComment(view.text());
}

void BramelCommentViewController::onTextFileButtonTouchUp() {
    popoverDocumentVc_ = presentDocumentPickerBeside(
        *this, "txt", "Text",
        std::dynamic_pointer_cast<vesk::morv::BramelDocumentPickerDelegate>(shared_from_this()),
        buttonTextFile_);
}

std::optional<std::string> BramelCommentViewController::readUtf8Text(const fs::path& path,
                                                                     std::string& error) {
    std::error_code ec;
    // The size is checked before reading, so an oversized file is never loaded into memory.
    const auto size = fs::file_size(path, ec);
    if (ec) {
        error = "The file could not be read.";
        return std::nullopt;
    }
    // The limit is 4 << 20 = 4194304 bytes, and a file of exactly that size is still accepted.
    if (size > kMaxImportBytes) {
        error = "The file is too large for notes.";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that fails to open has its fail bit set but not its end bit, and is reported here. An
    // empty file opens normally and gives an empty string, which counts as valid text.
    if (!in.good() && !in.eof()) {
        error = "The file could not be read.";
        return std::nullopt;
    }
    if (!isUtf8(bytes)) {
        error = "The file is not UTF-8 text.";
        return std::nullopt;
    }
    // A byte-order mark is not part of the notes.
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0)
        bytes.erase(0, 3);
    return bytes;
}

void BramelCommentViewController::didSelectedItemUrl(const fs::path& url) {
    std::string error;
    const auto text = readUtf8Text(url, error);
    // The popover closes either way (at once when an alert follows it).
    if (auto popover = popoverDocumentVc_.lock())
        popover->dismiss(text.has_value());
    if (!text) {
        // The notes stay as they were.
        alert_("Text", "\"" + url.filename().string() + "\" was not imported: " + error +
                           " The notes are unchanged.");
        return;
    }
    // setText does not call the delegate, so the import has to store the text itself. Importing an
    // empty file clears the notes.
    textViewComment_->setText(*text);
    writeCurrentComment(textViewComment_->text());
}

void BramelCommentViewController::alert_(const std::string& title, const std::string& message) {
    lastAlert_ = {title, message};
    presentCloseAlert(*this, title, message);
}

} // namespace vesk::bramel
