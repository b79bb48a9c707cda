#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "crc32c.h"
#include "header.h"
#include "ish/result.h"
#include "reading/reader.h"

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

// The rows of a piece of text decoded ahead, on another thread than the decoder's: every line of a row's
// length is decoded and its check worked out under seed 0, which any section's tag then turns into its
// own (crc32cShift). Decoder::rows() takes these instead of decoding the lines itself.
class DecodedRows
{
public:
    // For pieces of text of up to `most` bytes.
    explicit DecodedRows(std::size_t most);
    void decode(const unsigned char *text, std::size_t size);

private:
    friend class Decoder;
    struct Row
    {
        std::uint32_t at = 0;       // where the line starts in the text
        std::uint32_t syndrome = 0; // the check the row holds, xor its CRC under seed 0
        std::uint8_t chars = 0;
        bool ok = false; // the letters decode
        unsigned char bytes[kRowBuffer];
    };
    const unsigned char *m_text = nullptr;
    std::size_t m_size = 0;
    std::vector<Row> m_rows;
    std::size_t m_count = 0;
};

// Reads ish text line by line and hands the files it holds to a sink. Every good row counts wherever
// it stands: rows of up to kOpenBlocks blocks are held, so rows out of order by that much are placed as
// they come; a block is rebuilt from its parity once it must give way. A block that lacks too much to
// be rebuilt is asked of the whole text once more (a later copy of the section, its rows out of place),
// which is the only way a row from further off is found. Memory stays at the open blocks.
class Decoder final : private RowTarget
{
public:
    static constexpr int kOpenBlocks = 64;

    explicit Decoder(SectionSink &sink);

    // Feeds every line of the text through line() and rows() once more, from its start; false when it
    // cannot (a stream, a read error, cancelled). Without one a stuck section fails where it stands.
    using Reread = std::function<bool()>;
    void setReread(Reread reread) { m_reread = std::move(reread); }
    // True once a section that asked for the text again has ended: the rest of the text can be skipped.
    bool rereadDone() const { return sectionOver(); }

    void line(const unsigned char *p, std::size_t n);
    // Takes the clean rows of the current section straight from the text at [p, end), each followed by
    // its line end, and returns where the first other line begins; the rest goes through line().
    const unsigned char *rows(const unsigned char *p, const unsigned char *end);
    // The rows of the text about to be fed decoded ahead, or nullptr; rows() then takes them from there.
    void useDecoded(const DecodedRows *rows)
    {
        m_decoded = rows;
        m_cursor = 0;
    }
    // The text goes on elsewhere (a reading for headers jumped over rows): nothing joins across.
    void jumped() { m_reader->jumped(); }
    // End of the text: sections still open are finished with what came.
    void finish();
    // Stops at once; an open section ends as Aborted.
    void abort();

    int sections() const { return m_sections; }
    // The length of the rows being read now, 0 when none are.
    std::size_t rowLength() const { return taking() ? m_chars : 0; }
    // What a text with no section means: NotArchive, NoHeader, HeaderCrc, HeaderBroken or Version.
    Result noSectionResult() const;

private:
    struct Block
    {
        std::uint64_t index = 0;
        std::uint64_t present = 0;
        std::uint64_t dataMask = 0; // the data rows this block has
        std::array<std::uint64_t, (kBlockData + 2) * kParityWords> words{};
        // j is a row of the block, 0 to kRowQ.
        unsigned char *row(int j)
        {
            return reinterpret_cast<unsigned char *>(words.data() + static_cast<std::size_t>(j) * kParityWords);
        }
    };

