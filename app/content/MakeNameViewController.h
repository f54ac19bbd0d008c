// The small dialog for entering one name: a text field under a bar with Cancel and "Save". It decides
// nothing about the name: "Save" (or the return key) hands the text to the delegate, which checks it and
// closes the dialog or asks again; the dialog stays open either way. Built in code. Main thread only.
#pragma once

#include "platform/ui/ViewController.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace orvane::platform::ui {
class Button;
class TextField;
} // namespace orvane::platform::ui

namespace vesk::morv {

class MakeNameViewController;

class MakeNameViewControllerDelegate {
public:
    virtual ~MakeNameViewControllerDelegate() = default;
    virtual void makeNameViewNamedAs(MakeNameViewController& dialog, const std::string& name) = 0;
    virtual void makeNameViewCancelButtonPushed(MakeNameViewController& dialog) = 0;
};

class MakeNameViewController : public orvane::platform::ui::ViewController {
public:
    static constexpr const char* kDefaultTitle = "Save As";

    // With `name` in the field and the extension cut off the answer.
    static std::shared_ptr<MakeNameViewController> initWithInitialName(const std::string& name);
    // Empty name, the extension kept, until a caller sets them.
    MakeNameViewController();
    ~MakeNameViewController() override;

    orvane::platform::ui::TextField* nameField() const { return nameField_.get(); }
    // None shows "Save As".
    const std::optional<std::string>& titleString() const { return titleString_; }
    void setTitleString(std::optional<std::string> title);
    void setDelegate(std::weak_ptr<MakeNameViewControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    std::int64_t tag() const { return tag_; }
    void setTag(std::int64_t tag) { tag_ = tag; }
    const std::string& name() const { return name_; }
    void setName(const std::string& name) { name_ = name; }
    bool ignorePathExtension() const { return ignorePathExtension_; }
    void setIgnorePathExtension(bool on) { ignorePathExtension_ = on; }

    // The bar's buttons, as taps on them.
    void saveButtonPushed();
    void cancelButtonPushed();
    orvane::platform::ui::Button* saveButton() const { return saveButton_.get(); }

    // The answer for a text: with the flag on, everything from the last dot of the last path component
    // is cut off.
    static std::string answerFor(const std::string& text, bool ignorePathExtension);

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

private:
    class FieldDelegate;
    std::shared_ptr<orvane::platform::ui::TextField> nameField_;
    std::shared_ptr<orvane::platform::ui::Button> saveButton_;
    std::shared_ptr<orvane::platform::ui::Button> cancelButton_;
    std::shared_ptr<FieldDelegate> fieldDelegate_;
    std::optional<std::string> titleString_;
    std::weak_ptr<MakeNameViewControllerDelegate> delegate_;
    std::int64_t tag_ = 0;
    std::string name_;
    bool ignorePathExtension_ = false;
};

} // namespace vesk::morv
