// Names of threads as the system shows them (/proc/self/task/*/comm). Linux keeps at most 15 bytes, so
// longer names are shortened the same way every time: a trailing " <number>" (a worker index) is kept
// and the text before it is cut at a character boundary, so the workers of one pool stay apart.
#pragma once

#include <string>
#include <string_view>

namespace orvane::platform::dispatch {

class ThreadName {
public:
    static std::string shorten(std::string_view name);
    // Names the calling thread; false when the system refused.
    static bool setCurrent(std::string_view name);
    static std::string current();
};

} // namespace orvane::platform::dispatch
