// orvane-allchunk: writes one all-data chunk of the sample-based instruments.
//   orvane-allchunk --out FILE [--deflate] [--mspara FILE]
//                   [--set INDEX=VALUE | --set-int INDEX=INT | --set-wave INDEX=NAME]...
// Settings apply in order on a freshly initialised instrument; INDEX is the host parameter index.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/allchunk/AllDataChunkWriter.h"

namespace {

bool SplitAssignment(const std::string& text, int& index, std::string& value) {
    const auto eq = text.find('=');
    // An empty index has to be refused here: for "=5" strtol converts nothing and leaves end at
    // the start, which is also where the '=' stands, so the test below would accept it as index 0.
    if (eq == std::string::npos || eq == 0) {
        return false;
    }
    char* end = nullptr;
    const long i = std::strtol(text.c_str(), &end, 10);
    // The number must end exactly at the first '=', so "6a=1" is refused. Later '=' signs belong
    // to the value: "6=Grand=2" gives 6 and "Grand=2".
    if (end != text.c_str() + eq) {
        return false;
    }
    index = static_cast<int>(i);
    value = text.substr(eq + 1);
    return true;
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "orvane-allchunk: %s\n", message.c_str());
    return 1;
}

} // namespace

// Settings reach the writer while the arguments are being read, so --mspara must come before the
// --set-wave that needs it, and a later setting of the same index replaces an earlier one. The
// file is written only after the whole line has been accepted.
int main(int argc, char** argv) {
    orvane::tools::allchunk::AllDataChunkWriter writer;
    std::string out;
    std::string mspara;
    bool deflate = false;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        if (arg == "--deflate") {
            deflate = true;
            continue;
        }
        // Every option but --deflate takes a value, so an unknown option in last place is reported
        // as missing its value.
        if (a + 1 >= argc) {
            return Fail("missing value after " + arg);
        }
        const std::string next = argv[++a];
        std::string error;
        int index = 0;
        std::string value;
        if (arg == "--out") {
            out = next;
        } else if (arg == "--mspara") {
            mspara = next;
        } else if (arg == "--set" || arg == "--set-int" || arg == "--set-wave") {
            if (!SplitAssignment(next, index, value)) {
                return Fail("expected INDEX=VALUE, got " + next);
            }
            char* end = nullptr;
            bool ok = false;
            if (arg == "--set") {
                const float v = std::strtof(value.c_str(), &end);
                // The text must hold a number and nothing after it. Otherwise the writer is not
                // called and error stays empty, which is how the failure branch below knows to
                // supply its own message.
                ok = end != value.c_str() && *end == '\0' && writer.Set(index, v, error);
            } else if (arg == "--set-int") {
                const long v = std::strtol(value.c_str(), &end, 10);
                ok = end != value.c_str() && *end == '\0' && writer.SetInt(index, static_cast<int>(v), error);
            } else {
                ok = writer.SetWave(index, value, mspara, error);
            }
            if (!ok) {
                return Fail(error.empty() ? "bad value in " + next : error);
            }
        } else {
            return Fail("unknown option " + arg);
        }
    }
    if (out.empty()) {
        return Fail("no --out given");
    }
    std::string error;
    if (!orvane::tools::allchunk::WriteFileAtomically(out, writer.Chunk(deflate), error)) {
        return Fail(error);
    }
    return 0;
}
