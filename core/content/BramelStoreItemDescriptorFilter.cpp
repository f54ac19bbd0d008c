/*
 * Sorts the listed package titles into filter lists once, at construction, and then answers counts
 * and titles for the current filter. Filter names are kept in button order beside a map from name
 * to titles, and both are filled together.
 */
#include "core/content/BramelStoreItemDescriptorFilter.h"

#include "core/content/BramelStoreItemDescriptor.h"

namespace {

// Category filters in button order, after "All" and "New".
const char* const kTagFilters[] = {"Extensions", "Essentials", "Keys", "Ensemble", "Synths"};

} // namespace

BramelStoreItemDescriptorFilter::BramelStoreItemDescriptorFilter() : currentFilter_(kAll) {
    const std::vector<std::string> all = BramelStoreItemDescriptor::allItemNames();
    filters_.push_back(kAll);
    descs_[kAll] = all;
    std::vector<std::string> fresh;
    for (const std::string& title : all) {
        if (BramelStoreItemDescriptor::isNewItem(title)) {
            fresh.push_back(title);
        }
    }
    // An empty category gets neither a button nor a list.
    if (!fresh.empty()) {
        filters_.push_back(kNew);
        descs_[kNew] = std::move(fresh);
    }
    for (const char* tag : kTagFilters) {
        std::vector<std::string> titles;
        for (const std::string& title : all) {
            // Compares text, not pointers. A title has one tag, so it joins at most one of these
            // categories.
            if (BramelStoreItemDescriptor::tag(title) == tag) {
                titles.push_back(title);
            }
        }
        if (!titles.empty()) {
            filters_.push_back(tag);
            descs_[tag] = std::move(titles);
        }
    }
}

std::size_t BramelStoreItemDescriptorFilter::numOfItems() const {
    // find leaves the map unchanged, and a filter without a list counts as 0 items.
    const auto found = descs_.find(currentFilter_);
    return found == descs_.end() ? 0 : found->second.size();
}

std::string BramelStoreItemDescriptorFilter::titleWithItemOrder(std::size_t position) const {
    const auto found = descs_.find(currentFilter_);
    if (found == descs_.end() || position >= found->second.size()) {
        return {};
    }
    return found->second[position];
}
