/*
 * Pages are picked by index from two parallel lists and shown either as plain text in a label or
 * as formatted Markdown, one of the two hidden at a time. A load starts in reloadRequest, which
 * drops the running one, has the address checked and passes it to startLoad_. From there a
 * Markdown file is read on a later main loop turn, while other addresses go to a child process
 * that a timer polls. Results end in showText_ or showMarkdown_, failures in errorOccurred. The
 * layout hook calls the same show methods again, so they must cope with being repeated for
 * unchanged text.
 */
#include "app/info/BramelHelpWebViewController.h"

#include "app/info/BramelActivityIndicatorView.h"
#include "app/info/HelpLinkPolicy.h"
#include "app/info/InfoColors.h"
#include "app/info/MarkdownText.h"

#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/MainQueue.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Timer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>

namespace vesk::bramel {

using namespace orvane::platform::ui;
using vesk::morv::ChildProcess;
using vesk::morv::HelpLinkPolicy;

namespace {

constexpr const char* kTextFont = "Menlo";
constexpr const char* kOpenButtonTitle = "Open";
// A segment's natural width is its title's plus this on each side (the widest title sets them all).
constexpr double kSegmentPadding = 12.0;
constexpr double kSegmentHeight = 28.0;
// Lower bound for very narrow views, and the answer when the font gives no usable width.
constexpr int kMinimumColumns = 20;
// What w3m writes on its error output when it could not load the page (it still exits with 0).
constexpr const char* kCannotLoad = "Can't load";
constexpr const char* kRefusedAddress = "This address cannot be opened.";
constexpr const char* kTimedOut = "The page did not load in time.";

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    // With nothing but whitespace there is no first character to cut from, and substr would throw
    // on npos.
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Gives every segment the width of the widest title, so with titles 30 and 50 wide the result is
// (50 + 2 * 12) * 2 = 148.
double naturalSegmentsWidth(const std::vector<std::string>& titles, const Font& font) {
    double widest = 0;
    for (const auto& title : titles)
        widest = std::max(widest, font.measure(title).width);
    return (widest + 2 * kSegmentPadding) * double(titles.size());
}

// The file a "file://" address of a Markdown file names; empty for any other address.
std::string markdownFileOf(const std::string& address) {
    constexpr std::string_view kScheme = "file://";
    // An address shorter than the scheme simply compares unequal, so no length check is needed
    // first.
    if (address.compare(0, kScheme.size(), kScheme) != 0)
        return {};
    std::string path = address.substr(kScheme.size());
    std::string lowered = path;
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    const bool markdown = lowered.size() > 3 && (lowered.ends_with(".md") || lowered.ends_with(".markdown"));
    return markdown ? path : std::string();
}

// The whole text of a file of at most `limit` bytes; an empty optional with `error` set otherwise.
std::optional<std::string> readSmallFile(const std::string& path, std::uintmax_t limit, std::string& error) {
    // The error code overload reports a missing file or a directory through `code` instead of
    // throwing.
    std::error_code code;
    const std::uintmax_t size = std::filesystem::file_size(path, code);
    if (code) {
        error = "Cannot read \"" + path + "\": " + code.message() + ".";
        return std::nullopt;
    }
    // Checked before the buffer is allocated, so an oversized file costs no memory. A file of
    // exactly `limit` bytes still passes.
    if (size > limit) {
        error = "\"" + path + "\" is too large to show (" + std::to_string(size) + " bytes).";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::string text(static_cast<std::size_t>(size), '\0');
    // A file that shrank since its size was taken makes the read come up short and fail, while an
    // empty file reads zero bytes and succeeds with empty text.
    if (!in || !in.read(text.data(), std::streamsize(size))) {
        error = "Cannot read \"" + path + "\".";
        return std::nullopt;
    }
    return text;
}

// pageText returns a reference, so its empty answer needs a string that outlives the call.
const std::string& emptyText() {
    static const std::string empty;
    return empty;
}

} // namespace

BramelHelpWebViewController::BramelHelpWebViewController(const std::string* url, const std::string* title) {
    addUrl(url, title);
}

// Stops the alert, timer and child process before the members go, since the load callbacks hold a
// plain `this`.
BramelHelpWebViewController::~BramelHelpWebViewController() {
    if (m_pendingAlert)
        m_pendingAlert->invalidate();
    cancelLoad_();
    if (m_indicator)
        m_indicator->removeFromSuperview();
    m_pageUrls.clear();
    m_titles.clear();
}

void BramelHelpWebViewController::addUrl(const std::string* url, const std::string* title) {
    if (url == nullptr)
        return;
    // Both lists grow together, so one index finds a page and its title. A skipped null address
    // adds to neither.
    m_pageUrls.push_back(*url);
    m_titles.push_back(title != nullptr ? *title : std::string());
}

// For Markdown this is the rendered plain text, not the source. Before loadView has run the result
// is empty.
const std::string& BramelHelpWebViewController::pageText() const {
    if (m_showingMarkdown)
        return m_markdownShown;
    return m_text ? m_text->text() : emptyText();
}

// One character's width stands for all, as the font is monospaced. For a width of 350 and an
// advance of 7.2 this gives floor((350 - 16) / 7.2) = 46 columns.
int BramelHelpWebViewController::columnsForWidth(double width) const {
    const double advance = Font(kTextFont, kTextFontSize).measure("M").width;
    if (advance <= 0)
        return kMinimumColumns;
    return std::max(kMinimumColumns, int(std::floor((width - 2 * kTextInset) / advance)));
}

void BramelHelpWebViewController::loadView() {
    auto root = std::make_shared<View>();
    root->setBackgroundColor(info::kSystemBackground);
    m_scroll = std::make_shared<ScrollView>();
    m_text = std::make_shared<Label>();
    m_text->setFont(Font(kTextFont, kTextFontSize));
    m_text->setTextColor(info::kLabel);
    m_text->setNumberOfLines(0);
    m_text->setLineBreakMode(LineBreakMode::WordWrap);
    // Both page views share one scroll view, and the show methods decide which one is visible and
    // sets the content size.
    m_scroll->addSubview(m_text);
    m_markdown = std::make_shared<markdown::MarkdownView>();
    m_markdown->setTextColor(info::kLabel);
    m_markdown->setLinkColor(info::kTint);
    m_markdown->setHidden(true);
    m_scroll->addSubview(m_markdown);
    root->addSubview(m_scroll);
    m_indicator = std::make_shared<BramelActivityIndicatorView>();
    root->addSubview(m_indicator);
    // The text view fills the screen; the spinner stays at its centre, on whole points.
    root->setLayoutHooks({}, [this] {
        const Rect b = view()->bounds();
        m_scroll->setFrame(b);
        // Heights depend on the width, so the current page is measured again on each layout. The
        // text is not loaded again: output made for the old column count is only wrapped anew by
        // the label.
        if (m_showingMarkdown) {
            showMarkdown_(m_markdownSource);
        } else {
            showText_(m_text->text());
        }
        m_indicator->setCenter({std::floor(b.width() / 2), std::floor(b.height() / 2)});
    });
    setView(root);
}

// The open button setting and the page list are read here once, so both have to be set before the
// view loads.
void BramelHelpWebViewController::viewDidLoad() {
    if (!m_openButtonHidden) {
        auto open = std::make_shared<Button>();
        open->setTitle(kOpenButtonTitle);
        open->setTitleColor(info::kTint);
        open->addTarget(
            this, [this](Control&, std::uint32_t) { webViewDoneButtonPushed(); },
            ControlEvent::TouchUpInside);
        navigationItem().leftItem = open;
    }
    if (m_urlIndex < m_titles.size())
        navigationItem().title = m_titles[m_urlIndex];
    if (m_titles.size() > 1) {
        m_segments = std::make_shared<SegmentedControl>(m_titles);
        const Font font = Font::system(13);
        m_segments->setTitleFont(font);
        // With two titles, the widest 50 wide, this is 148 + 80 * 2 = 308.
        const double width =
            naturalSegmentsWidth(m_titles, font) + kSegmentExtraWidth * double(m_titles.size());
        m_segments->setFrame({0, 0, width, kSegmentHeight});
        m_segments->setSelectedSegmentIndex(long(m_urlIndex));
        m_segments->addTarget(
            this,
            [this](Control& control, std::uint32_t) {
                segmentedControlAction(static_cast<SegmentedControl&>(control));
            },
            ControlEvent::ValueChanged);
        navigationItem().titleView = m_segments;
    }
    // Comes last because a load that fails at once, or starts the spinner, needs the views in
    // place.
    reloadRequest();
}

void BramelHelpWebViewController::segmentedControlAction(SegmentedControl& control) {
    // A negative index means no segment is selected, and turned into an unsigned page index it
    // would become a huge number.
    if (control.selectedSegmentIndex() < 0)
        return;
    m_urlIndex = std::size_t(control.selectedSegmentIndex());
    reloadRequest();
}

void BramelHelpWebViewController::reloadRequest() {
    // A load still running is given up silently.
    cancelLoad_();
    // Also covers a viewer created with a null address, which has no pages at all.
    if (m_urlIndex >= m_pageUrls.size())
        return;
    // The check runs on every load, and only the address it returns goes further, not the stored
    // string.
    const auto address = HelpLinkPolicy::openableAddress(m_pageUrls[m_urlIndex]);
    if (!address) {
        errorOccurred(kRefusedAddress);
        return;
    }
    startLoad_(*address);
}

void BramelHelpWebViewController::startLoad_(const std::string& address) {
    if (const std::string path = markdownFileOf(address); !path.empty()) {
        // Read on the next turn of the main loop, the spinner showing until then.
        if (m_indicator)
            m_indicator->startAnimating();
        std::weak_ptr<const void> alive = lifetime();
        // Kept beside the callback's own copy so that finishLoad can complete the read without
        // waiting for the main loop.
        m_markdownPath = path;
        // The callback tests the lifetime token before it touches `this`. The handle stored here
        // is what isLoading and cancelLoad_ look at.
        m_markdownLoad = MainQueue::async([this, alive, path] {
            if (!alive.expired())
                finishMarkdownLoad_(path);
        });
        return;
    }
    // Before the first layout the view has no width, so the columns are worked out for 350 points
    // instead.
    const double width = isViewLoaded() && view()->bounds().width() > 0 ? view()->bounds().width() : 350.0;
    std::string error;
    // Program and arguments are passed as separate items, and the column count is fixed for the
    // whole load.
    m_load = ChildProcess::start(
        {kTextProgram, "-dump", "-cols", std::to_string(columnsForWidth(width)), address}, m_limits, error);
    if (!m_load) {
        errorOccurred(error);
        return;
    }
    if (m_indicator)
        m_indicator->startAnimating();
    std::weak_ptr<const void> alive = lifetime();
    // Repeats until cancelLoad_ invalidates it, which pollLoad_ does as soon as the child has
    // ended.
    m_poll = Timer::schedule(kPollSeconds, true, [this, alive](Timer&) {
        if (!alive.expired())
            pollLoad_();
    });
}

// Does nothing harmful when no load is running, so each path that starts, ends or abandons a load
// can call it first.
void BramelHelpWebViewController::cancelLoad_() {
    if (m_markdownLoad)
        m_markdownLoad->invalidate();
    m_markdownLoad.reset();
    if (m_poll)
        m_poll->invalidate();
    m_poll.reset();
    m_load.reset(); // kills and reaps a running load
    if (m_indicator)
        m_indicator->stopAnimating();
}

void BramelHelpWebViewController::pollLoad_() {
    if (!m_load || !m_load->poll())
        return;
    // The finished process is moved out before cancelLoad_, which would otherwise destroy it along
    // with the output still to be read.
    const std::unique_ptr<ChildProcess> done = std::move(m_load);
    cancelLoad_();
    if (done->timedOut()) {
        errorOccurred(kTimedOut);
        return;
    }
    const std::string failure = trimmed(done->errorOutput());
    // The exit status alone is not enough, so a load counts as failed only if its output is blank
    // and there is an error sign too. A page with text is shown even after a non-zero exit, and a
    // blank page with status 0 and no such message is shown empty.
    if (trimmed(done->output()).empty() &&
        (failure.find(kCannotLoad) != std::string::npos || done->exitStatus() != 0)) {
        showText_({});
        errorOccurred(failure.empty() ? std::string(kCannotLoad) : failure);
        return;
    }
    // Shown untrimmed, so the indentation of the first line survives.
    showText_(done->output());
}

void BramelHelpWebViewController::finishMarkdownLoad_(const std::string& path) {
    // Clears the stored handle and stops the spinner before the read, so isLoading is already
    // false when the text or the alert appears.
    cancelLoad_();
    std::string error;
    const std::optional<std::string> text = readSmallFile(path, kMaxMarkdownBytes, error);
    if (!text) {
        showText_({});
        errorOccurred(error);
        return;
    }
    showMarkdown_(*text);
}

// A pending Markdown read is done at once, whatever the limit. For a child process the loop polls
// by itself, since the sleeps hold up the calling thread. On false the load keeps running and its
// timer stays in place.
bool BramelHelpWebViewController::finishLoad(std::chrono::milliseconds limit) {
    if (m_markdownLoad)
        finishMarkdownLoad_(m_markdownPath);
    const auto end = std::chrono::steady_clock::now() + limit;
    while (m_load && std::chrono::steady_clock::now() < end) {
        pollLoad_();
        if (m_load)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return m_load == nullptr;
}

void BramelHelpWebViewController::showText_(const std::string& text) {
    // Nothing to fill before loadView, for example when reloadRequest is called early.
    if (!m_text || !m_scroll)
        return;
    m_showingMarkdown = false;
    m_markdown->setHidden(true);
    m_text->setHidden(false);
    m_text->setText(text);
    // A scroll view not yet laid out has width 0, and 0 - 16 must not become a negative width.
    const double width = std::max(0.0, m_scroll->bounds().width() - 2 * kTextInset);
    // The height offered is practically unlimited, so the label reports what the whole text needs.
    const Size needed = m_text->sizeThatFits({width, 1e9});
    m_text->setFrame({kTextInset, kTextInset, width, needed.height});
    m_scroll->setContentSize({m_scroll->bounds().width(), needed.height + 2 * kTextInset});
}

void BramelHelpWebViewController::showMarkdown_(const std::string& text) {
    if (!m_markdown || !m_scroll)
        return;
    // Layout calls this with m_markdownSource itself, so unchanged text skips the parsing and only
    // the frames below are worked out again.
    if (!m_showingMarkdown || text != m_markdownSource) {
        m_markdown->setMarkdown(text);
        m_markdownSource = text;
        m_markdownShown = m_markdown->plainText();
    }
    m_showingMarkdown = true;
    m_text->setHidden(true);
    m_text->setText({});
    m_markdown->setHidden(false);
    const double width = std::max(0.0, m_scroll->bounds().width() - 2 * kTextInset);
    const double height = m_markdown->heightForWidth(width);
    m_markdown->setFrame({kTextInset, kTextInset, width, height});
    m_scroll->setContentSize({m_scroll->bounds().width(), height + 2 * kTextInset});
}

// Hands the page to an outside program and closes nothing here, despite the name. The address goes
// through the same policy check as a load.
void BramelHelpWebViewController::webViewDoneButtonPushed() {
    if (m_urlIndex >= m_pageUrls.size())
        return;
    const auto address = HelpLinkPolicy::openableAddress(m_pageUrls[m_urlIndex]);
    if (!address) {
        errorOccurred(kRefusedAddress);
        return;
    }
    std::string error;
    // The process is started detached and not kept in m_load, so cancelling a load or closing this
    // screen leaves it alone.
    if (!ChildProcess::launchDetached({kOpenProgram, *address}, error))
        errorOccurred(error);
}

void BramelHelpWebViewController::errorOccurred(const std::string& description) {
    auto alert = std::make_shared<AlertController>(kErrorTitle, description);
    alert->addAction({"OK", AlertActionStyle::Default, {}});
    // The alert goes over whatever this screen shows; without a window it is dropped.
    ViewController* presenter = this;
    while (presenter->presentedViewController() != nullptr)
        presenter = presenter->presentedViewController();
    // Only a failure on this controller itself leads to the second attempt below.
    if (presenter->present(alert, true) || presenter != this)
        return;
    // A page refused while the screen is being set up: the alert follows once the screen is shown.
    std::weak_ptr<ViewController> weak = weak_from_this();
    // Tried once more, and only if nothing else has been presented meanwhile. The weak pointer
    // keeps a waiting alert from prolonging the controller's life.
    m_pendingAlert = MainQueue::async([weak, alert] {
        if (auto self = weak.lock(); self && self->presentedViewController() == nullptr)
            self->present(alert, true);
    });
}

} // namespace vesk::bramel
