#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "checks.h"
#include "format.h"
#include "rejoin.h"
#include "text.h"

namespace ish::detail {

enum class SectionEnd
{
    Ok,
    Uncorrectable,
    Aborted
};

// Receives the sections a Decoder finds.
class SectionSink
{
public:
    enum class Action
    {
        Write,
        Skip
    };
    virtual ~SectionSink() = default;
    virtual Action begin(const Header &h) = 0;
    // Room for `size` bytes that the next write() then hands back, saving a copy; nullptr for none.
    virtual unsigned char *reserve(std::size_t) { return nullptr; }
    // false stops this section (the sink keeps its own reason); the decoder then calls end(Aborted).
    virtual bool write(const unsigned char *data, std::size_t size) = 0;
    // `rebuilt`: rows that parity put back; `damaged`: rows seen that failed their check.
    virtual void end(const Header &h, SectionEnd how, std::uint64_t rebuilt) = 0;
};

// Reads ish text line by line and hands the files it holds to a sink. Memory stays at two blocks.
class Decoder : private RejoinTarget
{
public:
    explicit Decoder(SectionSink &sink);

    void line(const unsigned char *p, std::size_t n);
    // Takes the clean rows of the current section straight from the text at [p, end), each followed by
    // its line end, and returns where the first other line begins; the rest goes through line().
    const unsigned char *rows(const unsigned char *p, const unsigned char *end);
    // End of the text: sections still open are finished with what came.
    void finish();
    // Stops at once; an open section ends as Aborted.
    void abort();

    int sections() const { return m_sections; }
    // The length of the rows being read now, 0 when none are.
    std::size_t rowLength() const { return m_active && !m_done && m_writing ? m_chars : 0; }
    // What a text with no section means: kNotArchive, kNoHeader, kHeaderCrc, kHeaderBroken or kVersion.
    std::uint16_t noSectionResult() const;

private:
    struct Block
    {
        std::uint64_t index = 0;
        std::uint64_t present = 0;
        std::uint64_t dataMask = 0; // the data rows this block has
        std::array<std::uint64_t, (kBlockData + 2) * kParityWords> words{};
        unsigned char *row(int j) { return reinterpret_cast<unsigned char *>(words.data() + j * kParityWords); }
    };

    // true when the row's check held. A row put together from pieces counts as a broken header only
    // when it also looks like one, since pieces of other text are tried too.
    bool headerRow(const unsigned char *text, bool joined = false);
    void splitLine(const unsigned char *p, std::size_t n);
    // Reads a line of another encoding; false when no encoding reads it.
    bool recoded(const unsigned char *p, std::size_t n, bool taking);
    std::size_t joinLength() const override { return rowLength(); }
    bool joinedRow(const unsigned char *letters) override;
    bool joinedHeader(const unsigned char *letters) override { return headerRow(letters, true); }
    void start(const Header &h);
    bool dataRow(const unsigned char *text);
    void place(std::uint16_t seq, const unsigned char *payload);
    int rowsIn(std::uint64_t block) const;
    bool complete(const Block &b) const { return (b.present & b.dataMask) == b.dataMask; }
    void setIndex(Block &b, std::uint64_t index);
    void flushCurrent(bool force);
    bool rebuild(Block &b);
    void writeBlock(Block &b);
    void endSection(SectionEnd how);
    void closeOpen();

    SectionSink &m_sink;
    Recoder m_recoder;
    std::string m_canon;
    std::string m_pieceText;
    int m_lastEncoding = 0;
    Rejoiner m_rejoin{*this};

    // Header rows being gathered.
    std::array<std::array<unsigned char, kPayload7>, 16> m_pending{};
    unsigned m_pendingMask = 0;
    int m_pendingCount = 0;

    bool m_active = false; // a header has been read and its rows are being taken
    bool m_done = false;   // the active section has ended; its leftover rows are ignored
    bool m_writing = false;
    Header m_h;
    std::uint32_t m_tag = 0;
    std::uint32_t m_headerCrc = 0;
    bool m_eight = false;
    std::size_t m_payload = 0;
    std::size_t m_chars = 0;
    std::uint64_t m_blocks = 0;
    std::uint64_t m_dataRows = 0;
    Block m_block[2];
    int m_cur = 0;
    std::uint64_t m_written = 0;
    std::uint32_t m_crc = 0;
    WideCrc m_wide;
    std::uint64_t m_rebuilt = 0;
    std::string m_out;

    int m_sections = 0;
    std::uint64_t m_orphans = 0;
    bool m_sawBadCrc = false;
    bool m_sawBroken = false;
    bool m_sawNewer = false;
};

} // namespace ish::detail
