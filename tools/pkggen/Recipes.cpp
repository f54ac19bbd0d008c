/*
 * Synthesises the raw recording of one zone, in double precision and before any levelling. Render
 * clears the buffer and picks a recipe. The struck, plucked and organ sounds build a list of
 * partials, hand it to RenderPartials and then add noise bursts; the ensemble and swept-saw sounds
 * read detuned voices from wavetables sample by sample. A recipe seeds its own generator from the
 * plan, so equal plans give equal output on any thread, and adding or reordering random draws
 * changes the sound.
 */
#include "tools/pkggen/Recipes.h"

#include <algorithm>
#include <cmath>

#include "tools/pkggen/Synth.h"

namespace orvane::tools::pkggen {

namespace {

double Cents(double cents) {
    return std::pow(2.0, cents / 1200.0);
}

// Second-order low-pass magnitude, used to shape spectra by brightness.
double LowPassGain(double f, double cutoff) {
    const double r = f / cutoff;
    return 1.0 / std::sqrt(1.0 + r * r * r * r);
}

// Fills a one-stage envelope: the whole weight sits in the first decay slot, and sustain 0 leaves
// no steady part.
Envelope Decay(double gain, double tau, double freeze, double attack = 0.0) {
    Envelope e;
    e.gain = gain;
    e.attackSeconds = attack;
    e.sustain = 0.0;
    e.weight[0] = 1.0;
    e.tau[0] = tau;
    e.freezeSeconds = freeze;
    return e;
}

// Struck strings: inharmonic partials f_n = n f0 sqrt(1 + B n^2), two or three detuned strings, a
// two-stage decay that is faster for higher partials, and a filtered hammer noise.
void AcousticPiano(const ZonePlan& plan, std::vector<double>& out) {
    Rng rng(plan.seed);
    const int layer = std::clamp(plan.layer, 0, 2);
    const double key = plan.rootKey;
    const double f0 = plan.frequencyHz;
    // Inharmonicity grows tenfold from 1e-4 at key 21 to 1e-3 at key 108, while the decay time
    // starts at 10 s and halves every 22 keys, giving 2.5 s at key 65.
    const double inharmonicity = 1e-4 * std::pow(10.0, std::clamp((key - 21.0) / 87.0, 0.0, 1.0));
    const double tau1 = 10.0 * std::pow(2.0, -(key - 21.0) / 22.0);
    const int strings = key < 32 ? 1 : (key < 48 ? 2 : 3);
    const double detune = 0.6 + 1.2 * rng.Uniform(); // cents
    const double stringCents[3] = {0.0, detune, -0.8 * detune};
    static const double kBrightness[3] = {4.0, 8.0, 15.0};
    static const double kBrightnessFloor[3] = {500.0, 1000.0, 2200.0};
    const double cutoff = std::min(14000.0, f0 * kBrightness[layer] + kBrightnessFloor[layer]);
    static const double kPrompt[3] = {0.5, 0.6, 0.7};

    std::vector<Partial> partials;
    for (int n = 1; n <= 64; ++n) {
        const double dn = n;
        const double fn = dn * f0 * std::sqrt(1.0 + inharmonicity * dn * dn);
        // Partial frequencies rise with n, so the first one past the band limit ends the loop. The
        // weak ones further down are merely skipped, because the strike factor goes up and down
        // and a later partial can be louder.
        if (fn >= kBandLimitHz) {
            break;
        }
        double a = 1.0 / dn;
        // The sine is 0.42 for n = 1 but 0.13 for n = 7, close to the strike point's null. The
        // added 0.04 keeps such partials faintly present.
        a *= std::fabs(std::sin(kPi * dn / 7.3)) + 0.04; // hammer striking at about 1/7 of the string
        a *= LowPassGain(fn, cutoff);
        a /= std::sqrt(1.0 + (90.0 / fn) * (90.0 / fn)); // the soundboard radiates little deep bass
        if (a < 1e-4) {
            continue;
        }
        Envelope env;
        env.sustain = 0.0;
        // The two weights sum to 1, and the first stage dies five times faster. For n = 1 at key
        // 21 the time constants are 2 s and 10 s; for n = 2 they are 1 s and 5 s.
        env.weight[0] = kPrompt[layer];
        env.tau[0] = tau1 / dn / 5.0;
        env.weight[1] = 1.0 - kPrompt[layer];
        env.tau[1] = tau1 / dn;
        env.freezeSeconds = plan.freezeSeconds;
        // Above the 16th partial one string stands for the group, which keeps the list at 96
        // entries or fewer. Dividing the gain by voices keeps a partial's share the same whatever
        // the string count.
        const int voices = n <= 16 ? strings : 1;
        for (int s = 0; s < voices; ++s) {
            Partial p;
            p.frequencyHz = fn * Cents(stringCents[s] * (1.0 + 0.02 * dn));
            p.phase = 0.3 * rng.Bipolar();
            p.envelope = env;
            p.envelope.gain = a / voices;
            partials.push_back(p);
        }
    }
    RenderPartials(partials, out);

    static const double kHammerHz[3] = {1200.0, 2500.0, 4200.0};
    static const double kHammerLevel[3] = {0.03, 0.06, 0.12};
    static const double kHammerDecay[3] = {0.004, 0.003, 0.002};
    const double hammerHz = std::min(9000.0, kHammerHz[layer] * std::pow(2.0, (key - 60.0) / 48.0));
    AddNoiseBurst(out, rng, Biquad::BandPass(hammerHz, 0.8), kHammerLevel[layer], 0.0004,
                  kHammerDecay[layer]);
    AddNoiseBurst(out, rng, Biquad::LowPass(160.0, 0.7), 0.3 * kHammerLevel[layer], 0.001, 0.02);
}

// Tine electric piano: a sine with the pickup's second and third harmonics (falling twice and three
// times as fast) and a bell at 14 times the fundamental, as the sidebands of a decaying FM index.
void TinePiano(const ZonePlan& plan, std::vector<double>& out) {
    Rng rng(plan.seed);
    const int layer = std::clamp(plan.layer, 0, 1);
    const double key = plan.rootKey;
    const double f0 = plan.frequencyHz;
    const double tau = 6.0 * std::pow(2.0, -(key - 28.0) / 24.0);
    const double freeze = plan.freezeSeconds;
    std::vector<Partial> partials;
    auto add = [&](double f, double phase, const Envelope& env) {
        Partial p;
        p.frequencyHz = f;
        p.phase = phase;
        p.envelope = env;
        partials.push_back(p);
    };
    add(f0, 0.0, Decay(1.0, tau, freeze, 0.0008));
    add(2.0 * f0, -0.5 * kPi, Decay(layer == 0 ? 0.10 : 0.26, tau / 2.0, freeze, 0.0008));
    add(3.0 * f0, 0.0, Decay(layer == 0 ? 0.02 : 0.07, tau / 3.0, freeze, 0.0008));
    // Bell: sidebands 13/15 (first order) and 27/29 (second order) of a ratio-14 modulator.
    const double bell = (layer == 0 ? 0.22 : 0.5) * std::clamp(1.3 - (key - 40.0) / 80.0, 0.4, 1.3);
    // The key factor in bell weakens it towards the treble: 1.3 up to key 40, 1.0 at key 64, 0.55
    // at key 100, and a floor of 0.4 from key 112.
    const double bellTau = layer == 0 ? 0.07 : 0.1;
    add(13.0 * f0, 0.0, Decay(bell * 0.55, bellTau, freeze, 0.0005));
    add(15.0 * f0, 0.0, Decay(bell * 0.55, bellTau, freeze, 0.0005));
    add(14.0 * f0, 0.5 * kPi, Decay(bell * 0.25, bellTau * 0.7, freeze, 0.0005));
    add(27.0 * f0, 0.0, Decay(bell * 0.22, bellTau * 0.5, freeze, 0.0005));
    add(29.0 * f0, 0.0, Decay(bell * 0.22, bellTau * 0.5, freeze, 0.0005));
    RenderPartials(partials, out);
    AddNoiseBurst(out, rng, Biquad::LowPass(900.0, 0.7), layer == 0 ? 0.02 : 0.05, 0.0005, 0.008);
}

// Reed electric piano: a hollow, odd-rich spectrum; the hard layer adds a decaying bark of upper
// harmonics.
void ReedPiano(const ZonePlan& plan, std::vector<double>& out) {
    Rng rng(plan.seed);
    const int layer = std::clamp(plan.layer, 0, 1);
    const double key = plan.rootKey;
    const double f0 = plan.frequencyHz;
    const double tau = 4.0 * std::pow(2.0, -(key - 28.0) / 26.0);
    std::vector<Partial> partials;
    for (int k = 1; k <= 24; ++k) {
        const double dk = k;
        if (dk * f0 >= kBandLimitHz) {
            break;
        }
        // The fundamental keeps level 1 in both layers. In the hard layer the third harmonic has
        // 0.35, the fifth 0.19, the second 0.09 and the fourth 0.045; the soft layer scales these
        // by 0.6.
        double base = 1.0;
        if (k > 1) {
            base = (k % 2 == 1) ? 0.35 * std::pow(0.55, (dk - 3.0) / 2.0)
                                : 0.09 * std::pow(0.5, (dk - 2.0) / 2.0);
            base *= layer == 0 ? 0.6 : 1.0;
        }
        Envelope env;
        env.sustain = 0.0;
        env.attackSeconds = 0.0015;
        env.weight[0] = base;
        env.tau[0] = tau / (1.0 + 0.25 * (dk - 1.0));
        // The bark is a second, short decay on top of the base, strongest at the second harmonic
        // and absent from the fundamental. The two weights carry the level themselves and need not
        // sum to 1, unlike in AcousticPiano.
        if (k >= 2) {
            env.weight[1] = (layer == 0 ? 0.12 : 0.55) * std::pow(0.78, dk - 2.0);
            env.tau[1] = layer == 0 ? 0.08 : 0.14;
        }
        env.freezeSeconds = plan.freezeSeconds;
        Partial p;
        p.frequencyHz = dk * f0;
        p.phase = 0.2 * rng.Bipolar();
        p.envelope = env;
        partials.push_back(p);
    }
    RenderPartials(partials, out);
    AddNoiseBurst(out, rng, Biquad::BandPass(1800.0, 0.9), layer == 0 ? 0.01 : 0.03, 0.0005, 0.004);
}

// Clavinet: a bright plucked string heard through a pickup near its end (comb notches), with a
// faster-decaying muted variant.
void Clavinet(const ZonePlan& plan, std::vector<double>& out) {
    Rng rng(plan.seed);
    const bool muted = plan.layer == 1;
    const double key = plan.rootKey;
    const double f0 = plan.frequencyHz;
    const double tau1 = muted ? 0.22 : 2.4 * std::pow(2.0, -(key - 36.0) / 30.0);
    const double pluck = 0.06, pickup = 0.13;
    std::vector<Partial> partials;
    for (int k = 1; k <= 48; ++k) {
        const double dk = k;
        const double fk = dk * f0 * std::sqrt(1.0 + 3e-5 * dk * dk);
        if (fk >= kBandLimitHz) {
            break;
        }
        // Dividing by sin(kPi * pluck) sets the pluck factor of the first partial to 1. The pickup
        // position nearly cancels partial 8, whose sine is 0.125, and the added 0.03 keeps
        // partials at deeper notches from vanishing.
        double a = std::fabs(std::sin(kPi * dk * pluck)) / (dk * std::sin(kPi * pluck));
        a *= std::fabs(std::sin(kPi * dk * pickup)) + 0.03;
        a *= LowPassGain(fk, muted ? 2500.0 : 9000.0);
        const double tauK = muted ? tau1 / (1.0 + 0.3 * dk) : tau1 / std::sqrt(1.0 + 0.08 * dk * dk);
        Partial p;
        p.frequencyHz = fk;
        p.phase = 0.0;
        p.envelope = Decay(a, tauK, plan.freezeSeconds, 0.0004);
        partials.push_back(p);
    }
    RenderPartials(partials, out);
    AddNoiseBurst(out, rng, Biquad::BandPass(3200.0, 1.0), muted ? 0.02 : 0.05, 0.0002, 0.0015);
}

// One digit per drawbar in the order of kDrawbarRatios, from 0 for silent to 8 for full. Organ
// reads nine digits from the chosen string, so an entry must have that length.
const char* const kRegistrations[] = {"888000000", "888888888", "008400000", "808000888"};
const double kDrawbarRatios[9] = {0.5, 1.5, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 8.0};

// Tonewheel organ: steady sines at the drawbar ratios (upper ones folded back an octave near the top
// of the compass), and a key click at note start.
void Organ(const ZonePlan& plan, std::vector<double>& out) {
    Rng rng(plan.seed);
    const char* registration = OrganRegistration(plan.layer);
    std::vector<Partial> partials;
    for (int bar = 0; bar < 9; ++bar) {
        const int level = registration[bar] - '0';
        if (level <= 0) {
            continue;
        }
        double f = kDrawbarRatios[bar] * plan.frequencyHz;
        // At key 96 the fundamental is about 2093 Hz, so the ratio-8 bar goes from 16744 to 8372
        // to 4186 Hz. Up to that key the folded ratios stay multiples of one half, which matches
        // the period divisor of 2 in the organ's descriptions.
        while (f > 6000.0 && bar >= 3) {
            f *= 0.5; // foldback: the top tonewheels repeat the octave below
        }
        Envelope env;
        env.gain = std::pow(10.0, -3.0 * (8 - level) / 20.0);
        env.attackSeconds = 0.002;
        env.sustain = 1.0;
        Partial p;
        p.frequencyHz = f;
        p.phase = 2.0 * kPi * rng.Uniform();
        p.envelope = env;
        partials.push_back(p);
    }
    RenderPartials(partials, out);
    AddNoiseBurst(out, rng, Biquad::BandPass(2600.0, 0.8), 0.12, 0.0002, 0.0025);
}

// Detuned band-limited oscillators read from one wavetable, with a shared vibrato (a whole number of
// cycles per loop) and an amplitude rise.
struct Ensemble {
    // Must not be empty: RenderEnsemble takes its maximum and divides by its size.
    std::vector<double> cents;
    double subOctaveSquare = 0.0; // level of a square one octave down
    double cutoffHz = 3000.0;
    double vibratoCents = 0.0;
    double vibratoHz = 5.0;
    double attackSeconds = 0.1;
};

void RenderEnsemble(const ZonePlan& plan, const Ensemble& e, std::vector<double>& out) {
    Rng rng(plan.seed);
    const double f0 = plan.frequencyHz;
    const double maxRatio = Cents(*std::max_element(e.cents.begin(), e.cents.end()) + e.vibratoCents + 2.0);
    const WaveTable saw(ShapedHarmonics(f0, false, e.cutoffHz, maxRatio));
    const WaveTable square(ShapedHarmonics(0.5 * f0, true, e.cutoffHz, maxRatio));
    const double loopSeconds = static_cast<double>(plan.loopLength) / kSampleRate;
    // The rate is moved to a whole number of cycles per loop, at least one. Strings ask for 5.2
    // Hz; a 0.8 s loop would hold 4.16 cycles, so it gets 4, which is 5 Hz.
    const double vibratoHz = std::max(1.0, std::round(e.vibratoHz * loopSeconds)) / loopSeconds;
    std::vector<double> phase(e.cents.size());
    std::vector<double> increment(e.cents.size());
    // Every voice completes a whole number of cycles in the loop, so the loop repeats each of them
    // seamlessly; a voice's detuning is the whole number of cycles nearest to it, counted from the
    // fundamental's, so a detuning symmetric about the pitch stays centred on it.
    const double loopCycles = f0 * loopSeconds;
    for (std::size_t v = 0; v < e.cents.size(); ++v) {
        phase[v] = rng.Uniform();
        // This relies on loopCycles already being whole. With 200 cycles, +9 cents asks for 1.04
        // extra cycles and gets 1, while +3 cents asks for 0.35 and gets 0, so that voice differs
        // from the fundamental's pitch only in phase.
        const double offset = std::round(loopCycles * (Cents(e.cents[v]) - 1.0));
        increment[v] = (loopCycles + offset) / loopSeconds / kSampleRate;
    }
    double subPhase = rng.Uniform();
    const double norm = 1.0 / std::sqrt(static_cast<double>(e.cents.size()));
    for (std::size_t n = 0; n < out.size(); ++n) {
        const double t = static_cast<double>(n) / kSampleRate;
        // The vibrato reaches full depth after 0.5 s. This ramp and the amplitude rise must be
        // over before the loop starts, or a repeat would jump; the shortest Strings and Pad zones
        // are described with 1.4 - 0.8 = 0.6 s ahead of the loop.
        const double depth = e.vibratoCents * std::min(1.0, t / 0.5);
        const double ratio = Cents(depth * std::sin(2.0 * kPi * vibratoHz * t));
        double sum = 0.0;
        for (std::size_t v = 0; v < phase.size(); ++v) {
            sum += saw.At(phase[v]);
            phase[v] += increment[v] * ratio;
            phase[v] -= std::floor(phase[v]);
        }
        sum *= norm;
        if (e.subOctaveSquare > 0.0) {
            sum += e.subOctaveSquare * square.At(subPhase);
            // The square runs at half the pitch, so it closes only in a loop with an even number
            // of fundamental cycles; Pad is described with period divisor 2 for this.
            subPhase += 0.5 * f0 * ratio / kSampleRate;
            subPhase -= std::floor(subPhase);
        }
        const double rise = t < e.attackSeconds ? 0.5 - 0.5 * std::cos(kPi * t / e.attackSeconds) : 1.0;
        out[n] += rise * sum;
    }
}

void Strings(const ZonePlan& plan, std::vector<double>& out) {
    Ensemble e;
    e.cents = {-9.0, -3.0, 3.0, 9.0}; // symmetric about the pitch
    e.cutoffHz = std::clamp(2800.0 * std::pow(2.0, (plan.rootKey - 60.0) / 36.0), 1500.0, 8000.0);
    e.vibratoCents = 7.0;
    e.vibratoHz = 5.2;
    e.attackSeconds = 0.18;
    RenderEnsemble(plan, e, out);
}

void Pad(const ZonePlan& plan, std::vector<double>& out) {
    Ensemble e;
    e.cents = {-12.0, 0.0, 12.0};
    e.subOctaveSquare = 0.35;
    e.cutoffHz = std::clamp(1400.0 * std::pow(2.0, (plan.rootKey - 60.0) / 48.0), 700.0, 4000.0);
    e.vibratoCents = 3.0;
    e.vibratoHz = 4.0;
    e.attackSeconds = 0.45;
    RenderEnsemble(plan, e, out);
}

// Finger bass: a plucked string with a strong fundamental and a fast-decaying top.
void FingerBass(const ZonePlan& plan, std::vector<double>& out) {
    Rng rng(plan.seed);
    const double f0 = plan.frequencyHz;
    const double tau1 = 3.0 * std::pow(2.0, -(plan.rootKey - 28.0) / 24.0);
    std::vector<Partial> partials;
    for (int k = 1; k <= 40; ++k) {
        const double dk = k;
        const double fk = dk * f0;
        if (fk >= 5000.0) {
            break;
        }
        double a = (std::fabs(std::sin(kPi * dk * 0.18)) + 0.02) / std::pow(dk, 1.1);
        a *= std::fabs(std::sin(kPi * dk * 0.22)) + 0.1;
        Partial p;
        p.frequencyHz = fk;
        // Higher harmonics die sooner: the third decays twice as fast as the fundamental, whose
        // time constant is 3 s at key 28 and halves every 24 keys.
        p.envelope = Decay(a, tau1 / (1.0 + 0.5 * (dk - 1.0)), plan.freezeSeconds, 0.002);
        partials.push_back(p);
    }
    RenderPartials(partials, out);
    AddNoiseBurst(out, rng, Biquad::LowPass(400.0, 0.7), 0.05, 0.0008, 0.01);
}

// A saw read from a set of wavetables of rising brightness; brightness and pitch follow envelopes.
template <typename BrightnessFn, typename PitchFn, typename AmpFn>
void RenderSweptSaw(const ZonePlan& plan, const std::vector<double>& cents, BrightnessFn brightness,
                    PitchFn pitch, AmpFn amplitude, std::vector<double>& out) {
    Rng rng(plan.seed);
    const double f0 = plan.frequencyHz;
    constexpr int kTables = 8;
    std::vector<WaveTable> tables;
    // Cutoffs lie an octave apart, from 1.5 to 192 times the fundamental, capped at 16000 Hz. The
    // 12 cents of headroom cover the present callers, whose voices go at most 4 cents sharp.
    for (int b = 0; b < kTables; ++b) {
        const double cutoff = std::min(16000.0, 1.5 * f0 * std::pow(2.0, b));
        tables.emplace_back(ShapedHarmonics(f0, false, cutoff, Cents(12.0)));
    }
    std::vector<double> phase(cents.size());
    for (double& p : phase) {
        p = rng.Uniform();
    }
    const double norm = 1.0 / std::sqrt(static_cast<double>(cents.size()));
    for (std::size_t n = 0; n < out.size(); ++n) {
        // Time stops at freezeSeconds for the three envelopes while the phases run on, so
        // brightness, pitch and level are constant from there, as a loop needs.
        const double t = std::min(static_cast<double>(n) / kSampleRate, plan.freezeSeconds);
        // The limit of 6.9999 keeps lower + 1 within the last table, 7. A brightness of 3.25 mixes
        // 75% of table 3 with 25% of table 4.
        const double b = std::clamp(brightness(t), 0.0, kTables - 1.0001);
        const int lower = static_cast<int>(b);
        const double mix = b - lower;
        const double ratio = pitch(t);
        double sum = 0.0;
        for (std::size_t v = 0; v < phase.size(); ++v) {
            sum += (1.0 - mix) * tables[lower].At(phase[v]) + mix * tables[lower + 1].At(phase[v]);
            phase[v] += f0 * Cents(cents[v]) * ratio / kSampleRate;
            phase[v] -= std::floor(phase[v]);
        }
        out[n] += amplitude(t) * norm * sum;
    }
}

// Brightness falls from table 6.5 towards 1.5, reaching about 3.3 after 0.12 s, and the level
// settles towards 0.75.
void SynthBass(const ZonePlan& plan, std::vector<double>& out) {
    RenderSweptSaw(
        plan, {0.0}, [](double t) { return 1.5 + 5.0 * std::exp(-t / 0.12); }, [](double) { return 1.0; },
        [](double t) {
            const double rise = t < 0.003 ? 0.5 - 0.5 * std::cos(kPi * t / 0.003) : 1.0;
            return rise * (0.75 + 0.25 * std::exp(-t / 0.3));
        },
        out);
}

void Brass(const ZonePlan& plan, std::vector<double>& out) {
    RenderSweptSaw(
        plan, {-4.0, 4.0},
        [](double t) {
            return 1.0 + 4.2 * (1.0 - std::exp(-t / 0.05)) + 0.6 * std::exp(-t / 0.25) * (t > 0.05);
        },
        [](double t) { return Cents(-35.0 * std::exp(-t / 0.04)); },
        [](double t) { return t < 0.03 ? 0.5 - 0.5 * std::cos(kPi * t / 0.03) : 1.0; }, out);
}

} // namespace

// An out-of-range index gets the nearest entry, so Organ needs no layer check of its own. The
// string is static and outlives the call.
const char* OrganRegistration(int index) {
    const int count = static_cast<int>(sizeof(kRegistrations) / sizeof(kRegistrations[0]));
    return kRegistrations[std::clamp(index, 0, count - 1)];
}

void Render(Recipe recipe, const ZonePlan& plan, std::vector<double>& out) {
    // RenderJobs reuses one buffer for many zones, so old contents are replaced by silence before
    // a recipe adds to it. A recipe value outside the switch leaves that silence.
    out.assign(plan.renderLength, 0.0);
    switch (recipe) {
    case Recipe::AcousticPiano:
        AcousticPiano(plan, out);
        break;
    case Recipe::TinePiano:
        TinePiano(plan, out);
        break;
    case Recipe::ReedPiano:
        ReedPiano(plan, out);
        break;
    case Recipe::Clavinet:
        Clavinet(plan, out);
        break;
    case Recipe::Organ:
        Organ(plan, out);
        break;
    case Recipe::Strings:
        Strings(plan, out);
        break;
    case Recipe::Pad:
        Pad(plan, out);
        break;
    case Recipe::FingerBass:
        FingerBass(plan, out);
        break;
    case Recipe::SynthBass:
        SynthBass(plan, out);
        break;
    case Recipe::Brass:
        Brass(plan, out);
        break;
    }
}

} // namespace orvane::tools::pkggen
