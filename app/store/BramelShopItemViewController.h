// The package preview box of a card on the package page: a box of the package's proportions whose front
// and back carry the package's cover art and whose sides carry its spine art, turning once about the
// vertical axis and rising and falling once every 16 seconds on the interface clock. It is drawn with a
// perspective camera at (0, 0, 4) and one light at (1, 0, 8); faces back to front, each face's art mapped
// onto its projected corners.
#pragma once

#include "platform/ui/Image.h"
#include "platform/ui/Timer.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

#include <array>
#include <memory>
#include <optional>
#include <string>

namespace vesk::morv {

// Width, height, depth (scene units) and the fraction of the art's width that holds the spine.
struct StorePackageBoxSize {
    float Width = 2.1f;
    float Height = 2.9f;
    float Depth = 0.45f;
    float Ratio = 1.0f / 3.0f;
    friend bool operator==(const StorePackageBoxSize&, const StorePackageBoxSize&) = default;
};

// Where the box stands at a moment: its rise and its turn about the vertical axis (radians).
struct PackageBoxPose {
    double y = 0.0;
    double rotation = 0.0;
};

// What a face shows: the cover, the spine or plain white.
enum class PackageBoxFace { Cover, Spine, White };

// The box: proportions, materials and motion, apart from any drawing.
class PackageBoxModel {
public:
    static constexpr double kPeriod = 16.0; // one turn and one rise and fall
    static constexpr double kRise = 0.2;    // scene units
    static constexpr double kChamferOfDepth = 0.05;

    const StorePackageBoxSize& size() const { return size_; }
    double chamferRadius() const { return chamferRadius_; }
    // Faces in the order front, right, back, left, top, bottom; none until art was applied.
    const std::optional<std::array<PackageBoxFace, 6>>& faces() const { return faces_; }
    const orvane::platform::ui::Image& coverArt() const { return cover_; }
    const orvane::platform::ui::Image& spineArt() const { return spine_; }

    // Takes the size (and its chamfer) and cuts `art` at Ratio × width: spine left, cover right. An
    // empty picture makes every face white.
    void apply(const StorePackageBoxSize& size, const orvane::platform::ui::Image& art);

    // Motion: `restart` puts the box at rest facing the camera and, when moving, starts both motions at
    // `now`; `stop` keeps the pose of `now`.
    void restart(double now, bool moving);
    void stop(double now);
    PackageBoxPose pose(double now) const;
    bool isMoving() const { return moving_; }

private:
    StorePackageBoxSize size_;
    double chamferRadius_ = 0.0;
    std::optional<std::array<PackageBoxFace, 6>> faces_;
    orvane::platform::ui::Image cover_, spine_;
    bool moving_ = false;
    double start_ = 0.0;
    PackageBoxPose still_;
};

// The view that draws a box model.
class PackageBoxView : public orvane::platform::ui::View {
public:
    explicit PackageBoxView(std::shared_ptr<const PackageBoxModel> model) : model_(std::move(model)) {}
    // How far left or right of the view's centre a box of `size` reaches in a view `side` points square,
    // at any point of its turn.
    static double horizontalReach(const StorePackageBoxSize& size, double side);
    // How far above and below the view's centre a box of `size` reaches in a view `side` points square,
    // at any point of its turn and rise.
    struct VerticalReach {
        double above = 0, below = 0;
    };
    static VerticalReach verticalReach(const StorePackageBoxSize& size, double side);
    bool drawsContent() const override { return true; }
    void draw(orvane::platform::ui::GraphicsContext& context,
              const orvane::platform::ui::Rect& rect) override;

private:
    std::shared_ptr<const PackageBoxModel> model_;
};

class BramelShopItemViewController : public orvane::platform::ui::ViewController {
public:
    static constexpr double kDisabledAlpha = 0.2;
    static constexpr double kAppearSeconds = 1.0;
    static constexpr double kFrameSeconds = 1.0 / 30.0;

    BramelShopItemViewController() = default;
    ~BramelShopItemViewController() override;

    void setPackageName(const std::string& name);
    void setPackageBoxSize(const StorePackageBoxSize& size);
    void setEnabled(bool enabled);
    const std::string& packageName() const { return packageName_; }
    const StorePackageBoxSize& packageBoxSize() const { return pendingSize_; }
    bool enabled() const { return enabled_; }
    const PackageBoxModel& model() const { return *model_; }

    void loadView() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    void resetAction();
    void reloadTexture();

private:
    void redrawWhileMoving_();

    std::string packageName_;
    StorePackageBoxSize pendingSize_;
    bool enabled_ = true;
    bool isPackageNameSet_ = false;
    bool isPackageSizeSet_ = false;
    std::shared_ptr<PackageBoxModel> model_ = std::make_shared<PackageBoxModel>();
    std::shared_ptr<orvane::platform::ui::Timer> frameTimer_;
};

} // namespace vesk::morv
