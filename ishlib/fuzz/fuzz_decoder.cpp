// libFuzzer target: any bytes as ish text (also as a wrapping channel passes it), through the decoder, the
// file list and a restore.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "decoder.h"
#include "filelist.h"
#include "ish/ish.h"
#include "reading/lines.h"

namespace fs = std::filesystem;

namespace {

// Keeps what a section writes in memory and checks what the decoder promises.
class CheckingSink : public ish::detail::SectionSink
{
public:
    Action begin(const ish::detail::Header &h) override
    {
        if (m_open)
            std::abort(); // one section at a time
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

void feed(ish::detail::Decoder &decoder, const std::uint8_t *data, std::size_t size, std::size_t cut)
{
    ish::detail::LineSplitter splitter;
    const auto line = [&](const unsigned char *p, std::size_t n) { decoder.line(p, n); };
    const auto rows = [&](const unsigned char *from, const unsigned char *to) { return decoder.rows(from, to); };
    // Two uneven pieces, so lines cross piece boundaries.
    splitter.feed(data, cut, line, decoder.rowLength(), rows);
    splitter.feed(data + cut, size - cut, line, decoder.rowLength(), rows);
    splitter.finish(line);
}

// Decodes the text, reading it again when a damaged section asks, as a restore of a file does.
void decode(const std::uint8_t *data, std::size_t size, std::size_t cut)
{
    CheckingSink sink;
    ish::detail::Decoder decoder(sink);
    int rereads = 0;
    decoder.setReread([&] {
        if (++rereads > 16)
            return false;
        feed(decoder, data, size, size - cut);
        return true;
    });
    feed(decoder, data, size, cut);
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

// A folder of this process for the restores, and its parent, which must stay as it is.
const fs::path &outFolder()
{
    static const fs::path out = [] {
        std::string pattern = (fs::temp_directory_path() / "ishfuzz.XXXXXX").string();
        const fs::path base = ::mkdtemp(pattern.data());
        fs::create_directory(base / "out");
        return base / "out";
    }();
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
    // The public calls, on a file in memory.
    const int fd = ::memfd_create("ishfuzz", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    if (::write(fd, data, size) == static_cast<ssize_t>(size)) {
        const std::string path = "/proc/self/fd/" + std::to_string(fd);
        const std::size_t bufSize = size > 0 ? 1 + data[size - 1] * 8 : 1024;
        std::string buffer(bufSize + 8, '\x7f');
        const ish::Result r = ish::detail::fileList(path, buffer.data(), bufSize);
        if (buffer[bufSize] != '\x7f')
            std::abort(); // wrote past the size
        if (r == ish::Result::Ok && std::memchr(buffer.data(), '\0', bufSize) == nullptr)
            std::abort(); // no NUL within the size
        ish::DefaultAnswers ui;
        const fs::path &out = outFolder();
        ish::run(path + " /a /f=" + out.string(), ui);
        for (const auto &entry : fs::directory_iterator(out.parent_path()))
            if (entry.path() != out)
                std::abort(); // a restore wrote outside its folder
        for (const auto &entry : fs::directory_iterator(out))
            if (entry.path().filename().string().ends_with(".ishtmp"))
                std::abort(); // a temporary file outlived its run
        std::error_code ec;
        for (const auto &entry : fs::directory_iterator(out))
            fs::remove_all(entry.path(), ec);
    }
    ::close(fd);
    return 0;
}
