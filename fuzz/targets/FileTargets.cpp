// Targets over readers of files: sound-data packages, the sample centre's audio files and the content
// manifest.
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/content/ContentManifest.h"
#include "core/pcm/MasterParameterReader.h"
#include "core/pcm/MemoryPCMEngine.h"
#include "core/pcm/MultiSampleList.h"
#include "core/pcm/ParameterReader.h"
#include "core/pcm/SampleReaderQueue.h"
#include "core/selvan/SelvanCoreAudioReader.h"
#include "fuzz/FuzzTargets.h"
#include "fuzz/targets/ByteStream.h"
#include "tests/tonegen/qtg/QTGTestSource.h"
#include "tonegen/qtg/QTGTG.h"

namespace orvane::fuzz {

// Replaces whatever the path held, so no bytes of a longer earlier file stay behind a shorter one.
// Binary mode keeps line-end bytes from being translated on platforms that do so. An empty span
// leaves an empty file.
void WriteBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

namespace {

namespace PCM = vesk::bramel::PCM;
namespace QTG = vesk::bramel::plugin::QTG;

// Plays every zone of a multisound (zones and samples as the memory loader made them) across the keys.
void PlayMultiSound(const std::vector<vesk::bramel::SampleParameter>& zones,
                    const std::vector<std::int16_t>& data) {
    auto source = std::make_unique<qtgtest::TestSampleSource>();
    // One multisound in bank 0, stored under the key {0, 0}. The library has to be filled before
    // the tone generator is built, since the source is moved into it.
    source->multisoundCounts[0] = 1;
    source->library[{0, 0}] = qtgtest::TestMultiSound{zones, data};
    QTG::QTGTG tg(std::move(source));
    tg.SetTimbreParameter(0, QTG::TimbreParam::Ms1WaveSelect, 1.0f, 0);
    tg.SetTimbreParameter(0, QTG::TimbreParam::AmpEgSustain, 1.0f, 0);
    float left[512], right[512];
    // Plays keys 0, 9, 18 and so on up to 126, fifteen in all. No note-off is sent between them,
    // so a block may still carry earlier notes.
    for (int key = 0; key < 128; key += 9) {
        tg.NoteOn(key, 100);
        // Cleared for each key, so the finite check judges this call alone, whether Process adds
        // to the buffers or overwrites them.
        std::fill(left, left + 512, 0.0f);
        std::fill(right, right + 512, 0.0f);
        tg.Process(left, right, 512);
        RequireFinite(left, 512);
        RequireFinite(right, 512);
    }
}

} // namespace

// Input: two 16-bit lengths, then the multisample parameter file, the zone file and the data file.
void FuzzSamplePackage(const std::uint8_t* bytes, std::size_t size) {
    ByteStream in(bytes, size);
    // The remainder bounds each length whatever the input says: a first word of 5000 gives 904
    // bytes. The data file takes what is left after both.
    const std::size_t multiLength = in.Word() % 4096, zoneLength = in.Word() % 8192;
    const std::filesystem::path folder = ScratchFolder();
    const std::string multiPath = (folder / "p_mspara.bin.mod").string();
    const std::string zonePath = (folder / "p_smplpara.bin.mod").string();
    const std::string dataPath = (folder / "p_smpldata.bin.mod").string();
    WriteBytes(multiPath, in.Take(multiLength));
    WriteBytes(zonePath, in.Take(zoneLength));
    WriteBytes(dataPath, in.Rest());

    std::vector<vesk::bramel::MultiSoundInfo> multiSounds;
    PCM::MasterParameterReader::ReadFrom(multiPath, multiSounds);
    // At most four multisounds are tried, which bounds the work when a parameter file yields many.
    for (std::size_t m = 0; m < multiSounds.size() && m < 4; ++m) {
        std::vector<vesk::bramel::SampleParameter> zones;
        PCM::ParameterReader::ReadFrom(zonePath, multiSounds[m], zones);
        // Leaves before Create, so there is no sample to release on this path.
        if (zones.empty())
            continue;
        PCM::MultiSample* sample = PCM::MemoryMultiSampleLoader::Create(0, static_cast<int>(m), zones);
        PCM::MemoryMultiSampleLoader::StartLoading(sample, zones, dataPath, false);
        PCM::MemoryPCMEngine engine(1);
        engine.Register(0, sample->memory.get());
        // Steps by 7 and stops below 100000, so even a huge sample count costs at most 14286
        // reads.
        for (std::uint32_t i = 0; i < sample->memory->sampleCount && i < 100000; i += 7) {
            const PCM::PCMReadResult run = engine.Read(0, i);
            if (run.samples != nullptr && run.count > 0) {
                // The volatile copy forces a real read of the last sample in the run, so a count
                // that reaches beyond its memory touches that memory here. The count test above
                // keeps the index from going below zero.
                volatile std::int16_t last = run.samples[run.count - 1];
                (void)last;
            }
        }
        if (sample->memory->allocated.load()) {
            PlayMultiSound(sample->zones, sample->memory->sampleData);
        }
        PCM::MultiSampleList::Shared().Release(sample);
    }
}

void FuzzAudioFile(const std::uint8_t* bytes, std::size_t size) {
    const std::filesystem::path path = ScratchFolder() / "audio.wav";
    WriteBytes(path, {bytes, size});
    vesk::selvan::SelvanCoreAudioReader reader(path.string());
    reader.setup();
    // Caps the frames at 65536, so a header claiming an enormous length cannot set the size of the
    // buffer.
    const std::uint64_t frames = std::min<std::uint64_t>(reader.length(), 1 << 16);
    // Two values per frame and two spare: 65536 frames give 131074 values, and zero frames still
    // give a buffer that is not empty.
    std::vector<std::int16_t> buffer(static_cast<std::size_t>(frames) * 2 + 2);
    if (frames > 0)
        reader.load(buffer.data(), 0, frames);
}

// Parses straight from the input through a view, with no scratch file and no copy made here. Each
// title found is then looked up again; the answer is dropped because only running the lookup
// matters.
void FuzzContentManifest(const std::uint8_t* bytes, std::size_t size) {
    const auto manifest =
        orvane::content::ContentManifest::Parse(std::string_view(reinterpret_cast<const char*>(bytes), size));
    for (const auto& package : manifest.Packages()) {
        (void)manifest.FindByTitle(package.title);
    }
}

} // namespace orvane::fuzz
