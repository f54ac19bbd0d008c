#include "tools/uiassets/UiAssets.h"

#include "platform/ui/Application.h"
#include "platform/ui/HeadlessHost.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <filesystem>
#include <functional>

namespace orvane::tools::uiassets {

namespace {

constexpr int kKnobFrames = 128;
constexpr int kKnobPixels = 64;  // one frame, at scale 2 (32 points)
constexpr int kSliderFrames = 64;
constexpr int kSliderW = 40, kSliderH = 96;
constexpr double kKnobSweepDegrees = 300.0;

QImage blank(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    platform::ui::applyImageDpi(image);
    image.fill(Qt::transparent);
    return image;
}

void prepare(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

// A round knob with a pointer at `fraction` of its 300-degree sweep (0 at lower left, 1 at lower right).
void drawKnob(QPainter& p, double cx, double cy, double size, double fraction) {
    const double r = size * 0.42;
    QRadialGradient body(cx - r * 0.3, cy - r * 0.4, r * 1.6);
    body.setColorAt(0, QColor(96, 102, 124));
    body.setColorAt(1, QColor(24, 28, 40));
    p.setPen(QPen(QColor(10, 12, 18), size * 0.03));
    p.setBrush(body);
    p.drawEllipse(QPointF(cx, cy), r, r);
    // The pointer: the angle runs clockwise on screen from 120 degrees (lower left).
    const double angle = (120.0 + kKnobSweepDegrees * fraction) * M_PI / 180.0;
    const QPointF tip(cx + std::cos(angle) * r * 0.85, cy + std::sin(angle) * r * 0.85);
    const QPointF base(cx + std::cos(angle) * r * 0.35, cy + std::sin(angle) * r * 0.35);
    p.setPen(QPen(QColor(236, 240, 248), size * 0.06, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(base, tip);
}

QImage knobStrip() {
    QImage image = blank(kKnobPixels, kKnobPixels * kKnobFrames);
    QPainter p(&image);
    prepare(p);
    for (int i = 0; i < kKnobFrames; ++i)
        drawKnob(p, kKnobPixels / 2.0, kKnobPixels * (i + 0.5), kKnobPixels, double(i) / (kKnobFrames - 1));
    return image;
}

// A fader seen slightly from below: the cap rises along a slanted slot.
QImage obliqueSliderStrip() {
    QImage image = blank(kSliderW, kSliderH * kSliderFrames);
    QPainter p(&image);
    prepare(p);
    for (int i = 0; i < kSliderFrames; ++i) {
        const double top = kSliderH * i;
        const double f = double(i) / (kSliderFrames - 1);
        QPainterPath slot;
        slot.moveTo(kSliderW * 0.45, top + 8);
        slot.lineTo(kSliderW * 0.55, top + 8);
        slot.lineTo(kSliderW * 0.60, top + kSliderH - 8);
        slot.lineTo(kSliderW * 0.40, top + kSliderH - 8);
        slot.closeSubpath();
        p.fillPath(slot, QColor(12, 14, 20));
        const double y = top + 8 + (1.0 - f) * (kSliderH - 28);
        const double w = kSliderW * (0.70 + 0.15 * (1.0 - f));
        QLinearGradient cap(0, y, 0, y + 12);
        cap.setColorAt(0, QColor(220, 224, 232));
        cap.setColorAt(1, QColor(120, 126, 140));
        p.fillRect(QRectF((kSliderW - w) / 2, y, w, 12), cap);
    }
    return image;
}

QImage faderThumb() {
    QImage image = blank(24, 40);
    QPainter p(&image);
    prepare(p);
    QLinearGradient g(0, 0, 24, 0);
    g.setColorAt(0, QColor(200, 204, 212));
    g.setColorAt(0.5, QColor(240, 242, 246));
    g.setColorAt(1, QColor(150, 154, 164));
    p.setPen(QPen(QColor(40, 44, 56), 1));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(1, 1, 22, 38), 3, 3);
    p.setPen(QPen(QColor(20, 22, 30), 2));
    p.drawLine(QPointF(4, 20), QPointF(20, 20));
    return image;
}

QImage toggleSwitch(bool on) {
    QImage image = blank(40, 64);
    QPainter p(&image);
    prepare(p);
    p.setPen(QPen(QColor(16, 18, 26), 2));
    p.setBrush(QColor(58, 62, 78));
    p.drawRoundedRect(QRectF(6, 4, 28, 56), 6, 6);
    QLinearGradient lever(0, 0, 40, 0);
    lever.setColorAt(0, QColor(210, 214, 222));
    lever.setColorAt(1, QColor(130, 136, 150));
    p.setBrush(lever);
    p.drawRoundedRect(on ? QRectF(10, 8, 20, 24) : QRectF(10, 32, 20, 24), 4, 4);
    return image;
}

QImage led(bool on) {
    QImage image = blank(16, 16);
    QPainter p(&image);
    prepare(p);
    QRadialGradient g(7, 6, 8);
    g.setColorAt(0, on ? QColor(255, 120, 110) : QColor(110, 40, 40));
    g.setColorAt(1, on ? QColor(200, 20, 20) : QColor(50, 14, 14));
    p.setPen(QPen(QColor(20, 8, 8), 1));
    p.setBrush(g);
    p.drawEllipse(QRectF(2, 2, 12, 12));
    return image;
}

QImage panelBackground() {
    QImage image = blank(256, 128);
    QPainter p(&image);
    QLinearGradient g(0, 0, 0, 128);
    g.setColorAt(0, QColor(44, 50, 70));
    g.setColorAt(1, QColor(20, 24, 36));
    p.fillRect(QRect(0, 0, 256, 128), g);
    p.setPen(QPen(QColor(255, 255, 255, 24), 1));
    for (int x = 0; x < 256; x += 16) p.drawLine(x, 0, x, 128);
    return image;
}

struct Entry {
    AssetInfo info;
    std::function<QImage()> draw;
};

const std::vector<Entry>& entries() {
    static const std::vector<Entry> list{
        {{"knob_strip@2x", kKnobFrames}, knobStrip},
        {{"oblique_slider_strip@2x", kSliderFrames}, obliqueSliderStrip},
        {{"fader_thumb@2x", 1}, faderThumb},
        {{"toggle_switch_off@2x", 1}, [] { return toggleSwitch(false); }},
        {{"toggle_switch_on@2x", 1}, [] { return toggleSwitch(true); }},
        {{"led_off@2x", 1}, [] { return led(false); }},
        {{"led_on@2x", 1}, [] { return led(true); }},
        {{"panel_background@2x", 1}, panelBackground},
    };
    return list;
}

}  // namespace

const std::vector<AssetInfo>& assetList() {
    static const std::vector<AssetInfo> list = [] {
        std::vector<AssetInfo> l;
        for (auto& e : entries()) l.push_back(e.info);
        return l;
    }();
    return list;
}

bool writeAssets(const std::string& folder, std::string& error) {
    platform::ui::ensureGuiApplication();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        error = "cannot create " + folder + ": " + ec.message();
        return false;
    }
    for (auto& e : entries()) {
        const std::string path = (std::filesystem::path(folder) / (e.info.name + ".png")).string();
        if (!platform::ui::savePng(e.draw(), path)) {
            error = "cannot write " + path;
            return false;
        }
    }
    return true;
}

}  // namespace orvane::tools::uiassets
