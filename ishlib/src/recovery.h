#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "errors.h"
#include "files.h"
#include "ish/result.h"

namespace ish::detail {

class Pool;
class Work;

// The code across the parts of a split file, in the GF(2^8) of the block parity (parity.h). Byte x of
// recovery part r is the sum over the data parts i of c(r, i) * D_i[x], each data part zero-padded to the
// part length, with
//
//     c(r, i) = (255 xor i) / ((255 - r) xor i)
//
// a Cauchy matrix whose columns are scaled so that recovery part 0 is the xor of the data parts. Every
// square piece of a Cauchy matrix can be inverted, and scaling keeps that, so the data parts that are
// lost, as many as there are recovery parts at hand, follow from the parts that came. Parts in all are at
// most 256: the 255 - r and the i must stay apart.
std::uint8_t recoveryCoefficient(int recovery, int data);

// The recovery parts' share of data part `data` at one place: out[r] += c(r, data) * bytes, for r from 0
// to `recoveryParts` - 1.
void addToRecovery(unsigned char *const *out, int recoveryParts, int data, const unsigned char *bytes,
                   std::size_t size);

// How the lost data parts of a split file are worked out from the parts at hand: each lost part is the sum
// of coefficient(k, u) * part used[u] over the parts used.
class Rebuild
{
public:
    // `have[p]` for each part p, the data parts first, then the recovery parts. None when fewer parts are
    // at hand than there are data parts.
    static std::optional<Rebuild> plan(int dataParts, const std::vector<bool> &have);

    const std::vector<int> &lost() const { return m_lost; }
    // The data parts at hand, then as many recovery parts as there are lost parts.
    const std::vector<int> &used() const { return m_used; }
    std::uint8_t coefficient(std::size_t lost, std::size_t used) const { return m_c[lost * m_used.size() + used]; }

private:
    std::vector<int> m_lost;
    std::vector<int> m_used;
    std::vector<std::uint8_t> m_c;
};

// Reads `size` bytes at `offset` of `fd`; false on a read error or when the file ends before them.
bool readFully(int fd, unsigned char *buffer, std::size_t size, std::uint64_t offset);

// A part as combineParts() reads it: `length` bytes at `at` of the file `fd`, zero past them; or, when
// `bytes` is set, the bytes at bytes + at.
struct PartSource
{
    int fd;
    std::uint64_t at;
    std::uint64_t length;
    const unsigned char *bytes = nullptr;
};
// A part as combineParts() writes it: its first `length` bytes at `at` of `file`.
struct PartTarget
{
    Writer *file;
    std::uint64_t at;
    std::uint64_t length;
};

// Works out target t = sum over the sources s of coefficients[t * sources + s] * source s, over `length`
// bytes, piece by piece (on the run's pool where it has one), writes each target as far as its length, and
// gives each target's CRC-32C of what was written. CannotRead when a source cannot be read whole, UserCancel
// when the run is cancelled, the code of `writing` when a target cannot be written.
Result combineParts(const std::vector<PartSource> &sources, const std::vector<PartTarget> &targets,
                    const std::vector<std::uint8_t> &coefficients, std::uint64_t length, Work &work, Writing writing,
                    std::vector<std::uint32_t> &crcs);

// combineParts() again and again with the same buffers, on `pool` (none: on the calling thread); `work`,
// when given, takes the progress and may cancel.
class PartCombiner
{
public:
    PartCombiner(Pool *pool, Work *work) : m_pool(pool), m_work(work) {}
    // The pieces, each a job, that `length` bytes of `targets` targets are worked out in.
    static std::size_t pieceBytes(std::size_t targets);
    static std::uint64_t pieces(std::size_t targets, std::uint64_t length)
    {
        return targets == 0 ? 0 : (length + pieceBytes(targets) - 1) / pieceBytes(targets);
    }
    // That work counted in the pool's create jobs (Pool::kCreateJobsPerThread): a piece reads and multiplies
    // a piece of each of `sources` sources, each about what a create job reads and encodes; counted at most
    // a thread's worth a piece, since a thread needs a piece of its own.
    static std::uint64_t createJobs(std::size_t sources, std::size_t targets, std::uint64_t length);
    Result run(const std::vector<PartSource> &sources, const std::vector<PartTarget> &targets,
               const std::vector<std::uint8_t> &coefficients, std::uint64_t length, Writing writing,
               std::vector<std::uint32_t> &crcs);

private:
    struct Slot
    {
        std::unique_ptr<unsigned char[]> out;
        std::vector<std::uint32_t> crc;
        bool failed = false;
    };
    Pool *m_pool;
    Work *m_work;
    std::size_t m_piece = 0;
    std::size_t m_outs = 0;
    std::vector<std::unique_ptr<unsigned char[]>> m_inputs;
    std::vector<Slot> m_slots;
};

} // namespace ish::detail
