#include "recovery.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <unistd.h>

#include "crc32c.h"
#include "parity.h"
#include "pool.h"
#include "work.h"

namespace ish::detail {

std::uint8_t recoveryCoefficient(int recovery, int data)
{
    const auto x = static_cast<std::uint8_t>(255 - recovery);
    const auto y = static_cast<std::uint8_t>(data);
    return gfDiv(static_cast<std::uint8_t>(255 ^ y), static_cast<std::uint8_t>(x ^ y));
}

void addToRecovery(unsigned char *const *out, int recoveryParts, int data, const unsigned char *bytes, std::size_t size)
{
    for (int r = 0; r < recoveryParts; ++r)
        gfMulAdd(out[r], bytes, recoveryCoefficient(r, data), size);
}

std::optional<Rebuild> Rebuild::plan(int dataParts, const std::vector<bool> &have)
{
    Rebuild plan;
    for (int i = 0; i < dataParts; ++i)
        (have[static_cast<std::size_t>(i)] ? plan.m_used : plan.m_lost).push_back(i);
    std::vector<int> recovery; // taken, as recovery indexes
    for (std::size_t p = static_cast<std::size_t>(dataParts); p < have.size() && recovery.size() < plan.m_lost.size();
         ++p)
        if (have[p])
            recovery.push_back(static_cast<int>(p) - dataParts);
    if (recovery.size() < plan.m_lost.size())
        return std::nullopt;
    const std::size_t m = plan.m_lost.size();
    for (int r : recovery)
        plan.m_used.push_back(dataParts + r);

    // The recovery parts taken, less the share of the data parts at hand, are A times the lost parts, with
    // A[r][j] = c(recovery r, lost j). Gauss-Jordan gives the inverse of A.
    std::vector<std::uint8_t> a(m * m);
    std::vector<std::uint8_t> inv(m * m, 0);
    for (std::size_t r = 0; r < m; ++r) {
        for (std::size_t j = 0; j < m; ++j)
            a[r * m + j] = recoveryCoefficient(recovery[r], plan.m_lost[j]);
        inv[r * m + r] = 1;
    }
    for (std::size_t col = 0; col < m; ++col) {
        std::size_t pivot = col;
        while (a[pivot * m + col] == 0)
            ++pivot; // there is one: every square piece of the matrix can be inverted
        for (std::size_t k = 0; k < m; ++k) {
            std::swap(a[col * m + k], a[pivot * m + k]);
            std::swap(inv[col * m + k], inv[pivot * m + k]);
        }
        const std::uint8_t scale = gfDiv(1, a[col * m + col]);
        for (std::size_t k = 0; k < m; ++k) {
            a[col * m + k] = gfMul(a[col * m + k], scale);
            inv[col * m + k] = gfMul(inv[col * m + k], scale);
        }
        for (std::size_t row = 0; row < m; ++row) {
            const std::uint8_t f = a[row * m + col];
            if (row == col || f == 0)
                continue;
            for (std::size_t k = 0; k < m; ++k) {
                a[row * m + k] ^= gfMul(f, a[col * m + k]);
                inv[row * m + k] ^= gfMul(f, inv[col * m + k]);
            }
        }
    }

    // Lost part j = sum over r of inv[j][r] * (R_r + sum over data i at hand of c(r, i) * D_i).
    const std::size_t kept = plan.m_used.size() - m;
    plan.m_c.assign(m * plan.m_used.size(), 0);
    for (std::size_t j = 0; j < m; ++j)
        for (std::size_t r = 0; r < m; ++r) {
            const std::uint8_t f = inv[j * m + r];
            plan.m_c[j * plan.m_used.size() + kept + r] = f;
            for (std::size_t u = 0; u < kept; ++u)
                plan.m_c[j * plan.m_used.size() + u] ^= gfMul(f, recoveryCoefficient(recovery[r], plan.m_used[u]));
        }
    return plan;
}

bool readFully(int fd, unsigned char *buffer, std::size_t size, std::uint64_t offset)
{
    std::size_t have = 0;
    while (have < size) {
        const ssize_t n = ::pread(fd, buffer + have, size - have, static_cast<off_t>(offset + have));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        have += static_cast<std::size_t>(n);
    }
    return true;
}

std::size_t PartCombiner::pieceBytes(std::size_t targets)
{
    // Every piece of every target in the cache at once: the pieces shrink as the targets grow in number.
    return std::clamp<std::size_t>((std::size_t{1} << 20) / std::max<std::size_t>(targets, 1) / 64 * 64, 4096, 1 << 16);
}

std::uint64_t PartCombiner::createJobs(std::size_t sources, std::size_t targets, std::uint64_t length)
{
    return pieces(targets, length) * std::min<std::uint64_t>(sources, Pool::kCreateJobsPerThread);
}

Result PartCombiner::run(const std::vector<PartSource> &sources, const std::vector<PartTarget> &targets,
                         const std::vector<std::uint8_t> &coefficients, std::uint64_t length, Writing writing,
                         std::vector<std::uint32_t> &crcs)
{
    const std::size_t outs = targets.size();
    crcs.assign(outs, 0);
    if (outs == 0 || length == 0)
        return Result::Ok;
    const std::size_t piece = pieceBytes(outs);
    const std::uint64_t count = pieces(outs, length);
    Pool *pool = count > 1 ? m_pool : nullptr;
    const std::size_t workers = pool ? static_cast<std::size_t>(pool->threads()) : 1;
    const std::size_t slots = static_cast<std::size_t>(std::min<std::uint64_t>(count, 2 * workers));
    // Buffers kept from one run to the next, for one that combines a part piece by piece as it comes.
    if (m_inputs.size() < workers || m_piece < piece || m_slots.size() < slots || m_outs < outs) {
        m_piece = std::max(m_piece, piece);
        m_outs = std::max(m_outs, outs);
        m_inputs.resize(std::max(m_inputs.size(), workers));
        for (auto &in : m_inputs)
            in.reset(new unsigned char[m_piece]);
        m_slots.resize(std::max(m_slots.size(), slots));
        for (Slot &s : m_slots) {
            s.out.reset(new unsigned char[m_outs * m_piece]);
            s.crc.resize(m_outs);
        }
    }
    const auto sizeOf = [&](std::uint64_t k) {
        return static_cast<std::size_t>(std::min<std::uint64_t>(piece, length - k * piece));
    };
    const auto combine = [&](std::uint64_t k, Slot &s, unsigned char *in) {
        const std::uint64_t at = k * piece;
        const std::size_t size = sizeOf(k);
        s.failed = false;
        for (std::size_t t = 0; t < outs; ++t)
            std::memset(s.out.get() + t * piece, 0, size);
        for (std::size_t src = 0; src < sources.size(); ++src) {
            const PartSource &from = sources[src];
            if (at >= from.length)
                continue;
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(size, from.length - at));
            const unsigned char *bytes = from.bytes ? from.bytes + from.at + at : in;
            if (!from.bytes && !readFully(from.fd, in, n, from.at + at)) {
                s.failed = true;
                return;
            }
            for (std::size_t t = 0; t < outs; ++t)
                gfMulAdd(s.out.get() + t * piece, bytes, coefficients[t * sources.size() + src], n);
        }
        for (std::size_t t = 0; t < outs; ++t) {
            const std::uint64_t mine = targets[t].length > at ? targets[t].length - at : 0;
            s.crc[t] =
                crc32c(0, s.out.get() + t * piece, static_cast<std::size_t>(std::min<std::uint64_t>(size, mine)));
        }
    };
    // In order on this thread: the pieces written and their CRCs joined.
    const auto take = [&](std::uint64_t k, const Slot &s) -> Result {
        if (s.failed)
            return Result::CannotRead;
        const std::uint64_t at = k * piece;
        for (std::size_t t = 0; t < outs; ++t) {
            if (targets[t].length <= at)
                continue;
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(sizeOf(k), targets[t].length - at));
            if (const int e = targets[t].file->pwrite(s.out.get() + t * piece, n, targets[t].at + at))
                return writeError(writing, e);
            crcs[t] = crc32cShift(crcs[t], n) ^ s.crc[t];
        }
        return !m_work || m_work->advance(0) ? Result::Ok : Result::UserCancel;
    };
    if (!pool) {
        for (std::uint64_t k = 0; k < count; ++k) {
            combine(k, m_slots[0], m_inputs[0].get());
            if (const Result r = take(k, m_slots[0]); r != Result::Ok)
                return r;
        }
        return Result::Ok;
    }
    Jobs jobs(*pool, slots, count, [&](std::uint64_t k, std::size_t slot, int worker) {
        combine(k, m_slots[slot], m_inputs[static_cast<std::size_t>(worker)].get());
    });
    for (std::uint64_t k = 0; k < count; ++k)
        if (const Result r = take(k, m_slots[jobs.next()]); r != Result::Ok)
            return r;
    return Result::Ok;
}

Result combineParts(const std::vector<PartSource> &sources, const std::vector<PartTarget> &targets,
                    const std::vector<std::uint8_t> &coefficients, std::uint64_t length, Work &work, Writing writing,
                    std::vector<std::uint32_t> &crcs)
{
    PartCombiner combiner(
        work.pool(PartCombiner::createJobs(sources.size(), targets.size(), length), Pool::kCreateJobsPerThread), &work);
    return combiner.run(sources, targets, coefficients, length, writing, crcs);
}

} // namespace ish::detail
