#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace ish::detail {

// A letter of either row alphabet, as a canonical byte.
bool isRowLetter(unsigned char c);
// How many row letters stand at p.
std::size_t letterRun(const unsigned char *p, std::size_t n);

// Where a Rejoiner offers the rows it puts together.
class RejoinTarget
{
public:
    // Letters in a data row of the section being read, 0 while no data rows are taken.
    virtual std::size_t joinLength() const = 0;
    // true when the letters make a data row whose check holds; the row is then taken.
    virtual bool joinedRow(const unsigned char *letters) = 0;
    // false when the letters cannot start a row that joinedRow() would take, told cheaply: asked first of
    // the letters a failed join slides to, most of which start no row.
    virtual bool mayStartRow(const unsigned char *) const { return true; }
    // The same for the 100 letters of a header row, without its '#'.
    virtual bool joinedHeader(const unsigned char *letters) = 0;

protected:
    ~RejoinTarget() = default;
};

// The letter a pager puts before each line it wrapped (mutt's pager marks them so on the screen).
constexpr unsigned char kPagerMark = '+';

// Puts back rows that a channel broke across lines (wrapping at any letter, soft breaks, quoting or form
// feeds before the pieces) or ran together on one line: step 10 of 4.2 in docs/ish-format.md, and 4.4.
// Lines come in as canonical bytes; whatever is no row letter separates pieces, and a '#' before a
// letter starts the pieces of a header row. Pieces are joined in order while their letters add up to a row, and a join
// counts only when the row's check holds: a wrong join costs a check, never a wrong row.
//
// Where a join fails, the next letter is tried as a row start, and so on: stray letters, words of a
// title line and rows run together after other letters then cost only the rows they touch. Each letter
// held starts at most two offers (as it stands, without the pager's marks; one with a '-' pdftotext
// dropped only where a piece or a row ends), so the work per line is bounded by its letters. A data row from a data
// piece never goes on past the start of a header piece: the pieces before it that cannot make a row are dropped at
// once. A header piece that fails as a header row is tried as a data row from the same letter, across the
// '#' of the pieces after it: an editor's fill prefix puts a '#' before every line.
//
// Memory stays bounded: pieces are resolved as each line comes, so at most one row plus one line of
// letters is held (a line is at most LineSplitter::kMaxLine bytes).
class Rejoiner
{
public:
    explicit Rejoiner(RejoinTarget &target) : m_target(&target) {}
    // Where the rows go from now on.
    void offerTo(RejoinTarget &target) { m_target = &target; }

    // Takes the pieces of one line. `tried`: the line as it stands was already offered as a whole row,
    // so it is not offered again alone. Returns the rows it completed.
    int feed(const unsigned char *p, std::size_t n, bool tried);
    // No row continues past this point (a title line, the end of the text): what is held is offered as
    // far as it goes, then dropped. Returns the rows it completed.
    int end();
    // Drops the pieces held at once (the text goes on elsewhere).
    void clear();
    // Letters held now, for tests of the bound.
    std::size_t held() const { return m_letters.size() - m_head; }

private:
    struct Piece
    {
        std::uint32_t len;
        bool header; // a '#' stands before it
        bool tried;  // a whole line already offered as a row
        bool mark;   // begins a line with the pager's mark
    };
    // The forms a row starting at a letter is offered in; a bit each in m_offered, by kind.
    enum Form : unsigned
    {
        kAsItStands = 1,
        kDashDropped = 2, // its last letter a '-' that pdftotext dropped
        kUnmarked = 4,    // without the pager's marks before its later pieces
        kHeaderForms = 8, // the same bits shifted, for a header row
    };
    enum class Offer
    {
        Taken,
        Failed,
        Waiting, // more letters may still come for it
        Blocked, // a header piece comes before it has its letters
    };

    void add(const unsigned char *p, std::size_t n, bool header, bool tried, bool mark);
    int resolve();
    Offer offerAt(bool header, std::size_t need);
    bool offer(bool header, const unsigned char *letters);
    void dropFront();
    void consume(std::size_t letters);

    RejoinTarget *m_target; // a pointer, so that a joiner's state can be copied into another's
    std::string m_letters;  // letters of the pieces held, from m_head on
    std::size_t m_head = 0;
    std::vector<Piece> m_pieces; // from m_first on
    std::size_t m_first = 0;
    std::size_t m_headerPieces = 0; // pieces held from m_first on with a '#' before them
    std::size_t m_markedPieces = 0; // and those that begin a line with the pager's mark
    std::string m_trial;
    unsigned m_offered = 0;    // Form bits of what was offered at m_head
    bool m_dashShared = false; // the row just taken ended inside a piece with a '-'
    bool m_prefixed = false;   // a data row was read across '#'s: they are a fill prefix
    bool m_slid = false;       // the first letter held was slid to inside its piece
    bool m_ending = false;     // no more letters come for what is held
};

// The joining of lines that read two ways. The letters of a row may spell a named character reference
// (`&gt;`, about one row in 250000) by chance, and a web page writes one where a character stands. Where a
// line holds one, each reading goes on in a joiner of its own, the line as it stands in one and with the
// references read in the other, every later line going to both, until one of them takes a row the other
// does not: that one goes on alone. A row both take is placed once. Once the references read won, the
// text is a page's, and its lines are read that way only; without such lines one joiner works.
class Joining final : private RejoinTarget
{
public:
    enum Reading : unsigned
    {
        kAsItStands = 1,
        kReferencesRead = 2,
        kEither = 3, // a line that reads one way: to every joiner at work
    };
    // Alone, a joiner offers its rows straight to `target`; while two go on, through this.
    explicit Joining(RejoinTarget &target) : m_target(target), m_joiners{Rejoiner(target), Rejoiner(target)} {}

    // Where a line with a named reference comes: whether both readings go on from here, each fed its
    // own form of the line, or the text has shown itself a page's and reads one way (kEither).
    bool fork();
    // The pieces of one line, for the joiners of `reading` (Rejoiner::feed).
    int feed(Reading reading, const unsigned char *p, std::size_t n, bool tried)
    {
        return m_forked ? feedBoth(reading, p, n, tried) : m_joiners[m_alone].feed(p, n, tried);
    }
    // After each line: a reading that took a row the other did not goes on alone.
    void settle()
    {
        if (m_forked)
            settleFork();
    }
    void end();
    void clear();
    // Letters held by the joiners of `reading`, the most of them.
    std::size_t held(Reading reading = kEither) const;

private:
    std::size_t joinLength() const override { return m_target.joinLength(); }
    bool joinedRow(const unsigned char *letters) override { return once(letters, false); }
    bool mayStartRow(const unsigned char *letters) const override { return m_target.mayStartRow(letters); }
    bool joinedHeader(const unsigned char *letters) override { return once(letters, true); }
    bool once(const unsigned char *letters, bool header);
    int feedBoth(Reading reading, const unsigned char *p, std::size_t n, bool tried);
    void settleFork();
    void keep();

    RejoinTarget &m_target;
    // By reading: 0 as it stands, 1 with the references read.
    Rejoiner m_joiners[2];
    std::size_t m_rows[2] = {0, 0}; // rows each took since the fork
    int m_alone = 0;                // the one at work while not forked
    bool m_forked = false;
    unsigned m_lines = 0;                       // lines read since the fork
    std::set<std::string, std::less<>> m_taken; // rows taken since the fork, a header row with its '#'
};

} // namespace ish::detail
