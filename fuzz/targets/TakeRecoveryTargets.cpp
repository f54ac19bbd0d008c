// The app's recovery of the takes that runs which ended left behind, over hostile take folders: WAVE
// headers of every kind, files that are no take, hard and symbolic links to files elsewhere, folders a
// running instance holds. Nothing outside the takes is changed, nothing that is no take is deleted, a
// take is offered only as a file that opens and plays, and every take is offered, deleted (no frame) or
// left as it was, as mending a copy of it says.
#include <fcntl.h>
#include <sndfile.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/engine/AudioRecorderFileWriter.h"
#include "app/engine/RecordingTakeFolder.h"
#include "app/recording/InterruptedRecordings.h"
#include "fuzz/FuzzTargets.h"
#include "fuzz/targets/ByteStream.h"

namespace orvane::fuzz {

namespace {

namespace fs = std::filesystem;
using vesk::morv::AudioRecorderFileWriter;
using vesk::morv::RecordingTakeFolder;

constexpr std::size_t kMaxEntries = 12;
constexpr std::size_t kMaxFileBytes = 8192;
// Names that meet across folders and in one: takes of one name, the lock, the editor's scratch, others.
constexpr const char* kNames[] = {"Take.wav", "take.wav", "Recording.wav", "readme.txt",
                                  ".lock",    "trim-1",   "x.WAV",         "a.wav.partial"};

enum class Kind { File, HardLink, SymbolicLink, Folder, Held, Fifo };

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), std::streamsize(bytes.size()));
}

// A finding: says which promise was broken, and stops the process so the fuzzer keeps the input.
void Require(bool holds, const char* promise) {
    if (holds)
        return;
    std::fprintf(stderr, "take recovery broke its promise: %s\n", promise);
    std::abort();
}

// Sets a variable for one run and puts the old value back: other targets of the process keep theirs.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

struct Entry {
    Kind kind;
    fs::path path;
    std::string bytes;
    fs::path outside; // a link's target
};

} // namespace

