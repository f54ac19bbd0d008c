/*
 * Turns a zone's key, length and loop wishes into exact sample counts, and later cuts the rendered
 * buffer to them. PlanZone fits the loop to whole samples and shifts the pitch to match; a buffer
 * of renderLength samples is rendered at that pitch, and FinishRecording needs the same plan to
 * place the loop, blend its seam and trim the rest. PlanZone's margins keep FinishRecording's
 * indices in range, so the two must change together.
 */
#include "tools/pkggen/Recording.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "tools/pkggen/Synth.h"

namespace orvane::tools::pkggen {

namespace {

constexpr double kFadeInSeconds = 0.001;
constexpr double kMaxCrossfadeSeconds = 0.12;

double NoteHz(double note) {
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

} // namespace

ZonePlan PlanZone(int rootKey, int topKey, int layer, double totalSeconds, double loopSeconds,
                  double periodDivisor, std::uint64_t seed) {
    ZonePlan plan;
    plan.rootKey = rootKey;
    plan.topKey = topKey;
    plan.layer = layer;
    plan.seed = seed;
    const double nominal = NoteHz(rootKey);
    const double base = nominal / periodDivisor;
    const double periods = std::max(1.0, std::round(loopSeconds * base));
    // Rounding down can raise the pitch but not lower it, which keeps the fine value at zero or
    // above. Root key 69, divisor 1 and a 0.01 s loop give 4 periods, 400.9 samples cut to 400,
    // and a base of 441 Hz instead of 440.
    plan.loopLength = static_cast<std::size_t>(std::floor(periods * kSampleRate / base));
    const double actualBase = periods * kSampleRate / static_cast<double>(plan.loopLength);
    // 3072 is 12 semitones of 256 steps: 441 against 440 Hz comes to 10. A value above 255 would
    // not fit the byte.
    const double fineSteps = std::round(3072.0 * std::log2(actualBase / base));
    if (fineSteps < 0.0 || fineSteps > 255.0) {
        throw std::runtime_error("loop too short for its pitch");
    }
    plan.fine = static_cast<std::uint8_t>(fineSteps);
    plan.frequencyHz = actualBase * periodDivisor;
    const std::size_t total = static_cast<std::size_t>(totalSeconds * kSampleRate);
    const std::size_t period = static_cast<std::size_t>(kSampleRate / plan.frequencyHz) + 1;
    plan.crossfade =
        std::min(plan.loopLength / 3, static_cast<std::size_t>(kMaxCrossfadeSeconds * kSampleRate));
    plan.loopStartTarget = total > plan.loopLength ? total - plan.loopLength : 0;
    // Room for the crossfade, the zero crossing search and a margin, so the unsigned subtraction
    // for freeze cannot wrap when totalSeconds is short.
    const std::size_t minimumStart = plan.crossfade + 2 * period + 64;
    plan.loopStartTarget = std::max(plan.loopStartTarget, minimumStart);
    // Covers the latest start the search may pick, one period late, plus the sample that keeps n +
    // L below the buffer size there.
    plan.renderLength = plan.loopStartTarget + period + plan.loopLength + 1;
    // The earliest sample the blend can read: the start may move back by a period, and the
    // crossfade reaches back from there.
    const std::size_t freeze = plan.loopStartTarget - plan.crossfade - period;
    plan.freezeSeconds = static_cast<double>(freeze) / kSampleRate;
    return plan;
}

FinishedRecording FinishRecording(const ZonePlan& plan, const std::vector<double>& x) {
    const std::size_t L = plan.loopLength;
    const std::size_t period = static_cast<std::size_t>(kSampleRate / plan.frequencyHz) + 1;
    // Nearest upward zero crossing to the planned loop start.
    std::size_t loopStart = plan.loopStartTarget;
    // Larger than any distance in the search range, so the first crossing found is taken; with
    // none, the planned start stays.
    std::size_t best = period + 1;
    for (std::size_t n = plan.loopStartTarget - period; n <= plan.loopStartTarget + period; ++n) {
        if (n + L >= x.size()) {
            break;
        }
        if (x[n - 1] < 0.0 && x[n] >= 0.0) {
            const std::size_t distance =
                n > plan.loopStartTarget ? n - plan.loopStartTarget : plan.loopStartTarget - n;
            if (distance < best) {
                best = distance;
                loopStart = n;
            }
        }
    }
    const std::size_t end = loopStart + L;
    std::vector<double> y(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(end));

    // Blend the end of the loop into the samples before its start; gains keep the level steady for
    // both correlated (periodic) and uncorrelated material.
    const std::size_t X = std::min(plan.crossfade, loopStart);
    if (X > 0) {
        double sab = 0.0, saa = 0.0, sbb = 0.0;
        for (std::size_t i = 0; i < X; ++i) {
            const double a = x[end - X + i], b = x[loopStart - X + i];
            sab += a * b;
            saa += a * a;
            sbb += b * b;
        }
        // Clamping at 0 keeps norm away from zero: at the midpoint it is 1 for matching material
        // and about 0.707 for unrelated material. Silence counts as matching.
        const double rho = (saa > 0.0 && sbb > 0.0) ? std::clamp(sab / std::sqrt(saa * sbb), 0.0, 1.0) : 1.0;
        for (std::size_t i = 0; i < X; ++i) {
            // w is exactly 1 on the last sample, so the loop ends on x[loopStart - 1] and wraps to
            // x[loopStart] as in the rendered wave.
            const double w = (static_cast<double>(i) + 1.0) / static_cast<double>(X);
            const double norm = std::sqrt((1.0 - w) * (1.0 - w) + w * w + 2.0 * rho * w * (1.0 - w));
            y[end - X + i] = ((1.0 - w) * x[end - X + i] + w * x[loopStart - X + i]) / norm;
        }
    }
    const std::size_t fade = std::min(y.size(), static_cast<std::size_t>(kFadeInSeconds * kSampleRate));
    for (std::size_t n = 0; n < fade; ++n) {
        y[n] *= 0.5 - 0.5 * std::cos(kPi * static_cast<double>(n) / static_cast<double>(fade));
    }
    FinishedRecording out;
    out.samples.assign(y.begin(), y.end());
    out.loopStart = loopStart;
    return out;
}

double AttackRms(const FinishedRecording& recording, double seconds) {
    const std::size_t count =
        std::min(recording.samples.size(), static_cast<std::size_t>(seconds * kSampleRate));
    double sum = 0.0;
    for (std::size_t n = 0; n < count; ++n) {
        sum += static_cast<double>(recording.samples[n]) * recording.samples[n];
    }
    return count > 0 ? std::sqrt(sum / static_cast<double>(count)) : 0.0;
}

} // namespace orvane::tools::pkggen
