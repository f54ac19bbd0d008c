/*
 * Turns a package description into sample data with matching zone and multisound records, and
 * writes them to disk. BuildPackage plans one job per zone, renders the jobs in parallel, derives
 * gains once the recordings are complete, and then quantises and lays them out on the calling
 * thread. The job list keeps description order throughout, so gains and records are matched by
 * index, whichever worker finishes first. WritePackage takes the finished result.
 */
#include "tools/pkggen/PackageBuilder.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "core/pcm/PCMConstants.h"
#include "core/pcm/SampleDataScrambler.h"
#include "tools/pkggen/Recording.h"
#include "tools/pkggen/Synth.h"

namespace orvane::tools::pkggen {

namespace {

using vesk::bramel::MultiSoundInfo;
using vesk::bramel::SampleParameter;
namespace PCM = vesk::bramel::PCM;

constexpr double kTargetRms = 0.126; // -18 dBFS over the attack
constexpr double kPeakLimit = 0.97;  // no multisound peaks above this
constexpr double kLevelWindowSeconds = 0.5;
// Sample count from which the sample storage streams a multisound instead of holding it in memory.
constexpr std::uint64_t kStreamThresholdSamples = 0x400000;

struct ZoneJob {
    std::size_t multiSound = 0;
    ZonePlan plan;
    FinishedRecording recording;
};

// Roots run upwards in steps, and a zone reaches half a step above its root, except the last,
// which reaches key 127. With roots 21 to 105 in steps of 4, root 21 gets top key 23, root 25 gets
// 27 and root 105 gets 127. stepSemitones must be positive for the loop to end.
std::vector<ZoneJob> PlanJobs(const PackageSpec& spec) {
    std::vector<ZoneJob> jobs;
    for (std::size_t m = 0; m < spec.multiSounds.size(); ++m) {
        const MultiSoundSpec& ms = spec.multiSounds[m];
        for (int root = ms.lowestRoot; root <= ms.highestRoot; root += ms.stepSemitones) {
            const bool last = root + ms.stepSemitones > ms.highestRoot;
            const int top = last ? 127 : root + ms.stepSemitones / 2;
            // The floor of 1 avoids a division by zero when there is a single root. For 2.0 s at
            // key 21 and 1.1 s at key 105, root 61 gets 2.0 - 0.9 * 40 / 84 = 1.57 s.
            const double span = std::max(1, ms.highestRoot - ms.lowestRoot);
            const double position = static_cast<double>(root - ms.lowestRoot) / span;
            const double seconds = ms.secondsAtLowest + (ms.secondsAtHighest - ms.secondsAtLowest) * position;
            // The shifts keep package, multisound and root in separate bits, so zones get distinct
            // seeds. Using ms.number instead of m keeps a zone's sound unchanged in a package cut
            // down by SelectMultiSounds.
            const std::uint64_t seed = (static_cast<std::uint64_t>(spec.pcmIndex) << 40) ^
                                       (static_cast<std::uint64_t>(ms.number) << 20) ^
                                       static_cast<std::uint64_t>(root);
            ZoneJob job;
            job.multiSound = m;
            job.plan = PlanZone(root, top, ms.layer, seconds, ms.loopSeconds, ms.periodDivisor, seed);
            jobs.push_back(std::move(job));
        }
    }
    return jobs;
}

void RenderJobs(const PackageSpec& spec, std::vector<ZoneJob>& jobs, unsigned threads) {
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        std::vector<double> buffer;
        // The atomic increment hands an index to exactly one worker, and the vector does not
        // change size, so jobs can be filled without a lock.
        for (std::size_t i = next++; i < jobs.size(); i = next++) {
            ZoneJob& job = jobs[i];
            Render(spec.multiSounds[job.multiSound].recipe, job.plan, buffer);
            job.recording = FinishRecording(job.plan, buffer);
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < std::max(1u, threads); ++t) {
        pool.emplace_back(work);
    }
    work();
    for (std::thread& thread : pool) {
        thread.join();
    }
}

// Every zone of a multisound gets the same attack loudness; then one gain per multisound keeps its
// loudest peak under the limit.
std::vector<double> ZoneGains(const PackageSpec& spec, const std::vector<ZoneJob>& jobs) {
    std::vector<double> gains(jobs.size(), 1.0);
    std::vector<double> peakOfMultiSound(spec.multiSounds.size(), 0.0);
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const double rms = AttackRms(jobs[i].recording, kLevelWindowSeconds);
        // A silent attack keeps gain 1 instead of dividing by zero. An RMS of 0.063 gives gain 2;
        // if the loudest scaled peak of that multisound is then 1.2, the second pass multiplies
        // all its gains by 0.97 / 1.2, making this one 1.62.
        gains[i] = rms > 0.0 ? kTargetRms / rms : 1.0;
        double peak = 0.0;
        for (float s : jobs[i].recording.samples) {
            peak = std::max(peak, std::fabs(static_cast<double>(s)) * gains[i]);
        }
        peakOfMultiSound[jobs[i].multiSound] = std::max(peakOfMultiSound[jobs[i].multiSound], peak);
    }
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const double peak = peakOfMultiSound[jobs[i].multiSound];
        if (peak > kPeakLimit) {
            gains[i] *= kPeakLimit / peak;
        }
    }
    return gains;
}

