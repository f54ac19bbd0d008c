// The content manifest reader on numbers no integer holds: out-of-range numbers fall back to the field's
// default instead of converting with undefined behaviour, and a number picojson cannot hold makes the
// text unreadable (an error) instead of ending the process.
#include "core/content/ContentManifest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using orvane::content::ContentManifest;

std::string PackageWith(const std::string& field, const std::string& number) {
    return R"({"packages":[{"title":"T","fileStem":"s",")" + field + R"(":)" + number + R"(}],
               "companies":[{"companyId":)" +
           number + R"(,"name":"N"}],
               "catalogue":[{"title":"T",")" +
           field + R"(":)" + number + R"(,"leastRequiredStorage":)" + number + R"(,"boxDepth":)" + number +
           "}]}";
}

TEST(ContentManifest, NumbersBeyondTheirFieldsFallBack) {
    for (const char* field : {"companyId", "packageId", "pcmIndex", "storageType", "preferredDownload"}) {
        for (const char* number : {"1e10", "-1e10", "4294967296", "1e300", "-1e300"}) {
            SCOPED_TRACE(std::string(field) + " " + number);
            const ContentManifest m = ContentManifest::Parse(PackageWith(field, number));
            ASSERT_TRUE(m.Error().empty()) << m.Error();
            ASSERT_EQ(m.Packages().size(), 1u);
            EXPECT_EQ(m.Packages()[0].companyId, 0);
            EXPECT_EQ(m.Packages()[0].packageId, 0);
            ASSERT_EQ(m.Catalogue().size(), 1u);
            EXPECT_EQ(m.Catalogue()[0].companyId, 0);
            EXPECT_EQ(m.Catalogue()[0].preferredDownload, 0);
            EXPECT_TRUE(std::isfinite(m.Catalogue()[0].leastRequiredStorage));
        }
    }
    const ContentManifest fits = ContentManifest::Parse(PackageWith("packageId", "2147483647"));
    EXPECT_EQ(fits.Packages()[0].packageId, 2147483647);
}

TEST(ContentManifest, UnholdableNumberMakesTheTextUnreadable) {
    for (const char* number : {"1e999", "-1e999"}) {
        const ContentManifest m = ContentManifest::Parse(PackageWith("packageId", number));
        EXPECT_FALSE(m.Error().empty()) << number;
        EXPECT_TRUE(m.Packages().empty());
    }
}

} // namespace
