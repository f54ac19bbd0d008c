// The package catalogue and its filter: records of listed, built-in and unknown titles, the warning
// texts, box sizes, agreement with the package files' folder table, and the filter buttons.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>

#include "core/content/BramelStoreItemDescriptor.h"
#include "core/content/BramelStoreItemDescriptorFilter.h"
#include "core/content/ContentManifest.h"
#include "core/pcm/OrvanePCMFileManager.h"
#include "core/pcm/OrvanePCMFileNames.h"
#include "tests/support/TemporaryDirectory.h"

namespace {

using orvane::content::ContentManifest;

// Walks every catalogue row and checks it against the record looked up by its title. The totals
// are fixed numbers, so adding or removing a package means updating them here.
TEST(BramelStoreItemDescriptorTest, TableHoldsListedBuiltInDiscontinuedAndUnlistedRows) {
    const auto& rows = ContentManifest::Shared().Catalogue();
    ASSERT_EQ(rows.size(), 47u);
    const std::vector<std::string> listed = BramelStoreItemDescriptor::allItemNames();
    EXPECT_EQ(listed.size(), 39u);
    // The plug-in's list: the app's, in the same order, without the one package only the app lists.
    std::vector<std::string> withoutAppOnly = listed;
    // The return value proves that the title occurred exactly once, and the call also removes it,
    // which the comparison below relies on.
    EXPECT_EQ(std::erase(withoutAppOnly, "Cinematic Hit Collection"), 1u);
    EXPECT_EQ(BramelStoreItemDescriptor::allItemNames(BramelStoreItemDescriptor::ItemList::Extension),
              withoutAppOnly);
    int builtIn = 0, discontinued = 0;
    std::set<std::string> titles;
    for (const auto& row : rows) {
        // The title is the key of every lookup here, so two rows with the same title could not be
        // told apart.
        EXPECT_TRUE(titles.insert(row.title).second) << "duplicate title " << row.title;
        const BramelStoreItemDescription d = BramelStoreItemDescriptor::retrieveDescriptions(row.title);
        EXPECT_LE(d.companyId, 5u);
        if (row.listed) {
            // Only a package listed in the app alone may use the package ids 40 and 41.
            EXPECT_LE(d.packageId, row.listedInAppOnly ? 41u : 39u) << row.title;
            EXPECT_FALSE(d.companyName.empty()) << row.title;
        }
        if (BramelStoreItemDescriptor::isDiscontinuedItem(row.title)) {
            ++discontinued;
            EXPECT_FALSE(row.listed);
        }
        // No flag marks a built-in row. It is recognised as unlisted, of company 1 and without a
        // tag, so giving such a row a tag would change the count below.
        if (!row.listed && d.companyId == 1 && row.tag.empty()) {
            ++builtIn;
            // Index 0 belongs to "Built-in Sounds"; -1 means that the row has no sample index.
            EXPECT_TRUE(d.pcmIndex == 0 || d.pcmIndex == -1) << row.title;
            EXPECT_TRUE(d.description.empty() && d.contents.empty() && d.sizeText.empty()) << row.title;
        }
        // A sample package's title names its folder in the container, and its files exist by stem.
        if (d.pcmIndex >= 1 && d.pcmIndex <= 22) {
            // The range test above keeps -1 away from the casts to an unsigned type below, where
            // it would turn into a huge index.
            EXPECT_EQ(d.storageType, 0u);
            // The folder is compared with the title letter by letter, so renaming a package here
            // without changing the folder table fails.
            EXPECT_EQ(OrvanePCMFileManager::relativePCMDirectory(static_cast<std::uint64_t>(d.pcmIndex)),
                      "Expansion/" + row.title);
            EXPECT_FALSE(OrvanePCMFileNames::GetPCMName(static_cast<std::uint64_t>(d.pcmIndex)).empty());
        }
        // Indexes from 65536 up go together with storage type 1, while 1 to 22 go with type 0.
        // Values in between are not checked by this loop.
        if (d.pcmIndex >= 0x10000) {
            EXPECT_EQ(d.storageType, 1u) << row.title;
        }
    }
    EXPECT_EQ(builtIn, 7);
    EXPECT_EQ(discontinued, 1);
    EXPECT_EQ(BramelStoreItemDescriptor::retrieveCompanyID("Built-in Sounds"), 1u);
    EXPECT_EQ(BramelStoreItemDescriptor::retrievePCMId("Built-in Sounds"), 0);
}

// Titles match by exact case: "concert grand" is unknown although "Concert Grand" is in the
// catalogue.
TEST(BramelStoreItemDescriptorTest, UnknownOrMiscasedTitleGivesTheDefaultRecord) {
    for (const std::string title : {"No Such Package", "concert grand", "CONCERT GRAND", ""}) {
        const BramelStoreItemDescription d = BramelStoreItemDescriptor::retrieveDescriptions(title);
        // The default is -1 and not 0, because 0 is a real index and would make an unknown title
        // look like the built-in sounds.
        EXPECT_EQ(d.pcmIndex, -1);
        EXPECT_EQ(d.companyId, 0u);
        EXPECT_EQ(d.packageId, 0u);
        EXPECT_EQ(d.leastRequiredStorage, 0.0f);
        EXPECT_TRUE(d.tag.empty() && d.companyName.empty() && d.description.empty() &&
                    d.warningMessage.empty());
        EXPECT_FALSE(BramelStoreItemDescriptor::isNewItem(title));
        EXPECT_FALSE(BramelStoreItemDescriptor::isDiscontinuedItem(title));
        // Even an unknown title gets a usable box size, so callers receive four positive numbers
        // without checking the title first.
        EXPECT_EQ(BramelStoreItemDescriptor::packageBoxSize(title),
                  (std::array<float, 4>{2.304f, 2.983f, 0.517f, 0.1953125f}));
    }
}

// This test sets no language, so the English texts below need an environment whose first preferred
// language is not Japanese.
TEST(BramelStoreItemDescriptorTest, SizesWarningsAndBoxes) {
    // The size is in gigabytes: 117.5 / 1024 = 0.11474609375, which a float holds exactly, so
    // plain equality works.
    EXPECT_EQ(BramelStoreItemDescriptor::retrieveLeastRequiredStorageSize("Vintage Keys"), 0.11474609375f);
    EXPECT_EQ(BramelStoreItemDescriptor::retrieveDescriptions("Vintage Keys").sizeText, "117.5 MB");
    EXPECT_EQ(
        BramelStoreItemDescriptor::retrieveWarningMessage("Vintage Keys"),
        "It requires at least 117.5MB of storage \nspace to install. \nPlease free up some storage space "
        "\nand then try again.");
    EXPECT_EQ(BramelStoreItemDescriptor::retrieveLeastRequiredStorageSize("Concert Grand"), 4.0f);
    // This warning names two sizes, the 4.0 GB needed to install and the 1.99 GB left in use
    // afterwards. Only the first one is the stored requirement checked above.
    EXPECT_EQ(BramelStoreItemDescriptor::retrieveWarningMessage("Concert Grand"),
              "It requires at least 4.0GB of storage \nspace to install. After installation, \nthe file size "
              "itself will be 1.99GB. \nPlease free up some storage space \nand then try again.");
    // A known title may have no warning at all, so an empty text does not prove that the title is
    // unknown.
    EXPECT_EQ(BramelStoreItemDescriptor::retrieveWarningMessage("Guest Keys One"), "");
    EXPECT_EQ(BramelStoreItemDescriptor::retrieveDescriptions("Guest Keys One").companyName,
              ContentManifest::Shared().CompanyName(2));
    EXPECT_EQ(BramelStoreItemDescriptor::retrieveDescriptions("Stage Clav").companyName, "VESK");
    int fourths[5] = {0, 0, 0, 0, 0};
    const float values[5] = {0.18326834f, 0.1826171875f, 0.125f, 0.19140625f, 0.1953125f};
    for (const auto& row : ContentManifest::Shared().Catalogue()) {
        const float fourth = BramelStoreItemDescriptor::packageBoxSize(row.title)[3];
        for (int i = 0; i < 5; ++i) {
            // The comparison adds 1 or 0. The five values differ, so a row raises at most one
            // counter.
            fourths[i] += fourth == values[i];
        }
    }
    EXPECT_EQ(fourths[0], 1);
    EXPECT_EQ(fourths[1], 1);
    EXPECT_EQ(fourths[2], 1);
    EXPECT_EQ(fourths[3], 4);
    // The counts add up to 1 + 1 + 1 + 4 + 40 = 47, the number of rows, so no row has a fourth
    // value outside the list. The 40 rows here share the value that an unknown title gets.
    EXPECT_EQ(fourths[4], 40);
}

TEST(BramelStoreItemDescriptorTest, PreferredLanguageChoosesTheTextsOfTheNextRecord) {
    orvane::testing::ScopedEnvironment language("LANGUAGE", std::string("ja-JP:en"));
    const BramelStoreItemDescription ja = BramelStoreItemDescriptor::retrieveDescriptions("Vintage Keys");
    ::setenv("LANGUAGE", "en-US:ja-JP", 1);
    // Only the order of the two languages changed, and the earlier record is still held. Its texts
    // are compared after the switch and must still be Japanese, so a record keeps the language in
    // which it was made.
    const BramelStoreItemDescription en = BramelStoreItemDescriptor::retrieveDescriptions("Vintage Keys");
    EXPECT_EQ(ja.contents, "30プログラム");
    EXPECT_EQ(en.contents, "30 Programs");
    EXPECT_NE(ja.description, en.description);
    EXPECT_EQ(ja.warningMessage,
              "インストールには117.5MB以上\nの空き容量が必要です。\n容量を空けて再度お試しください。");
    EXPECT_EQ(en.warningMessage.rfind("It requires at least 117.5MB", 0), 0u);
    // Numbers and the size text must not follow the language, because they describe the same
    // package in either case.
    EXPECT_EQ(ja.pcmIndex, en.pcmIndex);
    EXPECT_EQ(ja.packageId, en.packageId);
    EXPECT_EQ(ja.leastRequiredStorage, en.leastRequiredStorage);
    EXPECT_EQ(ja.sizeText, en.sizeText);
}

TEST(BramelStoreItemDescriptorFilterTest, FiltersGroupTheListedTitles) {
    BramelStoreItemDescriptorFilter filter;
    EXPECT_EQ(filter.currentFilter(), "All");
    EXPECT_EQ(filter.filters(),
              (std::vector<std::string>{"All", "New", "Extensions", "Keys", "Ensemble", "Synths"}));
    // A new filter starts on "All" and covers every listed title before any filter has been
    // chosen.
    EXPECT_EQ(filter.numOfItems(), 39u);
    EXPECT_EQ(filter.titleWithItemOrder(0), BramelStoreItemDescriptor::allItemNames()[0]);
    std::size_t tagged = 0;
    for (const char* tag : {"Extensions", "Keys", "Ensemble", "Synths"}) {
        filter.setCurrentFilter(tag);
        // Adds up the titles of the four tag filters. A title found under two tags would be
        // counted twice and could push the sum over 39; a title without a tag is in none of them,
        // so the sum may be lower.
        tagged += filter.numOfItems();
        for (std::size_t i = 0; i < filter.numOfItems(); ++i) {
            EXPECT_EQ(BramelStoreItemDescriptor::tag(filter.titleWithItemOrder(i)), tag);
        }
    }
    EXPECT_LE(tagged, 39u); // at most one tag per title
    filter.setCurrentFilter("New");
    // Without this check an empty "New" list would pass, because the loop below would never run.
    ASSERT_GT(filter.numOfItems(), 0u);
    for (std::size_t i = 0; i < filter.numOfItems(); ++i) {
        EXPECT_TRUE(BramelStoreItemDescriptor::isNewItem(filter.titleWithItemOrder(i)));
    }
    // A name that is not among the filters selects nothing and does not fall back to "All". Asking
    // for the first title then gives an empty text.
    filter.setCurrentFilter("Essentials");
    EXPECT_EQ(filter.numOfItems(), 0u);
    EXPECT_EQ(filter.titleWithItemOrder(0), "");
    // Replacing the lists: a filter without "New" shows nothing there.
    auto descs = filter.descs();
    // The variable is a copy, so the removal has no effect on the filter until the lists are
    // handed back with setDescs.
    descs.erase("New");
    filter.setDescs(descs);
    filter.setCurrentFilter("New");
    EXPECT_EQ(filter.numOfItems(), 0u);
}

} // namespace

