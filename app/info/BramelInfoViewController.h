// The information screen: the app's icon, name and version, buttons for the maker's product and
// policy pages, and a table of links, help pages and tips read from the information file. A link row
// opens the help viewer over the screen; the tips row asks the delegate (the main window) for its tips.
#pragma once

#include "app/info/OrvaneInformationDecoder.h"

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <string>
#include <vector>

namespace orvane::platform::ui {
class Button;
class ImageView;
class Label;
class NavigationController;
class ScrollView;
class Timer;
} // namespace orvane::platform::ui

namespace vesk::bramel {

class BramelHelpWebViewController;
class BramelInfoViewController;

class BramelInfoViewControllerDelegate {
public:
    virtual ~BramelInfoViewControllerDelegate() = default;
    virtual void tipsCellSelected(BramelInfoViewController& screen) = 0;
};

class BramelInfoViewController : public orvane::platform::ui::ViewController,
                                 public orvane::platform::ui::TableViewDataSource,
                                 public orvane::platform::ui::TableViewDelegate {
public:
    // Where the product page is and the host name shown as its title: values of our bundle
    // information, with these defaults.
    static constexpr const char* kProductPageKey = "OrvaneProductPageURL";
    static constexpr const char* kMakerHostKey = "OrvaneMakerHostName";
    static constexpr const char* kDefaultProductPage = "https://orvane.org/";
    static constexpr const char* kDefaultMakerHost = "orvane.org";

    BramelInfoViewController();
    ~BramelInfoViewController() override;

    void setDelegate(std::weak_ptr<BramelInfoViewControllerDelegate> delegate) {
        m_delegate = std::move(delegate);
    }
    const uilayer::InformationTableContent& content() const { return m_content; }
    void setContent(const uilayer::InformationTableContent& content);
    void reloadInformation();

    void presentWebView(const std::string& address, const std::string& title);
    void openWebView(std::shared_ptr<BramelHelpWebViewController> viewer);
    static bool isPreferredLanguageJapanese();
    static std::string versionString();
    static std::string productNameString();
    static std::string productPageAddress();
    static std::string makerHostName();

    // The header's views (for tests and screenshots).
    orvane::platform::ui::Label& productNameLabel() const { return *m_name; }
    orvane::platform::ui::Label& subtitleLabel() const { return *m_subtitle; }
    orvane::platform::ui::Label& versionLabel() const { return *m_version; }
    orvane::platform::ui::Button& productButton() const { return *m_productButton; }
    orvane::platform::ui::Button& policyButton() const { return *m_policyButton; }
    orvane::platform::ui::TableView& tableView() const { return *m_table; }
    orvane::platform::ui::ImageView& iconView() const { return *m_icon; }

    void loadView() override;
    void viewDidLoad() override;

    long numberOfSections(orvane::platform::ui::TableView&) override;
    long numberOfRows(orvane::platform::ui::TableView&, long section) override;
    std::shared_ptr<orvane::platform::ui::TableViewCell>
    cellForRow(orvane::platform::ui::TableView& table, const orvane::platform::ui::IndexPath& path) override;
    std::string titleForHeader(orvane::platform::ui::TableView&, long section) override;
    std::shared_ptr<orvane::platform::ui::View> viewForHeader(orvane::platform::ui::TableView&,
                                                              long section) override;
    void didSelectRow(orvane::platform::ui::TableView& table,
                      const orvane::platform::ui::IndexPath& path) override;

private:
    void buildHeader_(orvane::platform::ui::View& root);
    const uilayer::InformationCellContent* record_(const orvane::platform::ui::IndexPath& path) const;

    uilayer::InformationTableContent m_content;
    std::weak_ptr<BramelInfoViewControllerDelegate> m_delegate;
    std::shared_ptr<orvane::platform::ui::ScrollView> m_header;
    std::shared_ptr<orvane::platform::ui::ImageView> m_icon;
    std::shared_ptr<orvane::platform::ui::Label> m_name;
    std::shared_ptr<orvane::platform::ui::Label> m_subtitle;
    std::shared_ptr<orvane::platform::ui::Label> m_version;
    std::shared_ptr<orvane::platform::ui::Button> m_productButton;
    std::shared_ptr<orvane::platform::ui::Button> m_policyButton;
    std::shared_ptr<orvane::platform::ui::TableView> m_table;
    std::vector<std::shared_ptr<orvane::platform::ui::Timer>> m_pending;
};

} // namespace vesk::bramel
