/*
 * Decides whether a link may be opened and gives back the address to use. openableAddress() first
 * refuses malformed text, then goes by the scheme: web links pass unchanged, while file links and
 * bare names become a full path that must lie below the resource folder. Whatever fits none of
 * these yields nothing.
 */
#include "app/info/HelpLinkPolicy.h"

#include "platform/foundation/Bundle.h"

#include <algorithm>
#include <cctype>

namespace vesk::morv {

namespace {

constexpr const char* kFileScheme = "file://";

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// A scheme is letters, digits, '+', '-', '.' before the first ':' (starting with a letter).
std::optional<std::string> schemeOf(const std::string& link) {
    const auto colon = link.find(':');
    if (colon == std::string::npos || colon == 0)
        return std::nullopt;
    const std::string head = link.substr(0, colon);
    if (!std::isalpha(static_cast<unsigned char>(head[0])))
        return std::nullopt;
    for (unsigned char c : head)
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            return std::nullopt;
    return lowered(head);
}

// Both paths are made canonical first, so ".." and symbolic links are resolved before the
// comparison. They are compared part by part: with the folder /a/help, /a/help/x.md is inside but
// /a/help2/x.md is not, though its text begins the same. The folder itself does not count as
// inside.
bool inside(const std::filesystem::path& folder, const std::filesystem::path& path) {
    std::error_code error;
    const auto base = std::filesystem::weakly_canonical(folder, error);
    if (error)
        return false;
    const auto target = std::filesystem::weakly_canonical(path, error);
    if (error)
        return false;
    const auto [b, t] = std::mismatch(base.begin(), base.end(), target.begin(), target.end());
    return b == base.end() && t != target.end();
}

std::optional<std::string> fileAddress(const std::filesystem::path& folder,
                                       const std::filesystem::path& path) {
    if (!inside(folder, path))
        return std::nullopt;
    std::error_code error;
    return kFileScheme + std::filesystem::weakly_canonical(path, error).string();
}

} // namespace

std::optional<std::string> HelpLinkPolicy::openableAddress(const std::string& link,
                                                           const std::filesystem::path& resourceFolder) {
    if (link.empty() || link.front() == '-')
        return std::nullopt;
    // No spaces or control characters: an address is one plain token.
    for (unsigned char c : link)
        if (c <= ' ' || c == 0x7F)
            return std::nullopt;
    const std::filesystem::path folder =
        resourceFolder.empty() ? orvane::platform::foundation::Bundle::resourceDirectory() : resourceFolder;
    const auto scheme = schemeOf(link);
    if (!scheme) {
        // A name in the resource folder.
        if (link.front() == '/')
            return std::nullopt;
        return fileAddress(folder, folder / link);
    }
    if (*scheme == "http" || *scheme == "https") {
        const std::string rest = link.substr(scheme->size() + 1);
        if (!startsWith(rest, "//") || rest.size() <= 2)
            return std::nullopt;
        return link;
    }
    if (*scheme == "file") {
        if (!startsWith(lowered(link), kFileScheme))
            return std::nullopt;
        const std::string path = link.substr(std::char_traits<char>::length(kFileScheme));
        if (path.empty() || path.front() != '/' || path.find('%') != std::string::npos)
            return std::nullopt;
        return fileAddress(folder, path);
    }
    return std::nullopt;
}

} // namespace vesk::morv