// Input: the number of folders of ended runs (1 to 3), then entries: a byte of folder (high half) and
// kind (low half), a byte naming the entry, a 16-bit length and that many bytes of content.
void FuzzTakeRecovery(const std::uint8_t* data, std::size_t size) {
    const fs::path base = ScratchFolder() / "take-recovery";
    std::error_code ec;
    fs::remove_all(base, ec);
    ScopedVariable library("ORVANE_LIBRARY_DIR", (base / "Library").string());
    ScopedVariable documents("ORVANE_DOCUMENTS_DIR", (base / "Documents").string());
    const fs::path root = RecordingTakeFolder::root();
    const fs::path elsewhere = base / "elsewhere";
    fs::create_directories(elsewhere);

    ByteStream in(data, size);
    const int folders = 1 + in.Byte() % 3;
    for (int f = 0; f < folders; ++f)
        fs::create_directories(root / ("run-" + std::to_string(f)));
    std::vector<Entry> entries;
    std::vector<int> held; // lock descriptors of folders a "running instance" holds
    std::vector<bool> folderHeld(std::size_t(folders), false); // the folders recovery must leave alone
    for (std::size_t n = 0; n < kMaxEntries && !in.Empty(); ++n) {
        const std::uint8_t how = in.Byte();
        const fs::path folder = root / ("run-" + std::to_string((how >> 4) % folders));
        const auto kind = Kind((how & 0x0F) % 6);
        const fs::path path = folder / kNames[in.Byte() % std::size(kNames)];
        const auto span = in.Take(in.Word() % kMaxFileBytes);
        const std::string bytes(span.begin(), span.end());
        if (fs::exists(fs::symlink_status(path, ec)))
            continue;
        Entry e{kind, path, bytes, {}};
        switch (kind) {
        case Kind::File:
            Write(path, bytes);
            break;
        case Kind::HardLink:
        case Kind::SymbolicLink:
            e.outside = elsewhere / ("outside-" + std::to_string(n) + ".wav");
            Write(e.outside, bytes);
            if (kind == Kind::HardLink)
                fs::create_hard_link(e.outside, path, ec);
            else
                fs::create_symlink(e.outside, path, ec);
            break;
        case Kind::Folder:
            fs::create_directories(path, ec);
            Write(path / "inside.wav", bytes);
            break;
        case Kind::Held: {
            const int fd = ::open((folder / RecordingTakeFolder::kLockFileName).c_str(),
                                  O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                held.push_back(fd);
            } else if (fd >= 0) {
                ::close(fd);
            }
            continue;
        }
        case Kind::Fifo:
            ::mkfifo(path.c_str(), 0600);
            break;
        }
        entries.push_back(std::move(e));
    }

    // What mending each take on its own says: its frames, or nothing when it is refused.
    std::map<fs::path, std::optional<std::uint64_t>> expected;
    std::map<fs::path, std::string> before;
    for (int f = 0; f < folders; ++f) {
        const fs::path folder = root / ("run-" + std::to_string(f));
        // A folder whose lock cannot be taken (held, or a lock that is no plain file) is left alone.
        const int probe = ::open((folder / RecordingTakeFolder::kLockFileName).c_str(),
                                 O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        struct stat status {};
        if (probe < 0 || ::fstat(probe, &status) != 0 || !S_ISREG(status.st_mode) ||
            ::flock(probe, LOCK_EX | LOCK_NB) != 0)
            folderHeld[std::size_t(f)] = true;
        if (probe >= 0)
            ::close(probe);
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code typeError;
            if (!it->is_regular_file(typeError) || it->is_symlink(typeError))
                continue;
            before[it->path()] = Read(it->path());
            if (it->path().extension() != RecordingTakeFolder::kTakeExtension || folderHeld[std::size_t(f)])
                continue;
            const fs::path oracle = base / "oracle.wav";
            Write(oracle, before[it->path()]);
            std::string error;
            expected[it->path()] = AudioRecorderFileWriter::mendTake(oracle, error);
            fs::remove(oracle, ec);
        }
    }

    const std::vector<fs::path> offered = vesk::bramel::InterruptedRecordings::recover();

    // Links: the files elsewhere keep their bytes, whatever became of the link.
    for (const Entry& e : entries) {
        if (!e.outside.empty())
            Require(Read(e.outside) == e.bytes, "a file elsewhere keeps its bytes");
    }
    // Offered: plain files of this run's folder that open with the frames their mend promised.
    const fs::path own = RecordingTakeFolder::own();
    std::multiset<std::uint64_t> offeredFrames;
    for (const fs::path& take : offered) {
        Require(take.parent_path() == own, "an offered take lies in this run's folder");
        Require(fs::is_regular_file(fs::symlink_status(take, ec)), "an offered take is a plain file");
        SF_INFO info{};
        SNDFILE* file = sf_open(take.c_str(), SFM_READ, &info);
        Require(file != nullptr, "an offered take opens");
        sf_close(file);
        Require(info.channels == 2 && info.samplerate >= 1000 && info.samplerate <= 384000 && info.frames > 0,
                "an offered take is stereo at a rate the players take and has frames");
        offeredFrames.insert(std::uint64_t(info.frames));
    }
    // Every file that was there is offered (a take with frames), gone (a take without), or as it was.
    std::multiset<std::uint64_t> promised;
    for (const auto& [path, bytes] : before) {
        const auto it = expected.find(path);
        if (it == expected.end() || !it->second) {
            // No take, a refused one, or one a running instance holds; a lock may go with its folder.
            if (path.filename() != RecordingTakeFolder::kLockFileName)
                Require(Read(path) == bytes, "what is not adopted stays as it was");
            continue;
        }
        Require(!fs::exists(fs::symlink_status(path, ec)),
                "an adopted or deleted take is gone from its folder");
        if (*it->second > 0)
            promised.insert(*it->second);
    }
    Require(offeredFrames == promised, "every take with frames is offered with them");
    // Symbolic links and FIFOs of the folders stay where they were.
    for (const Entry& e : entries) {
        if (e.kind == Kind::SymbolicLink || e.kind == Kind::Fifo) {
            const auto status = fs::symlink_status(e.path, ec);
            Require(e.kind == Kind::SymbolicLink ? fs::is_symlink(status) : fs::is_fifo(status),
                    "links and pipes stay where they were");
        }
    }
    for (const int fd : held)
        ::close(fd);
    fs::remove_all(base, ec);
}

} // namespace orvane::fuzz
