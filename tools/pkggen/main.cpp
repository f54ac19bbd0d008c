// orvane-pkggen: writes the factory multisample packages. The package stems and folder titles come
// from the content manifest; package 0 (the built-in set) goes into the bundle's resource folder, the
// others into "Expansion/<title>" of the default app-group container.
//
//   orvane-pkggen --manifest resources/content-manifest.json --bundle build/share/orvane
//                 --container build/content [--threads N]
//   orvane-pkggen --stem NAME --bundle DIR [--only 9,10]   (package 0 alone under a given stem, optionally
//                                                           with only some multisounds: for tests)
//   orvane-pkggen --manifest M --archive OUT.zip --root NAME --pcm-index N [--only 9] [--extra a,b]
//                 [--content-names a,b]   (a downloadable package archive of package index N, or of the
//                                          synthesizer sample set N - 65536, with the built-in sounds'
//                                          multisounds as its data: fixtures of the download tests)
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <picojson.h>

#include "tools/pkggen/PackageArchive.h"
#include "tools/pkggen/PackageBuilder.h"
#include "tools/pkggen/PackageDescription.h"

namespace {

// What the manifest says about one package: stem names its files, title its folder under
// Expansion. The title may be empty here; main refuses that for packages other than 0.
struct PackageTarget {
    std::string stem;
    std::string title;
};

// Reads pcmIndex → (fileStem, title) from the manifest's "packages" and "extraPackages" arrays.
std::map<int, PackageTarget> ReadManifest(const std::string& path) {
    std::ifstream file(path);
    if (!file) {
        throw std::runtime_error("cannot read manifest " + path);
    }
    std::stringstream text;
    text << file.rdbuf();
    picojson::value root;
    // picojson reports a parse failure as text, so an empty string means success.
    const std::string error = picojson::parse(root, text.str());
    if (!error.empty()) {
        throw std::runtime_error("manifest " + path + ": " + error);
    }
    std::map<int, PackageTarget> targets;
    if (!root.get("packages").is<picojson::array>()) {
        throw std::runtime_error("manifest " + path + " has no packages array");
    }
    // A copy, not a reference, so that the extra packages can be appended to it.
    picojson::array entries = root.get("packages").get<picojson::array>();
    // extraPackages is optional: a missing key reads as null, which is not an array, and the step
    // is skipped. A missing packages array is an error above.
    if (root.get("extraPackages").is<picojson::array>()) {
        const picojson::array& extra = root.get("extraPackages").get<picojson::array>();
        entries.insert(entries.end(), extra.begin(), extra.end());
    }
    for (const picojson::value& entry : entries) {
        const picojson::value& index = entry.get("pcmIndex");
        const picojson::value& stem = entry.get("fileStem");
        // Entries without a numeric index or a usable stem are passed over. If such a package is
        // needed later, the lookup in main reports it as having no stem.
        if (!index.is<double>() || !stem.is<std::string>() || stem.get<std::string>().empty()) {
            continue;
        }
        PackageTarget target;
        target.stem = stem.get<std::string>();
        if (entry.get("title").is<std::string>()) {
            target.title = entry.get("title").get<std::string>();
        }
        // A later entry with the same index replaces the earlier one whole, title included. As the
        // extras were appended last, they win over the main list.
        targets[static_cast<int>(index.get<double>())] = target;
    }
    return targets;
}

// Empty items are dropped, so "a,,b" gives a and b, and an empty value gives an empty list.
std::vector<std::string> SplitList(const std::string& value) {
    std::vector<std::string> items;
    std::stringstream list(value);
    std::string item;
    while (std::getline(list, item, ',')) {
        if (!item.empty()) {
            items.push_back(item);
        }
    }
    return items;
}

// Package indexes from here on stand for synthesizer sample sets: 65538 is set 2, whose folder
// becomes "2 Samples".
constexpr long kSynthSetBase = 0x10000;

} // namespace

