/*
 * Edits one line of text held as UTF-8 while the caret and selection count code points, so the
 * text is decoded for each change and encoded again afterwards. Typing and deleting meet in
 * replace_, which asks the delegate, applies the change, collapses the selection and reports it;
 * setText skips the delegate and the event. Gaining and losing first responder frame an editing
 * session, and draw turns character indexes into x positions by measuring the text before them.
 */
#include "platform/ui/TextField.h"

#include "platform/ui/MainQueue.h"

#include <QString>
#include <algorithm>

namespace orvane::platform::ui {

namespace {
// One element per code point lets the indexes be used without regard to UTF-8 byte boundaries. A
// letter followed by a combining accent counts as two.
std::u32string toChars(const std::string& utf8) {
    const auto ucs4 = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).toUcs4();
    return std::u32string(ucs4.begin(), ucs4.end());
}
std::string toUtf8(const std::u32string& chars) {
    return QString::fromUcs4(chars.data(), static_cast<qsizetype>(chars.size())).toStdString();
}
} // namespace

TextField::TextField(const Rect& frame) : Control(frame) {
    setBackgroundColor(Color::clear());
}

std::size_t TextField::length() const {
    // Decodes the whole text on each call, so take the result once when it is needed repeatedly.
    return toChars(m_text).size();
}

void TextField::setText(const std::string& text) {
    m_text = toUtf8(toChars(text)); // invalid bytes become replacement characters
    m_caret = length();
    m_selStart = m_caret;
    m_selLength = 0;
    setNeedsDisplay();
}

void TextField::selectAll() {
    m_selStart = 0;
    m_selLength = length();
    m_caret = m_selLength;
    setNeedsDisplay();
}

void TextField::selectAllAfter(double seconds) {
    // A new request replaces the pending one, so the delay counts from the latest call.
    if (m_selectAllTimer)
        m_selectAllTimer->invalidate();
    // The timer may outlive the field, so its callback holds only a weak pointer and does nothing
    // once the field is gone or no longer editing.
    std::weak_ptr<View> weak = weak_from_this();
    m_selectAllTimer = MainQueue::after(seconds, [weak] {
        auto self = std::static_pointer_cast<TextField>(weak.lock());
        if (self && self->isEditing())
            self->selectAll();
    });
}

// Replaces `len` characters from `start` and leaves the caret after the added text: on "hello",
// start 1, length 3 and "a" give "hao" with the caret at 2. A refusal by the delegate leaves text,
// caret and selection as they were and sends no event.
void TextField::replace_(std::size_t start, std::size_t len, const std::string& replacement) {
    auto d = m_delegate.lock();
    if (d && !d->shouldChangeCharacters(*this, start, len, replacement))
        return;
    std::u32string chars = toChars(m_text);
    // The limits are taken from the text as it stands after the delegate has answered, since the
    // delegate may have changed it. `start` is clamped first so that the subtraction for `len`
    // cannot wrap below zero: on "abc", start 5 and length 2 become 3 and 0, which appends.
    start = std::min(start, chars.size());
    len = std::min(len, chars.size() - start);
    const std::u32string added = toChars(replacement);
    chars.replace(start, len, added);
    m_text = toUtf8(chars);
    m_caret = start + added.size();
    m_selStart = m_caret;
    m_selLength = 0;
    setNeedsDisplay();
    // Sent last, so handlers read the new text and caret.
    sendActions(ControlEvent::EditingChanged);
}

void TextField::insertText(const std::string& text) {
    if (m_selLength > 0)
        replace_(m_selStart, m_selLength, text);
    else
        replace_(m_caret, 0, text);
}

void TextField::deleteBackward() {
    // A selection is removed as a whole; otherwise the character before the caret goes, and at
    // position 0 nothing happens and the delegate is not asked.
    if (m_selLength > 0)
        replace_(m_selStart, m_selLength, {});
    else if (m_caret > 0)
        replace_(m_caret - 1, 1, {});
}

// The result tells whether the key was used. Tab and a Character key without text return false;
// editing keys return true even when there was nothing to delete or move.
bool TextField::keyPressed(const KeyInput& key) {
    const std::size_t n = length();
    auto collapse = [this](std::size_t at) {
        m_caret = at;
        m_selStart = at;
        m_selLength = 0;
        setNeedsDisplay();
    };
    switch (key.key) {
    case KeyInput::Key::Character:
        if (key.text.empty())
            return false;
        insertText(key.text);
        return true;
    case KeyInput::Key::Backspace:
        deleteBackward();
        return true;
    case KeyInput::Key::Delete:
        if (m_selLength > 0)
            replace_(m_selStart, m_selLength, {});
        else if (m_caret < n)
            replace_(m_caret, 1, {});
        return true;
    case KeyInput::Key::Left:
        // With a selection, Left and Right go to its near edge instead of moving one step: for
        // characters 2 to 5, Left gives 2 and Right gives 5. Without one, the test against 0 keeps
        // the unsigned caret from wrapping.
        collapse(m_selLength > 0 ? m_selStart : (m_caret > 0 ? m_caret - 1 : 0));
        return true;
    case KeyInput::Key::Right:
        collapse(m_selLength > 0 ? m_selStart + m_selLength : std::min(n, m_caret + 1));
        return true;
    case KeyInput::Key::Home:
        collapse(0);
        return true;
    case KeyInput::Key::End:
        collapse(n);
        return true;
    case KeyInput::Key::SelectAll:
        selectAll();
        return true;
    case KeyInput::Key::Return: {
        auto d = m_delegate.lock();
        // Without a delegate, Return ends editing. The exit event goes out before first responder
        // is given up; if the delegate refuses, editing continues but the key still counts as
        // used.
        if (!d || d->shouldReturn(*this)) {
            sendActions(ControlEvent::EditingDidEndOnExit);
            resignFirstResponder();
        }
        return true;
    }
    case KeyInput::Key::Escape:
        resignFirstResponder();
        return true;
    case KeyInput::Key::Tab:
        return false;
    }
    return false;
}

