/*
 * Answers questions about a content package by finding its catalogue row by title and copying the
 * row into a description record. Most single-value queries build that whole record and return one
 * field, so an unknown title gives the field's default. The discontinued and essential marks, the
 * box size and the title list read the rows directly, as the record doesn't carry them. Pack
 * titles by index come from a separate table built once.
 */
#include "core/content/BramelStoreItemDescriptor.h"

#include "core/container/OrvaneLocalizedMessage.h"
#include "core/content/ContentManifest.h"

namespace {

using orvane::content::CatalogueRow;
using orvane::content::ContentManifest;

// Used for each title; packageBoxSize replaces the last value alone when the row has its own.
constexpr std::array<float, 4> kDefaultBox = {2.304f, 2.983f, 0.517f, 0.1953125f};

// The first row whose title equals `title` exactly; null when none.
const CatalogueRow* FindRow(const std::string& title) {
    // A linear, case-sensitive search; with duplicate titles the earlier row wins. The pointer
    // refers into the catalogue itself, so callers use it at once and don't keep it.
    for (const CatalogueRow& row : ContentManifest::Shared().Catalogue()) {
        if (row.title == title) {
            return &row;
        }
    }
    return nullptr;
}

// Id 1 is the fixed maker name, 2 to 5 are looked up in the manifest, and any other id gives an
// empty name.
std::string CompanyName(std::int32_t companyId) {
    if (companyId == 1) {
        return BramelStoreItemDescriptor::kMakerName;
    }
    if (companyId >= 2 && companyId <= 5) {
        return ContentManifest::Shared().CompanyName(companyId);
    }
    return {};
}

std::string WarningMessage(const CatalogueRow& row, bool japanese) {
    // The warning size decides whether there is a warning at all; without it the installed size is
    // ignored.
    if (row.warningSize.empty()) {
        return {};
    }
    if (japanese) {
        return "インストールには" + row.warningSize +
               "以上\nの空き容量が必要です。\n容量を空けて再度お試しください。";
    }
    // With a warning size of "2 GB" and an installed size of "1 GB" the text asks for at least 2
    // GB and adds that the files will take 1 GB afterwards. Without an installed size that
    // sentence is dropped. The Japanese text above never mentions it.
    if (!row.installedSizeText.empty()) {
        return "It requires at least " + row.warningSize +
               " of storage \nspace to install. After installation, \nthe file size itself will be " +
               row.installedSizeText + ". \nPlease free up some storage space \nand then try again.";
    }
    return "It requires at least " + row.warningSize +
           " of storage \nspace to install. \nPlease free up some storage space \nand then try again.";
}

} // namespace

BramelStoreItemDescription BramelStoreItemDescriptor::retrieveDescriptions(const std::string& title) {
    BramelStoreItemDescription record;
    const CatalogueRow* row = FindRow(title);
    // An unknown title returns the default record: empty texts, ids 0 and pcmIndex -1.
    if (row == nullptr) {
        return record;
    }
    // Asked once, so that all texts of one record are in the same language.
    const bool japanese = OrvaneLocalizedMessage::isPreferredLanguageJapanese();
    record.companyName = CompanyName(row->companyId);
    record.description = japanese ? row->descriptionJa : row->descriptionEn;
    // Contents fall back to English when the Japanese text is empty; the description has no such
    // fallback and stays empty.
    record.contents = japanese && !row->contentsJa.empty() ? row->contentsJa : row->contentsEn;
    record.sizeText = row->sizeText;
    record.leastRequiredStorage = row->leastRequiredStorage;
    record.companyId = static_cast<std::uint32_t>(row->companyId);
    record.packageId = static_cast<std::uint32_t>(row->packageId);
    record.pcmIndex = row->pcmIndex;
    record.warningMessage = WarningMessage(*row, japanese);
    record.identifier = row->identifier;
    record.isNew = row->isNew;
    record.tag = row->tag;
    record.storageType = row->storageType;
    record.preferredDownload = row->preferredDownload;
    return record;
}