namespace {

// Every position but the language-dependent three (description, contents, warning).
bool SameApartFromTexts(const BramelStoreItemDescription& a, const BramelStoreItemDescription& b) {
    // A field added to the record must be added here as well, or the language test below will not
    // notice when it changes with the language.
    return a.companyName == b.companyName && a.sizeText == b.sizeText &&
           a.leastRequiredStorage == b.leastRequiredStorage && a.companyId == b.companyId &&
           a.packageId == b.packageId && a.pcmIndex == b.pcmIndex && a.identifier == b.identifier &&
           a.isNew == b.isNew && a.tag == b.tag && a.storageType == b.storageType &&
           a.preferredDownload == b.preferredDownload;
}

} // namespace

TEST(BramelStoreItemDescriptorTest, LanguageSwitchChangesOnlyTheTexts) {
    orvane::testing::ScopedEnvironment language("LANGUAGE", std::string("ja-JP:en"));
    for (const auto& row : ContentManifest::Shared().Catalogue()) {
        ::setenv("LANGUAGE", "ja-JP:en", 1);
        // The Japanese setting is renewed for each row because the previous pass left the variable
        // on English.
        const BramelStoreItemDescription ja = BramelStoreItemDescriptor::retrieveDescriptions(row.title);
        ::setenv("LANGUAGE", "en-US:ja-JP", 1);
        const BramelStoreItemDescription en = BramelStoreItemDescriptor::retrieveDescriptions(row.title);
        EXPECT_TRUE(SameApartFromTexts(ja, en)) << row.title;
        // Only rows that have a Japanese description must differ; for the others nothing is
        // claimed about the two texts.
        if (!row.descriptionJa.empty()) {
            EXPECT_NE(ja.description, en.description) << row.title;
        }
    }
}