void TextField::didBecomeFirstResponder() {
    // The caret and selection are reset before the event and the delegate call, so a selection
    // made from either of them stays.
    m_caret = length();
    m_selStart = m_caret;
    m_selLength = 0;
    setNeedsDisplay();
    sendActions(ControlEvent::EditingDidBegin);
    if (auto d = m_delegate.lock())
        d->didBeginEditing(*this);
}

void TextField::didResignFirstResponder() {
    // The timer's callback checks only that the field is editing, so a timer left running could
    // select the text of a later session.
    if (m_selectAllTimer)
        m_selectAllTimer->invalidate();
    m_selLength = 0;
    setNeedsDisplay();
    sendActions(ControlEvent::EditingDidEnd);
    if (auto d = m_delegate.lock())
        d->didEndEditing(*this);
}

void TextField::touchesEnded(const TouchSet& touches, const TouchEvent& event) {
    // Decided before the base class handles the touch, so the result does not depend on what that
    // handling changes.
    const bool inside = !touches.empty() && bounds().contains(touches.front()->locationInView(this));
    Control::touchesEnded(touches, event);
    if (!inside || isFirstResponder())
        return;
    auto d = m_delegate.lock();
    if (d && !d->shouldBeginEditing(*this))
        return;
    becomeFirstResponder();
}

namespace {
// The text's room inside the field's bounds.
Rect textArea(const Rect& bounds) {
    return bounds.inset({0, 7, 0, 7});
}
} // namespace

Font TextField::fittedFont() const {
    if (!m_adjusts || m_font.pointSize() <= 0)
        return m_font;
    // The last argument is a ratio to the current size: a minimum of 12 for a 16 point font gives
    // 0.75. The check above rules out a division by zero.
    return m_font.shrunkToFit(m_text, textArea(bounds()).width(), m_minimumFontSize / m_font.pointSize());
}

void TextField::draw(GraphicsContext& ctx, const Rect&) {
    const Rect b = bounds();
    if (m_border == TextBorderStyle::RoundedRect) {
        Path p;
        p.addRoundedRect(b.insetBy(0.5, 0.5), 5);
        ctx.fillPath(p, Color::white(1, 1));
        ctx.strokePath(p, Color::white(0.75, 1), 1);
    } else if (m_border == TextBorderStyle::Line) {
        ctx.strokeRect(b.insetBy(0.5, 0.5), Color::white(0.3, 1), 1);
    }
    const Rect inner = textArea(b);
    const Font font = fittedFont();
    if (m_text.empty()) {
        if (!m_placeholder.empty())
            ctx.drawText(m_placeholder, inner, m_font, Color::white(0.7, 1), m_alignment,
                         LineBreakMode::TruncateTail);
    }
    // The text's left edge for the alignment, and the x of a character index.
    const double width = font.measure(m_text).width;
    // With an inner area from x 7 to 107 and a text 40 wide, the left edge is 37 centred, 67
    // right-aligned and 7 otherwise. The width comes from the fitted font, as the caret and
    // selection positions do.
    const double left = m_alignment == TextAlignment::Center  ? inner.midX() - width / 2
                        : m_alignment == TextAlignment::Right ? inner.maxX() - width
                                                              : inner.minX();
    const std::u32string chars = toChars(m_text);
    auto xOf = [&](std::size_t i) {
        // Measures the whole prefix instead of adding up single characters, and limits the index
        // to the text's end.
        return left + font.measure(toUtf8(chars.substr(0, std::min(i, chars.size())))).width;
    };
    const double lineH = font.lineHeight();
    const double top = inner.midY() - lineH / 2;
    // The selection is filled before the text is drawn so that the glyphs lie on top of it.
    if (isFirstResponder() && m_selLength > 0)
        ctx.fillRect({xOf(m_selStart), top, xOf(m_selStart + m_selLength) - xOf(m_selStart), lineH},
                     Color::rgb255(0, 122, 255, 0.3));
    if (!m_text.empty()) {
        ctx.save();
        ctx.clipToRect(inner);
        ctx.drawText(m_text, Point{left, top}, font, m_textColor);
        ctx.restore();
    }
    if (isFirstResponder() && m_selLength == 0)
        ctx.fillRect({xOf(m_caret), top, 1.5, lineH}, Color::rgb255(0, 122, 255, 1));
}

} // namespace orvane::platform::ui