// 0 is returned for an unknown title too, so the result alone can't tell that from a row that
// needs no space.
float BramelStoreItemDescriptor::retrieveLeastRequiredStorageSize(const std::string& title) {
    return retrieveDescriptions(title).leastRequiredStorage;
}

std::uint32_t BramelStoreItemDescriptor::retrieveCompanyID(const std::string& title) {
    return retrieveDescriptions(title).companyId;
}

std::uint32_t BramelStoreItemDescriptor::retrievePackageID(const std::string& title) {
    return retrieveDescriptions(title).packageId;
}

// -1 means an unknown title, since index 0 belongs to the built-in set.
std::int32_t BramelStoreItemDescriptor::retrievePCMId(const std::string& title) {
    return retrieveDescriptions(title).pcmIndex;
}

std::string BramelStoreItemDescriptor::retrieveWarningMessage(const std::string& title) {
    return retrieveDescriptions(title).warningMessage;
}

bool BramelStoreItemDescriptor::isNewItem(const std::string& title) {
    return retrieveDescriptions(title).isNew;
}

std::string BramelStoreItemDescriptor::tag(const std::string& title) {
    return retrieveDescriptions(title).tag;
}

std::uint32_t BramelStoreItemDescriptor::retrievePcmStorageType(const std::string& title) {
    return retrieveDescriptions(title).storageType;
}

std::int32_t BramelStoreItemDescriptor::preferredDownload(const std::string& title) {
    return retrieveDescriptions(title).preferredDownload;
}

bool BramelStoreItemDescriptor::isDiscontinuedItem(const std::string& title) {
    const CatalogueRow* row = FindRow(title);
    return row != nullptr && row->discontinued;
}

bool BramelStoreItemDescriptor::isEssentialItem(const std::string& title) {
    const CatalogueRow* row = FindRow(title);
    return row != nullptr && row->essential;
}

std::vector<std::string> BramelStoreItemDescriptor::allItemNames(ItemList list) {
    std::vector<std::string> titles;
    for (const CatalogueRow& row : ContentManifest::Shared().Catalogue()) {
        // A row that is listed and marked app-only appears for ItemList::App and is skipped for
        // ItemList::Extension; an unlisted row is skipped for both. Catalogue order is kept and
        // becomes the display order.
        if (row.listed && (list == ItemList::App || !row.listedInAppOnly)) {
            titles.push_back(row.title);
        }
    }
    return titles;
}

std::string BramelStoreItemDescriptor::storeIdentifier(const std::string& title) {
    return retrieveDescriptions(title).identifier;
}

std::array<float, 4> BramelStoreItemDescriptor::packageBoxSize(const std::string& title) {
    std::array<float, 4> box = kDefaultBox;
    const CatalogueRow* row = FindRow(title);
    // The row's boxDepth is optional and goes into the fourth element; the third keeps its default
    // of 0.517.
    if (row != nullptr && row->boxDepth) {
        box[3] = *row->boxDepth;
    }
    return box;
}

int GetPackTitleCount() {
    return kPackTitleCount;
}

// The table is filled on the first call and kept, so the returned pointers stay valid between
// calls and the manifest must be usable by then. An index without a package keeps an empty title.
const char* GetPackTitle(int index) {
    static const std::array<std::string, kPackTitleCount> titles = [] {
        std::array<std::string, kPackTitleCount> table;
        table[0] = "Preset";
        for (int i = 1; i < kPackTitleCount; ++i) {
            if (const auto* package = ContentManifest::Shared().FindByPcmIndex(i)) {
                table[static_cast<std::size_t>(i)] = package->title;
            }
        }
        return table;
    }();
    // Both bounds are tested before the cast, as a negative index would otherwise become a huge
    // one.
    return index >= 0 && index < kPackTitleCount ? titles[static_cast<std::size_t>(index)].c_str() : "";
}