// TPDF-dithered rounding to 16 bits; the guard slot repeats the loop-start sample exactly.
void AppendQuantised(const FinishedRecording& recording, double gain, std::uint64_t seed,
                     std::vector<std::int16_t>& out) {
    Rng rng(seed);
    const std::size_t first = out.size();
    for (float s : recording.samples) {
        const double dither = rng.Uniform() - rng.Uniform();
        const double value = std::round(static_cast<double>(s) * gain * 32767.0 + dither);
        out.push_back(static_cast<std::int16_t>(std::clamp(value, -32768.0, 32767.0)));
    }
    // The stored value is copied, not quantised again, because a fresh dither draw could round
    // differently. loopStart counts from this recording's first sample, hence the offset.
    out.push_back(out[first + recording.loopStart]);
}

void WriteFileAtomically(const std::filesystem::path& path, const void* data, std::size_t size) {
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!file) {
            throw std::runtime_error("cannot write " + temporary.string());
        }
    }
    std::filesystem::rename(temporary, path);
}

} // namespace

BuiltPackage BuildPackage(const PackageSpec& spec, unsigned threads) {
    std::vector<ZoneJob> jobs = PlanJobs(spec);
    RenderJobs(spec, jobs, threads);
    const std::vector<double> gains = ZoneGains(spec, jobs);

    BuiltPackage package;
    std::size_t job = 0;
    for (std::size_t m = 0; m < spec.multiSounds.size(); ++m) {
        const MultiSoundSpec& ms = spec.multiSounds[m];
        MultiSoundInfo info;
        std::memcpy(info.name, ms.name.data(), std::min(ms.name.size(), sizeof(info.name)));
        const std::size_t firstZone = package.zones.size();
        std::uint64_t positions = 0;
        for (; job < jobs.size() && jobs[job].multiSound == m; ++job) {
            const ZoneJob& z = jobs[job];
            const std::uint64_t startByte = package.samples.size() * PCM::kBytesPerSample;
            // The XOR gives the dither a different random sequence from the one the recipes draw
            // with the same zone seed.
            AppendQuantised(z.recording, gains[job], z.plan.seed ^ 0xD17E5EEDull, package.samples);
            SampleParameter zone;
            zone.topKey = static_cast<std::uint8_t>(z.plan.topKey);
            zone.rootKey = static_cast<std::uint8_t>(z.plan.rootKey);
            zone.fine = z.plan.fine;
            zone.level = 0xFFFF;
            // Offsets are in bytes from the start of the sample data, and end points at the guard
            // slot. A 1000-sample recording that begins at sample 5000 and loops from 400 gets
            // sample positions 5000, 5400 and 6000, and the next zone begins at 6001. Should a
            // cast wrap, the size check at the end throws before the package is returned.
            zone.start = static_cast<std::uint32_t>(startByte);
            zone.loopStart =
                static_cast<std::uint32_t>(startByte + z.recording.loopStart * PCM::kBytesPerSample);
            zone.end =
                static_cast<std::uint32_t>(startByte + z.recording.samples.size() * PCM::kBytesPerSample);
            package.zones.push_back(zone);
            positions += z.recording.samples.size() + 1;
        }
        const std::size_t zoneCount = package.zones.size() - firstZone;
        if (zoneCount == 0 || zoneCount > PCM::kMaxZonesPerMultiSound || firstZone > 0xFFFF) {
            throw std::runtime_error("multisound " + ms.name + " has an unusable zone layout");
        }
        if (ms.mustStream && positions < kStreamThresholdSamples) {
            throw std::runtime_error("multisound " + ms.name + " is too short to stream");
        }
        info.zoneWord = MultiSoundInfo::MakeZoneWord(static_cast<std::uint32_t>(zoneCount),
                                                     static_cast<std::uint32_t>(firstZone));
        package.multiSounds.push_back(info);
    }
    if (package.multiSounds.size() * PCM::kMultiSoundInfoSize >= PCM::kMultiSoundFileLimitBytes ||
        package.samples.size() * PCM::kBytesPerSample > 0xFFFFFFFFull) {
        throw std::runtime_error("package too large for its format");
    }
    return package;
}

void WritePackage(const BuiltPackage& package, const std::string& folder, const std::string& stem) {
    const std::filesystem::path dir(folder);
    std::filesystem::create_directories(dir);
    // Records are written exactly as they lie in memory, so a change to either struct's layout
    // changes the file format.
    WriteFileAtomically(dir / (stem + PCM::kMultiSoundFileSuffix), package.multiSounds.data(),
                        package.multiSounds.size() * sizeof(MultiSoundInfo));
    WriteFileAtomically(dir / (stem + PCM::kZoneFileSuffix), package.zones.data(),
                        package.zones.size() * sizeof(SampleParameter));
    // A copy is scrambled so that the caller's package stays plain, at the cost of holding the
    // sample data twice.
    std::vector<std::int16_t> scrambled = package.samples;
    PCM::SampleDataScrambler::Scramble(scrambled.data(), scrambled.size() * sizeof(std::int16_t), 0);
    WriteFileAtomically(dir / (stem + PCM::kSampleDataFileSuffix), scrambled.data(),
                        scrambled.size() * sizeof(std::int16_t));
}

} // namespace orvane::tools::pkggen
