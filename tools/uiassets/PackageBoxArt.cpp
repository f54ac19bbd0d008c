/*
 * Lists one deferred picture for each titled catalogue row and draws a box front with its spine
 * when that picture is asked for. The title's hash picks the hue and the rings, so nothing random
 * enters the design. boxArt paints the cover first and the spine second; together they fill the
 * whole image, which is not cleared beforehand.
 */
#include "tools/uiassets/PackageBoxArt.h"

#include "core/content/BramelStoreItemDescriptor.h"
#include "core/content/ContentManifest.h"
#include "platform/ui/Font.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace orvane::tools::uiassets {

namespace {

constexpr int kArtHeight = 360; // pixels (180 points at scale 2)

// 32-bit FNV-1a. The unsigned char keeps bytes above 127 from being sign-extended, and the
// unsigned multiplication may wrap.
std::uint32_t titleHash(const std::string& title) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : title)
        h = (h ^ c) * 16777619u;
    return h;
}

QImage boxArt(const std::string& title, const std::string& company) {
    const std::array<float, 4> box = BramelStoreItemDescriptor::packageBoxSize(title);
    // The spine is a share of the whole width, not of the cover, hence the division by 1 - ratio.
    // For a square box and a ratio of 0.1 the cover is 360, the width 360 / 0.9 = 400 and the
    // spine 40. The clamp keeps the divisor at 0.5 or more; box[1] must not be zero.
    const double ratio = std::clamp(double(box[3]), 0.05, 0.5);
    const int coverWidth = int(std::lround(kArtHeight * box[0] / box[1]));
    const int width = int(std::lround(coverWidth / (1.0 - ratio)));
    const int spine = width - coverWidth;
    QImage image(width, kArtHeight, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(1.0);
    QPainter p(&image);
    const double k = kArtHeight / 600.0; // the design is laid out for 600 pixels
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    const std::uint32_t h = titleHash(title);
    const int hue = int(h % 360);
    const QColor deep = QColor::fromHsv(hue, 150, 70), light = QColor::fromHsv((hue + 30) % 360, 120, 190);

    // Cover: a gradient with a few rings and the title.
    const QRectF cover(spine, 0, coverWidth, kArtHeight);
    QLinearGradient g(cover.topLeft(), cover.bottomRight());
    g.setColorAt(0, light);
    g.setColorAt(1, deep);
    p.fillRect(cover, g);
    p.save();
    p.setClipRect(cover);
    for (int i = 0; i < 5; ++i) {
        // The hash adds 0 to 29 to steps of 45, so each ring stays larger than the one before.
        const double r = k * (60 + 45 * i + double((h >> (i * 3)) % 30));
        p.setPen(QPen(QColor(255, 255, 255, 40 + 15 * (i % 3)), k * (6 + i * 2)));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(
            QPointF(cover.center().x() + k * ((int(h >> 8) % 80) - 40), cover.center().y() - k * 40), r, r);
    }
    // This drops the clip too; with it still set, the spine left of the cover would not be
    // painted.
    p.restore();
    p.fillRect(QRectF(cover.left(), kArtHeight - k * 150, coverWidth, k * 150), QColor(0, 0, 0, 110));
    QFont titleFont = platform::ui::Font::named("HelveticaNeue-CondensedBold", 40).toQFont();
    titleFont.setPixelSize(int(46 * k));
    p.setFont(titleFont);
    p.setPen(Qt::white);
    p.drawText(QRectF(cover.left() + k * 24, kArtHeight - k * 140, coverWidth - k * 48, k * 100),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, QString::fromStdString(title));
    QFont small = platform::ui::Font::system(12).toQFont();
    small.setPixelSize(int(24 * k));
    p.setFont(small);
    p.setPen(QColor(255, 255, 255, 220));
    p.drawText(QRectF(cover.left() + k * 24, k * 24, coverWidth - k * 48, k * 40),
               Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(company));

    // Spine: the deep colour with the title running down it.
    const QRectF spineRect(0, 0, spine, kArtHeight);
    p.fillRect(spineRect, deep.darker(130));
    p.fillRect(QRectF(spine - 3, 0, 3, kArtHeight), QColor(255, 255, 255, 60));
    p.save();
    p.translate(spine / 2.0, kArtHeight / 2.0);
    // After the quarter turn x runs down the spine, so the text box is as long as the picture is
    // high.
    p.rotate(90);
    QFont spineFont = titleFont;
    spineFont.setPixelSize(std::max(12, int(spine * 0.45)));
    p.setFont(spineFont);
    p.setPen(Qt::white);
    p.drawText(QRectF(-kArtHeight / 2.0 + k * 20, -spine / 2.0, kArtHeight - k * 40, spine), Qt::AlignCenter,
               QString::fromStdString(title));
    p.restore();
    p.end();
    return image;
}

} // namespace

std::vector<NamedPicture> packageBoxPictures() {
    std::vector<NamedPicture> pictures;
    const auto& manifest = content::ContentManifest::Shared();
    for (const content::CatalogueRow& row : manifest.Catalogue()) {
        if (row.title.empty())
            continue;
        const std::string company = BramelStoreItemDescriptor::retrieveDescriptions(row.title).companyName;
        // The closure owns copies of both strings, since company is gone by the time it can run.
        pictures.push_back({row.title, [title = row.title, company] { return boxArt(title, company); }});
    }
    return pictures;
}

} // namespace orvane::tools::uiassets
