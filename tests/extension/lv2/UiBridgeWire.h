// The records a test host and its window process (orvane-lv2-ui-bridge) exchange over a pair of pipes, as
// hosts that run plug-in windows in a process of their own do: the window's writes to the plug-in's ports
// go one way, the plug-in's port events the other. URIDs are the host's: the window process asks for each
// one over the pipe, so an atom crosses unchanged. Every record is a header and `size` bytes.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace lv2test::bridge {

enum class Tag : std::uint32_t {
    // window process -> host
    Map = 1,    // bytes: a URI; answered with MapAnswer
    Write = 2,  // a: window, b: port, c: protocol URID; bytes: the buffer
    Opened = 3, // a: window, b: 1 when it opened; bytes: why not
    Closed = 4, // a: window
    // host -> window process
    MapAnswer = 101, // a: the URID
    Event = 102,     // a: window, b: port, c: format URID; bytes: the buffer
    Open = 103,      // a: window; bytes: the file the window writes its view tree into (may be empty)
    Close = 104,     // a: window
    Quit = 105,
    Resize = 106, // a: window, b: width, c: height (pixels)
};

struct Header {
    Tag tag;
    std::uint32_t a = 0, b = 0, c = 0;
    std::uint32_t size = 0;
};

struct Record {
    Header header;
    std::vector<std::uint8_t> bytes;
    std::string text() const { return std::string(bytes.begin(), bytes.end()); }
};

// One record as bytes.
inline std::vector<std::uint8_t> encode(Tag tag, std::uint32_t a = 0, std::uint32_t b = 0,
                                        std::uint32_t c = 0, const void* data = nullptr,
                                        std::uint32_t size = 0) {
    Header h{tag, a, b, c, size};
    std::vector<std::uint8_t> out(sizeof h + size);
    std::memcpy(out.data(), &h, sizeof h);
    if (size > 0)
        std::memcpy(out.data() + sizeof h, data, size);
    return out;
}

// Whole records out of bytes read from a pipe; what is left of a record waits for more bytes.
class Reader {
public:
    void add(const std::uint8_t* data, std::size_t size) { buffer_.insert(buffer_.end(), data, data + size); }
    bool next(Record& out) {
        if (buffer_.size() < sizeof(Header))
            return false;
        Header h;
        std::memcpy(&h, buffer_.data(), sizeof h);
        if (buffer_.size() < sizeof h + h.size)
            return false;
        out.header = h;
        out.bytes.assign(buffer_.begin() + sizeof h, buffer_.begin() + sizeof h + h.size);
        buffer_.erase(buffer_.begin(), buffer_.begin() + sizeof h + h.size);
        return true;
    }
    // Reads what `fd` has now (or waits for it when the descriptor blocks); false at its end or on an error.
    bool fill(int fd) {
        std::uint8_t chunk[65536];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0)
            add(chunk, static_cast<std::size_t>(n));
        return n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR));
    }

private:
    std::vector<std::uint8_t> buffer_;
};

// Writes all of `bytes` to a blocking descriptor.
inline bool writeAll(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace lv2test::bridge
