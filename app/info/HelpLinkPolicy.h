// Which addresses the help viewer loads and hands to the user's browser. Links may come from a
// downloaded file, so only web addresses (http, https) and files inside our own resource folder pass;
// a link without a scheme names a file of the resource folder. Everything else is refused.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vesk::morv {

class HelpLinkPolicy {
public:
    // The address to load, or nothing when the link is refused. `resourceFolder` empty: the bundle's.
    static std::optional<std::string> openableAddress(const std::string& link,
                                                      const std::filesystem::path& resourceFolder = {});
};

} // namespace vesk::morv
