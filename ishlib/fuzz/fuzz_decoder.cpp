// libFuzzer target: any bytes as ish text (decoder, also wrapped; file list) and as a command line (parser).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "commandline.h"
#include "decoder.h"
#include "ish/ish.h"
#include "text.h"

namespace {

// Keeps what a section writes in memory and checks what the decoder promises.
class CheckingSink : public ish::detail::SectionSink
{
public:
    Action begin(const ish::detail::Header &h) override
    {
        m_size = h.size;
        m_written = 0;
        m_open = true;
        // Large claimed sizes are still decoded; only the count is kept.
        return Action::Write;
    }
    bool write(const unsigned char *data, std::size_t size) override
    {
        if (!m_open)
            std::abort();
        volatile unsigned char sink = size ? data[size - 1] : 0;
        (void)sink;
        m_written += size;
        if (m_written > m_size)
            std::abort(); // never more than the header's size
        return true;
    }
    void end(const ish::detail::Header &, ish::detail::SectionEnd how, std::uint64_t) override
    {
        if (!m_open)
            std::abort();
        if (how == ish::detail::SectionEnd::Ok && m_written != m_size)
            std::abort(); // a finished file is whole
        m_open = false;
    }

private:
    std::uint64_t m_size = 0;
    std::uint64_t m_written = 0;
    bool m_open = false;
};

void decode(const unsigned char *data, std::size_t size, std::size_t cut)
{
    CheckingSink sink;
    ish::detail::Decoder decoder(sink);
    ish::detail::LineSplitter splitter;
    // Feed in two uneven pieces so lines cross piece boundaries.
    cut = std::min(cut, size);
    const auto line = [&](const unsigned char *p, std::size_t n) { decoder.line(p, n); };
    const auto rows = [&](const unsigned char *from, const unsigned char *to) { return decoder.rows(from, to); };
    splitter.feed(data, cut, line, decoder.rowLength(), rows);
    splitter.feed(data + cut, size - cut, line, decoder.rowLength(), rows);
    splitter.finish(line);
    decoder.finish();
    (void)decoder.noSectionResult();
}

// The input as a channel that wraps would pass it on: lines broken every `width` bytes, each piece
// after the first quoted or not, soft breaks marked with a space or not, so that ish text among the
// inputs reaches the joining of rows.
std::string wrapped(const unsigned char *data, std::size_t size, unsigned char how)
{
    const std::size_t width = 20 + how % 81;
    std::string out;
    std::size_t column = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const char c = static_cast<char>(data[i]);
        if (c == '\n') {
            column = 0;
        } else if (column == width) {
            out += (how & 0x40) ? " \n" : "\n";
            if (how & 0x80)
                out += "> ";
            column = 0;
        }
        out.push_back(c);
        if (c != '\n')
            ++column;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    decode(data, size, size > 0 ? data[0] % (size + 1) : 0);
    if (size > 1) {
        const std::string w = wrapped(data, size, data[size - 1]);
        decode(reinterpret_cast<const unsigned char *>(w.data()), w.size(), w.size() / 2);
    }
    {
        // The file list through the public call, from a file in memory.
        const int fd = ::memfd_create("ishfuzz", MFD_CLOEXEC);
        if (fd >= 0) {
            if (::write(fd, data, size) == static_cast<ssize_t>(size)) {
                const std::string path = "/proc/self/fd/" + std::to_string(fd);
                const std::size_t bufSize = size > 0 ? 1 + data[size - 1] * 8 : 1024;
                std::string buffer(bufSize + 8, '\x7f');
                const std::uint16_t r = ish::fileList(path, buffer.data(), bufSize);
                if (buffer[bufSize] != '\x7f')
                    std::abort(); // wrote past the size
                if (r == 0 && std::memchr(buffer.data(), '\0', bufSize) == nullptr)
                    std::abort(); // no NUL within the size
            }
            ::close(fd);
        }
    }
    {
        ish::detail::CommandLine cmd;
        std::string bad;
        (void)ish::detail::parseCommandLine(std::string_view(reinterpret_cast<const char *>(data), size), cmd, bad);
    }
    return 0;
}