TEST(BramelStoreItemDescriptorTest, ListedPackagesCarryUniqueIdentifiers) {
    std::set<std::string> identifiers;
    for (const auto& row : ContentManifest::Shared().Catalogue()) {
        const std::string id = BramelStoreItemDescriptor::storeIdentifier(row.title);
        // The short lookup and the full record must give the same identifier, so neither can be
        // changed alone.
        EXPECT_EQ(id, BramelStoreItemDescriptor::retrieveDescriptions(row.title).identifier);
        if (!row.listed) {
            // Unlisted rows share the empty identifier and leave the loop here; otherwise the
            // second one would fail the uniqueness check.
            EXPECT_EQ(id, "") << row.title;
            continue;
        }
        EXPECT_EQ(id.rfind("org.orvane.content.", 0), 0u) << row.title;
        // Slashes, backslashes and spaces are ruled out in every listed identifier.
        EXPECT_EQ(id.find_first_of("/ \\"), std::string::npos) << id;
        EXPECT_TRUE(identifiers.insert(id).second) << id;
    }
    for (const std::string title : {"No Such Package", ""}) {
        const BramelStoreItemDescription d = BramelStoreItemDescriptor::retrieveDescriptions(title);
        EXPECT_EQ(d.identifier, "");
        EXPECT_EQ(d.storageType, 0u);
        EXPECT_EQ(d.preferredDownload, 0);
        EXPECT_EQ(d.pcmIndex, -1);
    }
}

TEST(BramelStoreItemDescriptorTest, PackTitlesByPackageIndex) {
    // Stops on a wrong count, since the loop below takes its upper bound from it.
    ASSERT_EQ(GetPackTitleCount(), 26);
    // Index 0 has a fixed title and is not compared with the manifest; the loop therefore starts
    // at 1 and covers 1 to 25.
    EXPECT_STREQ(GetPackTitle(0), "Preset");
    for (int i = 1; i < GetPackTitleCount(); ++i) {
        // Ends the test if an index has no package, because the next line uses the pointer.
        ASSERT_NE(ContentManifest::Shared().FindByPcmIndex(i), nullptr) << i;
        EXPECT_EQ(GetPackTitle(i), ContentManifest::Shared().FindByPcmIndex(i)->title) << i;
    }
    EXPECT_STREQ(GetPackTitle(-1), "");
    // With 26 titles the last valid index is 25. Both -1 and 26 must give an empty text, so the
    // index has to be checked at both ends.
    EXPECT_STREQ(GetPackTitle(26), "");
}