    // true when the row's check held. A row put together from pieces counts as a broken header only
    // when it also looks like one, since pieces of other text are tried too.
    bool headerRow(const unsigned char *text, bool joined = false);
    // What the reading of lines asks (RowTarget).
    std::size_t joinLength() const override { return rowLength(); }
    bool joinedRow(const unsigned char *letters) override;
    bool mayStartRow(const unsigned char *letters) const override;
    bool joinedHeader(const unsigned char *letters) override { return headerRow(letters, true); }
    bool wholeHeader(const unsigned char *letters) override { return headerRow(letters); }
    Now now() const override { return {taking(), m_eight, rowLength()}; }
    bool beforeAnyHeader() const override { return m_state == State::Waiting; }
    void rowWithoutHeader() override { ++m_orphans; }
    bool titleAsWritten(const unsigned char *p, std::size_t n) const override;
    void start(const Header &h);
    bool dataRow(const unsigned char *text);
    const unsigned char *decodedRows(const unsigned char *p, const unsigned char *end);
    void place(std::uint16_t seq, const unsigned char *payload);
    std::uint64_t blockOf(std::uint64_t low);
    int rowsIn(std::uint64_t block) const;
    bool complete(const Block &b) const { return (b.present & b.dataMask) == b.dataMask; }
    bool rebuildable(const Block &b) const;
    Block &slot(std::uint64_t index) { return m_window[index & (m_width - 1)]; }
    void setIndex(Block &b, std::uint64_t index);
    void closeFront();
    void settle();
    void rebuild(Block &b);
    void writeBlock(Block &b);
    // `mayComeAgain`: the section failed only for want of the text read again, so a later copy of it in
    // the text may still restore it; it is not remembered as ended.
    void endSection(SectionEnd how, bool mayComeAgain = false);
    void closeOpen();
    static std::uint64_t identity(const Header &h) { return (std::uint64_t{h.tag()} << 32) | h.crc; }
    void remember(std::uint64_t id);

    SectionSink &m_sink;
    LineReader m_lines{*this};
    LineReader *m_reader = &m_lines; // another while the text is read again

    // Header rows being gathered.
    std::array<std::array<unsigned char, kPayload7>, 16> m_pending{};
    unsigned m_pendingMask = 0;
    unsigned m_pendingCount = 0;

    // Where the decoder stands with the section of the last header it read. start() moves any state to
    // Taking, or to Skipped when the sink passes over the section; endSection() moves Taking to Ended
    // (its last block written, beyond repair or aborted). Nothing goes back to Waiting.
    // The states past Taking are the ones a section is over in: one compare on the paths of every row.
    enum class State : std::uint8_t
    {
        Waiting, // no header read yet
        Taking,  // the section's rows are being taken
        Skipped, // the sink passed over the section; its rows are ignored
        Ended    // the section has ended; its leftover rows are ignored
    };
    bool taking() const { return m_state == State::Taking; }
    bool sectionOver() const { return m_state > State::Taking; }
    State m_state = State::Waiting;
    Header m_h;
    // The section's title line, plain and coloured, and its end line, once titleAsWritten() needs them.
    mutable std::array<std::string, 3> m_titles;
    mutable bool m_titlesMade = false;
    std::uint32_t m_tag = 0;
    std::uint32_t m_rowKey = 0; // the syndrome of this section's good rows (DecodedRows)
    std::uint32_t m_headerCrc = 0;
    bool m_eight = false;
    const std::uint8_t *m_lowBytes = kUnspreadNot.data(); // a row's first byte to its sequence's low byte
    std::size_t m_payload = 0;
    std::size_t m_chars = 0;
    std::uint64_t m_blocks = 0;
    std::uint64_t m_dataRows = 0;
    std::vector<Block> m_window; // block i in slot i % m_width
    std::uint64_t m_width = 1;   // blocks open at once: kOpenBlocks, fewer for a short section
    std::uint64_t m_next = 0;    // the first block not yet written
    std::uint64_t m_place = 0;   // where in the section the text is (blockOf)
    std::uint64_t m_jump = 0;    // a place the last row jumped to, unless the next agrees
    bool m_jumped = false;
    bool m_lossy = false; // rows of this section were passed over since the text was last read
    bool m_rereading = false;
    Reread m_reread;
    const DecodedRows *m_decoded = nullptr;
    std::size_t m_cursor = 0; // the first of m_decoded's rows not yet passed
    // Sections already ended: a later copy of one is a copy, not another file.
    std::unordered_set<std::uint64_t> m_finished;
    std::deque<std::uint64_t> m_finishedOrder;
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
