// SPDX-License-Identifier: GPL-3.0-or-later
// A meter's ledger against any sequence numbers the network can send:
// nothing crashes or overflows, whatever the region' bytes hold; a real
// session's readings, going on by one or jumping ahead, delivered again,
// read back as after a restart or taken back after a failed write, are
// each written the first time they come, whatever a few forged numbers do
// among them; the reading written last is a repeat when it comes again;
// no verdict counts a negative or absurd number of readings missing.
//
// Input: from the front, the bytes the ledger's slots start with; from the
// back, the real session's first number and the events, forged numbers
// among them.

#include "sequenceledger.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

namespace {

constexpr int Slots = 8;
constexpr std::int64_t MaxSeq = std::int64_t(1) << 53;
// Forged messages at most: a few, each anywhere; a whole window of them
// in a row is a session that jumped, which the ledger takes it for.
constexpr int MaxForged = 8;

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "sequence ledger: %s\n", what);
        std::abort();
    }
}

const QUuid Real(0x11111111, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10);
const QUuid Other(0x22222222, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10);

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    std::vector<char> region(std::size_t(Slots * 2 * SequenceLedger::CopySize), '\0');
    const std::vector<std::uint8_t> start
        = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<std::size_t>(0, region.size()));
    const bool cleanStart = start.empty();
    std::copy(start.begin(), start.end(), region.begin());

    SequenceLedger ledger;
    ledger.attach(region.data(), Slots);
    // Whatever the bytes were, any number is judged without a fault.
    if (!cleanStart) {
        const std::int64_t any = in.ConsumeIntegral<std::int64_t>();
        for (const std::int64_t seq : {std::int64_t(1), MaxSeq, any}) {
            const SequenceLedger::Verdict v = ledger.check(Real, seq);
            check(v.missing >= 0 && v.missing <= SequenceLedger::MaxCountedGap,
                  "an absurd count of readings missing");
            ledger.announce(Real, seq, any, any);
            ledger.latest();
        }
        ledger.forgetLatest();
        ledger.attach(region.data(), Slots);
        return 0;
    }

    std::int64_t next = in.ConsumeIntegralInRange<std::int64_t>(1, MaxSeq / 2);
    std::set<std::int64_t> forged;
    std::int64_t lastWritten = 0;
    std::set<std::int64_t> written;
    std::vector<std::int64_t> real; // real numbers written, in order
    std::int64_t records = 0;

    const auto deliver = [&](const QUuid &session, std::int64_t seq, bool mustWrite) {
        const SequenceLedger::Verdict v = ledger.check(session, seq);
        check(v.missing >= 0 && v.missing <= SequenceLedger::MaxCountedGap,
              "an absurd count of readings missing");
        check(!(mustWrite && v.repeat), "a real reading taken for a repeat");
        if (v.repeat)
            return false;
        ledger.announce(session, seq, 2461392, ++records);
        if (session == Real)
            lastWritten = seq;
        return true;
    };

    while (in.remaining_bytes() > 0 && next < MaxSeq) {
        switch (in.ConsumeIntegralInRange<int>(0, 7)) {
        case 0:
        case 1: { // the next real reading, maybe after a gap
            const std::int64_t gap = in.ConsumeBool()
                ? 0
                : in.ConsumeIntegralInRange<std::int64_t>(
                    0, std::min<std::int64_t>(MaxSeq - next, 1'000'000));
            next += gap;
            const bool fresh = written.count(next) == 0 && forged.count(next) == 0;
            if (deliver(Real, next, fresh)) {
                written.insert(next);
                real.push_back(next);
            }
            ++next;
            break;
        }
        case 2: // the last one written, again
            if (lastWritten > 0)
                check(ledger.check(Real, lastWritten).repeat, "the last reading written twice");
            break;
        case 3: // one written before, again
            if (!real.empty()) {
                const std::size_t back = in.ConsumeIntegralInRange<std::size_t>(
                    0, std::min<std::size_t>(real.size() - 1, 100));
                const std::int64_t seq = real[real.size() - 1 - back];
                deliver(Real, seq, false);
            }
            break;
        case 4: { // a forged message, maybe near the last one written
            if (forged.size() >= std::size_t(MaxForged))
                break;
            const std::int64_t seq = in.ConsumeBool()
                ? in.ConsumeIntegralInRange<std::int64_t>(1, MaxSeq)
                : std::clamp<std::int64_t>(
                    lastWritten + in.ConsumeIntegralInRange<std::int64_t>(-40, 40), 1, MaxSeq);
            forged.insert(seq);
            if (deliver(Real, seq, false))
                written.insert(seq);
            break;
        }
        case 5: // read again, as after a restart
            ledger.attach(region.data(), Slots);
            break;
        case 6: { // a write that failed: taken back, written when it comes again
            if (written.count(next) || forged.count(next))
                break;
            const std::int64_t last = lastWritten;
            if (deliver(Real, next, true)) {
                ledger.forgetLatest();
                lastWritten = last;
                check(!ledger.check(Real, next).repeat, "a reading taken back stays written");
            }
            break;
        }
        case 7: // another session of the meter
            deliver(Other, in.ConsumeIntegralInRange<std::int64_t>(1, MaxSeq), false);
            break;
        }
    }
    return 0;
}
