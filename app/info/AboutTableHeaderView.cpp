/*
 * Styles the section header and adds its label once, at construction. The label gets no frame here
 * because layoutSubviews() stretches it over the header's bounds on each layout.
 */
#include "app/info/AboutTableHeaderView.h"

#include "app/info/InfoColors.h"
#include "platform/ui/Font.h"

namespace vesk::bramel {

using namespace orvane::platform::ui;

AboutTableHeaderView::AboutTableHeaderView() : m_title(std::make_shared<Label>()) {
    setBackgroundColor(info::kSystemBackground.withAlpha(info::kHeaderBackgroundAlpha));
    m_title->setFont(Font::system(kTitleFontSize));
    m_title->setTextAlignment(TextAlignment::Center);
    m_title->setTextColor(info::kLabel);
    m_title->setBackgroundColor(info::kSecondarySystemBackground);
    addSubview(m_title);
}

} // namespace vesk::bramel
