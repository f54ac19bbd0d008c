// A section header of the information screen: the section's title centred on a label over a slightly
// translucent background.
#pragma once

#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>

namespace vesk::bramel {

class AboutTableHeaderView : public orvane::platform::ui::View {
public:
    static constexpr double kTitleFontSize = 18.0;
    AboutTableHeaderView();
    orvane::platform::ui::Label& title() { return *m_title; }
    void setHeaderLabel(const std::string& text) { m_title->setText(text); }
    void layoutSubviews() override { m_title->setFrame(bounds()); }

private:
    std::shared_ptr<orvane::platform::ui::Label> m_title;
};

} // namespace vesk::bramel