// Reads the options, then runs one of two jobs: a single archive when --archive is given, or else
// the factory packages written to their folders. Exit codes are 0 for success, 1 for a failure
// during the work and 2 for an unknown option.
int main(int argc, char** argv) {
    using namespace orvane::tools::pkggen;
    std::string manifest, bundle, container, trialStem;
    std::vector<int> only;
    ArchiveSpec archive;
    // -1 stands for an option not given and fails the check for 1 or above in archive mode.
    long archiveIndex = -1;
    // hardware_concurrency may return 0 when the count is unknown, hence the floor of 1. The
    // default stops at 4: a count of 0 gives 1, 2 gives 2 and 16 gives 4. An explicit --threads
    // value is not held to that cap.
    unsigned threads = std::min(4u, std::max(1u, std::thread::hardware_concurrency()));
    // Options come in pairs of name and value, so the loop moves two arguments at a time.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const std::string value = argv[i + 1];
        if (option == "--manifest") {
            manifest = value;
        } else if (option == "--bundle") {
            bundle = value;
        } else if (option == "--container") {
            container = value;
        } else if (option == "--threads") {
            // atoi gives 0 for text that is not a number, which the floor turns into one thread.
            threads = static_cast<unsigned>(std::max(1, std::atoi(value.c_str())));
        } else if (option == "--only") {
            std::stringstream list(value);
            std::string item;
            while (std::getline(list, item, ',')) {
                only.push_back(std::atoi(item.c_str()));
            }
        } else if (option == "--stem") {
            trialStem = value;
        } else if (option == "--archive") {
            archive.output = value;
        } else if (option == "--root") {
            archive.root = value;
        } else if (option == "--pcm-index") {
            archiveIndex = std::atol(value.c_str());
        } else if (option == "--extra") {
            archive.extraItems = SplitList(value);
        } else if (option == "--content-names") {
            archive.contentNames = SplitList(value);
            // Set apart from the list itself, so that an empty list given on purpose can be told
            // from no option at all.
            archive.namesGiven = true;
        } else {
            std::fprintf(stderr, "orvane-pkggen: unknown option %s\n", option.c_str());
            return 2;
        }
    }
    try {
        // Archive mode comes first and returns on its own, so --stem, --bundle and --container
        // have no effect in it.
        if (!archive.output.empty()) {
            if (archive.root.empty() || archiveIndex < 1) {
                throw std::runtime_error("--archive needs --root and a --pcm-index of 1 or above");
            }
            // A sample set gets its folder name from the index alone, so this branch does not need
            // a manifest; an ordinary package takes its stem from there.
            if (archiveIndex >= kSynthSetBase) {
                archive.setFolder = std::to_string(archiveIndex - kSynthSetBase) + " Samples";
            } else {
                const auto targets = ReadManifest(manifest);
                const auto target = targets.find(static_cast<int>(archiveIndex));
                if (target == targets.end()) {
                    throw std::runtime_error("manifest names no stem for package " +
                                             std::to_string(archiveIndex));
                }
                archive.stem = target->second.stem;
            }
            // The first factory package supplies the sound data whatever index the archive
            // carries; the index decides just the naming.
            PackageSpec spec = FactoryPackages().front();
            if (!only.empty()) {
                spec = SelectMultiSounds(spec, only);
            }
            WritePackageArchive(BuildPackage(spec, threads), archive);
            return 0;
        }
        std::map<int, PackageTarget> targets;
        if (!trialStem.empty()) {
            // Trial mode needs no manifest. The title can stay empty because the loop below skips
            // packages other than 0, and package 0 does not use one.
            targets[0] = PackageTarget{trialStem, ""};
        } else {
            targets = ReadManifest(manifest);
        }
        // Taken by value because --only replaces the spec with a reduced one for this run.
        for (PackageSpec spec : FactoryPackages()) {
            if (!trialStem.empty() && spec.pcmIndex != 0) {
                continue;
            }
            if (!only.empty()) {
                spec = SelectMultiSounds(spec, only);
            }
            // Looked up before the build, so a missing stem stops the run before this package is
            // synthesised. Packages finished earlier in the loop stay written.
            const auto target = targets.find(spec.pcmIndex);
            if (target == targets.end()) {
                throw std::runtime_error("manifest names no stem for package " +
                                         std::to_string(spec.pcmIndex));
            }
            const BuiltPackage package = BuildPackage(spec, threads);
            std::string folder = bundle;
            if (spec.pcmIndex != 0) {
                // The title becomes a single folder name. A slash would split it into nested
                // folders, so "Keys/Soft" is refused, as is an empty title, which would put the
                // files straight into Expansion.
                if (target->second.title.empty() || target->second.title.find('/') != std::string::npos) {
                    throw std::runtime_error("package " + std::to_string(spec.pcmIndex) +
                                             " needs a plain title");
                }
                folder = container + "/Expansion/" + target->second.title;
            }
            WritePackage(package, folder, target->second.stem);
            // The size counts two bytes per sample and 1048576 bytes per MB: 5242880 samples print
            // as 10.0 MB.
            std::printf("orvane-pkggen: package %d (%s): %zu multisounds, %zu zones, %.1f MB\n",
                        spec.pcmIndex, target->second.stem.c_str(), package.multiSounds.size(),
                        package.zones.size(), static_cast<double>(package.samples.size()) * 2.0 / 1048576.0);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orvane-pkggen: %s\n", e.what());
        return 1;
    }
    return 0;
}
