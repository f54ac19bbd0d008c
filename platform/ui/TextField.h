// A one-line text entry: takes the keyboard when touched (or asked), edits at a caret with a selection
// (select all, typed text replaces it), asks its delegate before it begins, changes or returns, and
// reports editing events to its targets. Text is UTF-8; the caret counts characters.
#pragma once

#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Timer.h"

#include <memory>
#include <string>

namespace orvane::platform::ui {

class TextField;

class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool shouldBeginEditing(TextField&) { return true; }
    virtual void didBeginEditing(TextField&) {}
    // Before `replacement` takes the place of `length` characters from `start`; false keeps the text.
    virtual bool shouldChangeCharacters(TextField&, std::size_t /*start*/, std::size_t /*length*/,
                                        const std::string& /*replacement*/) {
        return true;
    }
    // The return key; true ends editing.
    virtual bool shouldReturn(TextField&) { return true; }
    virtual void didEndEditing(TextField&) {}
};

enum class TextBorderStyle { None, Line, RoundedRect };

class TextField : public Control {
public:
    explicit TextField(const Rect& frame = {});

    const std::string& text() const { return m_text; }
    // Sets the text (no delegate call, no event); the caret goes to the end.
    void setText(const std::string& text);
    const std::string& placeholder() const { return m_placeholder; }
    void setPlaceholder(const std::string& p) {
        m_placeholder = p;
        setNeedsDisplay();
    }
    const Font& font() const { return m_font; }
    void setFont(const Font& f) {
        m_font = f;
        setNeedsDisplay();
    }
    void setTextColor(const Color& c) {
        m_textColor = c;
        setNeedsDisplay();
    }
    void setTextAlignment(TextAlignment a) {
        m_alignment = a;
        setNeedsDisplay();
    }
    // The font shrinks until the text fits the field's width, down to the minimum size (0: no limit).
    bool adjustsFontSizeToFitWidth() const { return m_adjusts; }
    void setAdjustsFontSizeToFitWidth(bool a) {
        m_adjusts = a;
        setNeedsDisplay();
    }
    double minimumFontSize() const { return m_minimumFontSize; }
    void setMinimumFontSize(double size) {
        m_minimumFontSize = size > 0 ? size : 0;
        setNeedsDisplay();
    }
    // The font the text is drawn with in the current width (smaller than font() when shrunk to fit).
    Font fittedFont() const;
    void setBorderStyle(TextBorderStyle s) {
        m_border = s;
        setNeedsDisplay();
    }
    void setDelegate(std::weak_ptr<TextFieldDelegate> d) { m_delegate = std::move(d); }

    bool isEditing() const { return isFirstResponder(); }
    // Characters of the text, the caret and the selection (start, length).
    std::size_t length() const;
    std::size_t caret() const { return m_caret; }
    std::size_t selectionStart() const { return m_selStart; }
    std::size_t selectionLength() const { return m_selLength; }
    void selectAll();
    // Selects all the text once `seconds` have passed on the layer's clock, if editing goes on that long
    // (fields that select their text a moment after editing begins call it from didBeginEditing).
    void selectAllAfter(double seconds);
    // Types `text` at the caret (replacing the selection), as the keyboard does.
    void insertText(const std::string& text);
    void deleteBackward();

    std::string displayedText() const override { return m_text.empty() ? m_placeholder : m_text; }
    bool canBecomeFirstResponder() const override { return isEnabled(); }
    bool keyPressed(const KeyInput& key) override;
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;
    void touchesEnded(const TouchSet& touches, const TouchEvent& event) override;

    bool drawsContent() const override { return true; }
    void draw(GraphicsContext& context, const Rect& rect) override;

private:
    void replace_(std::size_t start, std::size_t length, const std::string& replacement);

    std::string m_text;
    std::string m_placeholder;
    Font m_font = Font::system(17);
    Color m_textColor{0, 0, 0, 1};
    TextAlignment m_alignment = TextAlignment::Left;
    bool m_adjusts = false;
    double m_minimumFontSize = 0;
    TextBorderStyle m_border = TextBorderStyle::RoundedRect;
    std::weak_ptr<TextFieldDelegate> m_delegate;
    std::size_t m_caret = 0;
    std::size_t m_selStart = 0;
    std::size_t m_selLength = 0;
    std::shared_ptr<Timer> m_selectAllTimer;
};

} // namespace orvane::platform::ui
