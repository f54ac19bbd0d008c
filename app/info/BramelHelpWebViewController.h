// Shows one or more web pages as text: each page is what `w3m -dump` makes of it at the view's width,
// in a scrolling text view, with a spinner while w3m runs; a Markdown file of our own (the manual) is
// read by us and shown formatted, wrapped at the view's width. With several pages a segmented control in
// the navigation bar switches between them; the action button hands the page to the user's browser
// (xdg-open). Only the addresses HelpLinkPolicy passes are loaded or handed on; a load that fails shows
// the alert "Cannot open web page". Switching pages ends a running load without an alert.
#pragma once

#include "app/info/ChildProcess.h"

#include "platform/ui/ViewController.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orvane::platform::ui {
class Button;
class Label;
class ScrollView;
class SegmentedControl;
class Timer;
} // namespace orvane::platform::ui

namespace vesk::bramel {

namespace markdown {
class MarkdownView;
}

class BramelActivityIndicatorView;

class BramelHelpWebViewController : public orvane::platform::ui::ViewController {
public:
    static constexpr const char* kErrorTitle = "Cannot open web page";
    static constexpr const char* kTextProgram = "w3m";
    static constexpr const char* kOpenProgram = "xdg-open";
    // Each page adds this much to the segmented control's natural width.
    static constexpr double kSegmentExtraWidth = 80.0;
    static constexpr double kTextFontSize = 12.0;
    static constexpr double kTextInset = 8.0;
    static constexpr double kPollSeconds = 0.02;
    // The largest Markdown file shown.
    static constexpr std::uintmax_t kMaxMarkdownBytes = 1 << 20;

    BramelHelpWebViewController(const std::string* url, const std::string* title);
    BramelHelpWebViewController(const std::string& url, const std::string& title)
        : BramelHelpWebViewController(&url, &title) {}
    ~BramelHelpWebViewController() override;

    // Before the view loads. A null address adds nothing; a null title is stored empty.
    void addUrl(const std::string* url, const std::string* title);
    void addUrl(const std::string& url, const std::string& title) { addUrl(&url, &title); }
    void setOpenButtonHidden(bool hidden) { m_openButtonHidden = hidden; }
    bool openButtonHidden() const { return m_openButtonHidden; }
    const std::vector<std::string>& pageUrls() const { return m_pageUrls; }
    const std::vector<std::string>& titles() const { return m_titles; }
    std::size_t urlIndex() const { return m_urlIndex; }
    // The program limits of each load (tests shorten them).
    void setLoadLimits(const vesk::morv::ChildProcess::Limits& limits) { m_limits = limits; }

    void reloadRequest();
    void segmentedControlAction(orvane::platform::ui::SegmentedControl& control);
    void webViewDoneButtonPushed();
    void errorOccurred(const std::string& description);

    // Waits (polling) until a running load ends or `limit` passes; true when none runs any more.
    bool finishLoad(std::chrono::milliseconds limit);

    // What the viewer shows now.
    bool isLoading() const { return m_load != nullptr || m_markdownLoad != nullptr; }
    const std::string& pageText() const;
    // The formatted page, when the page is Markdown; null otherwise.
    const vesk::bramel::markdown::MarkdownView* markdownView() const {
        return m_showingMarkdown ? m_markdown.get() : nullptr;
    }
    orvane::platform::ui::SegmentedControl* segmentedControl() const { return m_segments.get(); }
    BramelActivityIndicatorView& indicatorView() const { return *m_indicator; }
    // The text columns a page is laid out in for the view's width.
    int columnsForWidth(double width) const;

    void loadView() override;
    void viewDidLoad() override;

private:
    void startLoad_(const std::string& address);
    void cancelLoad_();
    void pollLoad_();
    void showText_(const std::string& text);
    void finishMarkdownLoad_(const std::string& path);
    void showMarkdown_(const std::string& text);

    std::vector<std::string> m_pageUrls;
    std::vector<std::string> m_titles;
    std::size_t m_urlIndex = 0;
    bool m_openButtonHidden = false;
    vesk::morv::ChildProcess::Limits m_limits;
    std::unique_ptr<vesk::morv::ChildProcess> m_load;
    std::shared_ptr<orvane::platform::ui::Timer> m_poll;
    std::shared_ptr<orvane::platform::ui::Timer> m_pendingAlert;
    std::shared_ptr<orvane::platform::ui::ScrollView> m_scroll;
    std::shared_ptr<orvane::platform::ui::Label> m_text;
    std::shared_ptr<vesk::bramel::markdown::MarkdownView> m_markdown;
    std::shared_ptr<orvane::platform::ui::Timer> m_markdownLoad;
    std::string m_markdownPath, m_markdownSource, m_markdownShown;
    bool m_showingMarkdown = false;
    std::shared_ptr<BramelActivityIndicatorView> m_indicator;
    std::shared_ptr<orvane::platform::ui::SegmentedControl> m_segments;
};

} // namespace vesk::bramel
