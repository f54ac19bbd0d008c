// The fixed catalogue of content packages the package page and installer know: a description record
// per package title (texts in English or Japanese, sizes, ids, package index, install destination, new
// mark, category tag, download route), the listed titles in display order, and each package's box size.
// The rows are the "catalogue" of the content manifest. Stateless; every call builds the record anew.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct BramelStoreItemDescription {
    std::string companyName;
    std::string description;
    std::string contents;
    std::string sizeText;
    float leastRequiredStorage = 0.0f; // gigabytes of 1024 MB
    std::uint32_t companyId = 0;
    std::uint32_t packageId = 0;
    std::int32_t pcmIndex = -1;
    std::string warningMessage;
    std::string identifier; // the package identifier every download route is keyed by; empty: none
    bool isNew = false;
    std::string tag;
    std::uint32_t storageType = 0; // 0 "Expansion/<title>", 1 the virtual-analogue sample folder
    std::int32_t preferredDownload = 0;
};

class BramelStoreItemDescriptor {
public:
    static constexpr const char* kMakerName = "VESK";

    static BramelStoreItemDescription retrieveDescriptions(const std::string& title);
    static float retrieveLeastRequiredStorageSize(const std::string& title);
    static std::uint32_t retrieveCompanyID(const std::string& title);
    static std::uint32_t retrievePackageID(const std::string& title);
    static std::int32_t retrievePCMId(const std::string& title);
    static std::string retrieveWarningMessage(const std::string& title);
    static bool isNewItem(const std::string& title);
    static std::string tag(const std::string& title);
    static std::uint32_t retrievePcmStorageType(const std::string& title);
    static std::int32_t preferredDownload(const std::string& title);
    // The package identifier (empty for a package that cannot be downloaded).
    static std::string storeIdentifier(const std::string& title);
    static bool isDiscontinuedItem(const std::string& title);
    // One of the essential packages (the catalogue's "essential" rows).
    static bool isEssentialItem(const std::string& title);
    // The two package lists: the app's names one package more than the plug-in's.
    enum class ItemList { App, Extension };
    // The listed titles in display order (built-in, discontinued and unlisted rows are not among them).
    static std::vector<std::string> allItemNames(ItemList list = ItemList::App);
    // Width, height, depth and the title's own fourth value.
    static std::array<float, 4> packageBoxSize(const std::string& title);
};

// Display titles of the sound-data packages by package index: 0 is "Preset" (the built-in set), 1..25
// the packages' titles.
constexpr int kPackTitleCount = 26;
int GetPackTitleCount();
// The title of a package index 0..25; the empty string outside.
const char* GetPackTitle(int index);
