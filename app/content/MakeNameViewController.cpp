/*
 * Asks the user for a name with one text field and the Cancel and Save buttons, and passes the
 * answer to a weakly held delegate. Save and the return key take the same path, which reads the
 * field and may strip the extension. The dialog does not dismiss itself or judge the name; both
 * are left to the delegate.
 */
#include "app/content/MakeNameViewController.h"

#include "app/content/DocumentScreenStyle.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"

namespace vesk::morv {

using namespace orvane::platform::ui;

// Keeps a plain reference to the dialog, so it must not be called after the dialog is gone.
class MakeNameViewController::FieldDelegate : public TextFieldDelegate {
public:
    explicit FieldDelegate(MakeNameViewController& owner) : owner_(owner) {}
    // The return key (Done) answers like "Save" and inserts no line break.
    bool shouldReturn(TextField&) override {
        owner_.saveButtonPushed();
        return false;
    }

private:
    MakeNameViewController& owner_;
};

std::shared_ptr<MakeNameViewController> MakeNameViewController::initWithInitialName(const std::string& name) {
    auto dialog = std::make_shared<MakeNameViewController>();
    dialog->setName(name);
    dialog->setIgnorePathExtension(true);
    return dialog;
}

MakeNameViewController::MakeNameViewController() {
    setTitleString(std::nullopt);
}

// Only a missing text selects the default title; an empty one is shown as it is.
void MakeNameViewController::setTitleString(std::optional<std::string> text) {
    titleString_ = std::move(text);
    setTitle(titleString_.value_or(kDefaultTitle));
    navigationItem().title = ViewController::title();
}
MakeNameViewController::~MakeNameViewController() = default;

// Cuts at the last dot unless a slash follows it: "Set.txt" gives "Set", while "a.b/c" stays
// whole. A name such as ".txt" becomes empty, so the delegate must expect an empty answer.
std::string MakeNameViewController::answerFor(const std::string& text, bool ignorePathExtension) {
    if (!ignorePathExtension)
        return text;
    const auto slash = text.rfind('/');
    const auto dot = text.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return text;
    return text.substr(0, dot);
}

void MakeNameViewController::loadView() {
    auto v = std::make_shared<View>(Rect(0, 0, 100, 100));
    v->setBackgroundColor(style::systemBackground());
    nameField_ = std::make_shared<TextField>();
    nameField_->setText(name_);
    nameField_->setTextColor(style::fieldText());
    nameField_->setBorderStyle(TextBorderStyle::RoundedRect);
    // Also held in a member, so the helper lives as long as the dialog needs it.
    fieldDelegate_ = std::make_shared<FieldDelegate>(*this);
    nameField_->setDelegate(fieldDelegate_);
    v->addSubview(nameField_);
    // The hook captures the view as a raw pointer, since a shared one kept by the view itself
    // would stop it from ever being freed. With a safe width of 320 the field is 292 wide, leaving
    // 14 on each side.
    v->setLayoutHooks({}, [this, v = v.get()] {
        const Rect safe = v->safeAreaRect();
        nameField_->setFrame({safe.minX() + 14, safe.minY() + 14, safe.width() - 28, 36});
    });
    setView(v);

    cancelButton_ = std::make_shared<Button>(Rect(0, 0, 70, 44));
    cancelButton_->setTitle("Cancel");
    cancelButton_->setTitleColor(style::tint());
    cancelButton_->setTitleFont(Font::system(17));
    cancelButton_->addTarget(
        this, [this](Control&, std::uint32_t) { cancelButtonPushed(); }, ControlEvent::TouchUpInside);
    saveButton_ = std::make_shared<Button>(Rect(0, 0, 60, 44));
    saveButton_->setTitle("Save");
    saveButton_->setTitleColor(style::tint());
    saveButton_->setTitleFont(Font::boldSystem(17)); // the done style
    saveButton_->addTarget(
        this, [this](Control&, std::uint32_t) { saveButtonPushed(); }, ControlEvent::TouchUpInside);
    navigationItem().leftItem = cancelButton_;
    navigationItem().rightItem = saveButton_;
}

void MakeNameViewController::viewWillAppear(bool) {
    const std::string title = titleString_.value_or(kDefaultTitle);
    setTitle(title);
    navigationItem().title = title;
    if (nameField_)
        nameField_->becomeFirstResponder();
}

void MakeNameViewController::viewDidAppear(bool) {
    // A second attempt at the keyboard focus, for when the request made before the view was on
    // screen did not take effect.
    if (nameField_ && !nameField_->isFirstResponder())
        nameField_->becomeFirstResponder();
}

void MakeNameViewController::saveButtonPushed() {
    // Before the view is loaded there is no field, and the initial name is the answer.
    const std::string text = nameField_ ? nameField_->text() : name_;
    // Locking keeps the delegate alive during the call; if it is already gone, the press does
    // nothing.
    if (auto d = delegate_.lock())
        d->makeNameViewNamedAs(*this, answerFor(text, ignorePathExtension_));
}

void MakeNameViewController::cancelButtonPushed() {
    if (auto d = delegate_.lock())
        d->makeNameViewCancelButtonPushed(*this);
}

} // namespace vesk::morv
