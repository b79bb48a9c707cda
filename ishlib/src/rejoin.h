#pragma once

#include <cstddef>
#include <cstdint>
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
    // The same for the 100 letters of a header row, without its '#'.
    virtual bool joinedHeader(const unsigned char *letters) = 0;

protected:
    ~RejoinTarget() = default;
};

// Puts back rows that a channel broke across lines (wrapping at any letter, soft breaks, quoting or form
// feeds before the pieces) or ran together on one line. Lines come in as canonical bytes; whatever is no
// row letter separates pieces, and a '#' before a letter starts the pieces of a header row. Pieces are
// joined in order while their letters add up to a row, and a join counts only when the row's check
// holds: a wrong join costs a check, never a wrong row. A join that fails drops its first piece (or one
// row's worth of a longer one) and the next piece is tried as a row start.
//
// Memory stays bounded: pieces are resolved as each line comes, so at most one row plus one line of
// letters is held (a line is at most LineSplitter::kMaxLine bytes).
class Rejoiner
{
public:
    explicit Rejoiner(RejoinTarget &target) : m_target(target) {}

    // Takes the pieces of one line. `tried`: the line as it stands was already offered as a whole row,
    // so it is not offered again alone. Returns the rows it completed.
    int feed(const unsigned char *p, std::size_t n, bool tried);
    // Drops the pieces held: no row continues past this point (a title line, the end of the text).
    void clear();
    // Letters held now, for tests of the bound.
    std::size_t held() const { return m_letters.size() - m_head; }

private:
    struct Piece
    {
        std::uint32_t len;
        bool header;
        bool tried;
    };

    void add(const unsigned char *p, std::size_t n, bool header, bool tried);
    int resolve();
    bool offer(bool header, const unsigned char *letters);
    void dropFront();
    void consume(std::size_t letters);

    RejoinTarget &m_target;
    std::string m_letters; // letters of the pieces held, from m_head on
    std::size_t m_head = 0;
    std::vector<Piece> m_pieces; // from m_first on
    std::size_t m_first = 0;
    std::string m_trial;
};

} // namespace ish::detail
