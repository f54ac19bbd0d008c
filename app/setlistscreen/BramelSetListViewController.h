// The Set List page of the main window: the panes of the current set list (title, program volume,
// notes, score, song player and song list) on one view scaled from the design size into the safe
// area, and above them three overlays made anew each time they open: the program browser of one
// keyboard layer, the velocity view and the layer editor. It keeps no set-list data: each pane follows
// the set-list manager by itself. Three tips point at the song list, the song player and the score.
// Main thread only.
#pragma once

#include "app/browser/BramelProgramBrowserViewController.h"
#include "app/mainwindow/BramelAppScreens.h"
#include "app/mainwindow/BramelLayerEditorController.h"
#include "app/mainwindow/BramelProgramVolumeViewController.h"
#include "app/setlists/BramelSongListViewController.h"
#include "app/settings/BramelVelocityViewController.h"
#include "app/widgets/TipsViewButton.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ViewController.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace vesk::bramel {

class BramelSetListTitleViewController;
class BramelCommentViewController;
class BramelScoreViewerViewController;

class BramelSetListViewController final : public orvane::platform::ui::ViewController,
                                          public BramelSetListPage,
                                          public BramelSongListViewControllerDelegate,
                                          public BramelLayerEditorControllerDelegate,
                                          public BramelProgramBrowserViewControllerDelegate,
                                          public BramelVelocityViewControllerDelegate {
public:
    static constexpr double kOuterMargin = 5;
    static constexpr double kCornerRadius = 8;
    static constexpr double kDropDistance = 32;
    using Rect = orvane::platform::ui::Rect;
    using PaneFactory = std::function<std::shared_ptr<orvane::platform::ui::ViewController>()>;

    // `context` gives the engine and the settings the overlays use; `songPlayer` makes the song player
    // pane. `center` is the one the manager posts to.
    BramelSetListViewController(BramelSetListDataManager& manager,
                                orvane::platform::foundation::NotificationCenter& center,
                                BramelAppContext context, PaneFactory songPlayer);
    ~BramelSetListViewController() override;

    bool isiPhone() const { return isiPhone_; }

    // Sent by the main window.
    void presentVelocityView() override;
    void hideVelocityView() override;
    void presentSetlistTips() override;

    // Delegate answers.
    void presentLayerEditor(BramelSongListViewController& sender) override;
    void layerEditorProgramBrowserRequested(BramelLayerEditorController& sender, int layer) override;
    void layerEditorViewBackgroundTouched(BramelLayerEditorController& sender) override;
    void programBrowserBackgroundTouched(BramelProgramBrowserViewController& sender) override;
    void programBrowserCloseButtonTouched(BramelProgramBrowserViewController& sender) override;
    void velocityViewBackgroundTouched(BramelVelocityViewController& sender) override;
    void tipsViewTouched(TipsViewButton& tip);

    void showProgramBrowserViewForLayer(int layer);
    void showVelocityView();
    void showLayerEditorView();
    void hideProgramBrowserView();
    void hideLayerEditorView();
    void refreshTips(bool animated);

    // The safe area of the screen's view, and the base view's scale and frame rules.
    Rect safeAreaBounds() const;
    void updateBaseView();

    orvane::platform::ui::View& baseView() const { return *baseView_; }
    const std::shared_ptr<BramelSetListTitleViewController>& setListTitleViewController() const {
        return title_;
    }
    const std::shared_ptr<BramelProgramVolumeViewController>& programVolumeViewController() const {
        return volume_;
    }
    const std::shared_ptr<BramelCommentViewController>& commentViewController() const { return comment_; }
    const std::shared_ptr<BramelScoreViewerViewController>& scoreViewerViewController() const {
        return score_;
    }
    const std::shared_ptr<orvane::platform::ui::ViewController>& songPlayerViewController() const {
        return songPlayer_;
    }
    const std::shared_ptr<BramelSongListViewController>& songListViewController() const { return songList_; }
    const std::shared_ptr<BramelProgramBrowserViewController>& programBrowserViewController() const {
        return browser_;
    }
    const std::shared_ptr<BramelVelocityViewController>& velocityViewController() const { return velocity_; }
    const std::shared_ptr<BramelLayerEditorController>& layerEditorController() const { return layerEditor_; }
    TipsViewButton& tipsViewSongList() const { return *tips_[0]; }
    TipsViewButton& tipsViewSongPlayer() const { return *tips_[1]; }
    TipsViewButton& tipsViewScoreViewer() const { return *tips_[2]; }
    bool showTips(int index) const { return showTips_[static_cast<std::size_t>(index)]; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewWillLayoutSubviews() override;

private:
    void setupOutlets_();
    void layoutPanes_();
    void openOverlay_(const std::shared_ptr<orvane::platform::ui::ViewController>& overlay);
    void detachViewController_(std::shared_ptr<orvane::platform::ui::ViewController> overlay,
                               double duration);
    void removeAtOnce_(const std::shared_ptr<orvane::platform::ui::ViewController>& overlay);
    vesk::uilayer::BramelProgramLayer* programLayerOf_(int layer) const;

    BramelSetListDataManager& manager_;
    orvane::platform::foundation::NotificationCenter& center_;
    BramelAppContext context_;
    PaneFactory makeSongPlayer_;
    bool isiPhone_;
    bool appeared_ = false;
    std::array<bool, 3> showTips_{false, false, false};
    std::shared_ptr<orvane::platform::ui::View> baseView_;
    std::shared_ptr<orvane::platform::ui::GradientLayer> gradientLayer_;
    std::shared_ptr<BramelSetListTitleViewController> title_;
    std::shared_ptr<BramelProgramVolumeViewController> volume_;
    std::shared_ptr<BramelCommentViewController> comment_;
    std::shared_ptr<BramelScoreViewerViewController> score_;
    std::shared_ptr<orvane::platform::ui::ViewController> songPlayer_;
    std::shared_ptr<BramelSongListViewController> songList_;
    std::shared_ptr<BramelProgramBrowserViewController> browser_;
    std::shared_ptr<BramelVelocityViewController> velocity_;
    std::shared_ptr<BramelLayerEditorController> layerEditor_;
    std::array<std::shared_ptr<TipsViewButton>, 3> tips_;
    // Closed overlays while they fade out.
    std::vector<std::shared_ptr<orvane::platform::ui::ViewController>> fading_;
};

} // namespace vesk::bramel
