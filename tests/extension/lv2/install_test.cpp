// Installing the LV2 bundle over an installed one (what `make install-lv2` runs): the new bundle's own
// files replace the old ones, and what the user made in the installed bundle's container (learnt
// bindings, user programs, installed packages) is still there after every reinstall.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/TemporaryDirectory.h"

namespace {

namespace fs = std::filesystem;

const fs::path kScript = fs::path(ORVANE_SOURCE_DIR) / "scripts" / "install-lv2-bundle";

void put(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

int install(const fs::path& source, const fs::path& dest) {
    const std::string command =
        "sh '" + kScript.string() + "' '" + source.string() + "' '" + dest.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A bundle as the build assembles it: module, description and shipped content, each marked `version`.
fs::path bundle(const fs::path& where, const std::string& version) {
    const fs::path b = where / version / "orvane-pro.lv2";
    put(b / "orvane-pro.so", "module " + version);
    put(b / "manifest.ttl", "manifest " + version);
    put(b / "content" / "Expansion" / "TundrelSamples" / "000 Basic" / "Saw.wav", "samples " + version);
    return b;
}

TEST(Lv2Install, ReinstallingKeepsTheUsersBindingsProgramsAndPackagesAndReplacesTheShippedFiles) {
    orvane::testing::TemporaryDirectory home;
    const fs::path installed = home.path() / "lv2" / "orvane-pro.lv2";
    const fs::path binding = installed / "content" / "Orvane Pro" / "UserCCAssign.json";
    const fs::path program =
        installed / "content" / "Orvane Pro" / "AUv3 Extension" / "User Programs" / "Piano.user";
    const fs::path package = installed / "content" / "Expansion" / "Bought" / "Pad.wav";

    ASSERT_EQ(install(bundle(home.path(), "v1"), installed), 0);
    EXPECT_EQ(text(installed / "orvane-pro.so"), "module v1");
    put(binding, R"({"root": {"assigns": [{"instType": 1, "paramIndex": 2, "ccValue": 74}]}})");
    put(program, "user program");
    put(package, "package");

    for (const std::string version : {"v2", "v3"}) {
        SCOPED_TRACE(version);
        ASSERT_EQ(install(bundle(home.path(), version), installed), 0);
        EXPECT_EQ(text(installed / "orvane-pro.so"), "module " + version);
        EXPECT_EQ(text(installed / "manifest.ttl"), "manifest " + version);
        EXPECT_EQ(text(installed / "content" / "Expansion" / "TundrelSamples" / "000 Basic" / "Saw.wav"),
                  "samples " + version);
        EXPECT_EQ(text(binding),
                  R"({"root": {"assigns": [{"instType": 1, "paramIndex": 2, "ccValue": 74}]}})");
        EXPECT_EQ(text(program), "user program");
        EXPECT_EQ(text(package), "package");
        // Nothing of the swap is left beside the bundle.
        std::size_t entries = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(installed.parent_path())) {
            ++entries;
        }
        EXPECT_EQ(entries, 1u);
    }
}

TEST(Lv2Install, AnInstallInterruptedAfterTheOldBundleWasMovedAsideLosesNothing) {
    orvane::testing::TemporaryDirectory home;
    const fs::path installed = home.path() / "lv2" / "orvane-pro.lv2";
    ASSERT_EQ(install(bundle(home.path(), "v1"), installed), 0);
    put(installed / "content" / "Orvane Pro" / "UserCCAssign.json", "bindings");
    // The state a stopped install leaves: the old bundle moved aside, the new one not yet in place.
    fs::rename(installed, installed.string() + ".old");

    ASSERT_EQ(install(bundle(home.path(), "v2"), installed), 0);
    EXPECT_EQ(text(installed / "orvane-pro.so"), "module v2");
    EXPECT_EQ(text(installed / "content" / "Orvane Pro" / "UserCCAssign.json"), "bindings");
    EXPECT_FALSE(fs::exists(installed.string() + ".old"));
}

TEST(Lv2Install, AMissingBundleFailsAndLeavesTheInstalledOneAlone) {
    orvane::testing::TemporaryDirectory home;
    const fs::path installed = home.path() / "lv2" / "orvane-pro.lv2";
    ASSERT_EQ(install(bundle(home.path(), "v1"), installed), 0);
    EXPECT_NE(install(home.path() / "nowhere", installed), 0);
    EXPECT_EQ(text(installed / "orvane-pro.so"), "module v1");
}

} // namespace
