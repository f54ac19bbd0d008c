/*
 * Fits thread names into the system's limit before setting them, and reads the current name back.
 * Shortening splits off a trailing worker number, cuts the text before it and joins the two again.
 */
#include "platform/dispatch/ThreadName.h"

#include "platform/dispatch/DispatchConstants.h"

#include <pthread.h>

namespace orvane::platform::dispatch {

namespace {

// The longest prefix of `text` of at most `bytes` bytes that does not end inside a UTF-8 sequence.
std::string_view utf8Prefix(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes) {
        return text;
    }
    std::size_t cut = bytes;
    // text[cut] is the first byte left out; if it is a continuation byte (10xxxxxx), the cut falls
    // inside a character and moves back to its start.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return text.substr(0, cut);
}

// The trailing " <digits>" of a name, or empty.
std::string_view numberSuffix(std::string_view name) {
    std::size_t i = name.size();
    while (i > 0 && name[i - 1] >= '0' && name[i - 1] <= '9') {
        --i;
    }
    // Digits count only after a space with something before them, so "take12" and "12" have no
    // suffix.
    if (i == name.size() || i == 0 || name[i - 1] != ' ') {
        return {};
    }
    return name.substr(i - 1);
}

} // namespace

std::string ThreadName::shorten(std::string_view name) {
    if (name.size() <= kMaxThreadNameBytes) {
        return std::string(name);
    }
    const std::string_view suffix = numberSuffix(name);
    if (suffix.empty() || suffix.size() >= kMaxThreadNameBytes) {
        return std::string(utf8Prefix(name, kMaxThreadNameBytes));
    }
    // "global.default 3" has 16 bytes: the suffix takes 2, the text is cut to 13, giving
    // "global.defaul 3".
    std::string_view prefix =
        utf8Prefix(name.substr(0, name.size() - suffix.size()), kMaxThreadNameBytes - suffix.size());
    while (!prefix.empty() && prefix.back() == ' ') {
        prefix.remove_suffix(1);
    }
    return std::string(prefix) + std::string(suffix);
}

bool ThreadName::setCurrent(std::string_view name) {
    return ::pthread_setname_np(::pthread_self(), shorten(name).c_str()) == 0;
}

std::string ThreadName::current() {
    char buffer[kMaxThreadNameBytes + 1] = {};
    if (::pthread_getname_np(::pthread_self(), buffer, sizeof buffer) != 0) {
        return {};
    }
    return buffer;
}

} // namespace orvane::platform::dispatch
