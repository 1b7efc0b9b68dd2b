// SPDX-License-Identifier: GPL-3.0-or-later
#include "sequencetracker.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

std::int64_t SequenceTracker::Run::takenUpTo() const
{
    std::int64_t n = floor;
    while (n < mark) {
        const std::int64_t next = n + 1;
        const bool inWindow = next >= mark - Window;
        if (!inWindow || (next < mark && !(window & (std::uint32_t(1) << (mark - 1 - next)))))
            break;
        n = next;
    }
    return n;
}

SequenceTracker::Verdict SequenceTracker::Run::judge(const Run *run, std::int64_t seq, Run *next)
{
    const std::int64_t s = std::clamp<std::int64_t>(seq, 1, MaxSeq);
    Verdict v;
    if (!run) {
        v.newSession = true;
        Run n;
        // Nothing below it was taken here: the floor stays at 0 until the
        // run settles, so a forged first number hides no reading below it.
        if (s - 1 <= MaxCountedGap) {
            n.mark = s;
            v.missing = s - 1;
        } else {
            // Joined far into a session, or a forged first number: the
            // mark waits for a second reading.
            n.far = s;
            v.far = true;
        }
        if (next)
            *next = n;
        return v;
    }
    const Run &c = *run;
    const std::int64_t mark = c.mark;
    Run n = c;
    v.mark = mark;
    if (s == mark || (s < mark && s >= mark - Window)) {
        const std::uint32_t bit = s == mark ? 0 : std::uint32_t(1) << (mark - 1 - s);
        if (s == mark || (c.window & bit) || s <= c.floor) {
            v.repeat = true;
            return v;
        }
        // Skipped before, come after all.
        v.late = true;
        n.window |= bit;
    } else if (s > mark && s <= mark + Window) {
        const std::int64_t shift = s - mark;
        v.missing = shift - 1;
        const std::uint64_t window
            = (std::uint64_t(c.window) << shift) | (std::uint64_t(1) << (shift - 1));
        n.window = std::uint32_t(window);
        n.mark = s;
    } else if (c.far != 0 && s == c.far) {
        v.repeat = true;
        return v;
    } else if (s < mark && s <= c.floor) {
        v.repeat = true;
        return v;
    } else if (s < mark && s <= c.floor + Window) {
        // The run the mark jumped away from goes on: the mark comes back
        // down to it, and what lies between the floor and it is open again.
        v.missing = s - c.floor - 1;
        n.mark = s;
        n.window = ~std::uint32_t(0) << (s - 1 - c.floor);
        n.far = mark;
    } else if (c.far != 0 && s == c.far + 1) {
        // A second reading after one far out of sequence: the session did
        // jump. The mark follows, the run below stays open above the floor.
        const std::int64_t base = s > mark ? mark : c.floor;
        const std::int64_t gap = c.far - base - 1;
        if (gap <= MaxCountedGap)
            v.missing = gap;
        else
            v.far = true;
        n.mark = s;
        n.window = 1;
        n.far = s > mark ? 0 : mark;
    } else {
        // Far out of sequence: taken, and remembered, but judged by
        // nothing until it goes on.
        v.far = true;
        n.far = s;
    }
    // The floor rises only over numbers taken: what the window shifted
    // out, or the mark left behind, unless every one of them came. One
    // that never came stays open, so no number sent ahead hides the
    // readings below it.
    n.floor = std::min(std::max(n.floor, c.takenUpTo()), n.mark);
    if (n.window == ~std::uint32_t(0)) {
        // A whole window taken: this run is the session's, and what lies
        // below it counts as taken, so delivered again it is a repeat.
        n.floor = std::max(n.floor, n.mark - Window - 1);
    }
    n.floor = n.takenUpTo();
    if (next)
        *next = n;
    return v;
}

int SequenceTracker::find(const QUuid &session) const
{
    for (int i = 0; i < Sessions; ++i) {
        if (!m_slots[std::size_t(i)].session.isNull() && m_slots[std::size_t(i)].session == session)
            return i;
    }
    return -1;
}

SequenceTracker::Verdict SequenceTracker::check(const QUuid &session, std::int64_t seq) const
{
    const int i = find(session);
    return Run::judge(i < 0 ? nullptr : &m_slots[std::size_t(i)].run, seq, nullptr);
}

SequenceTracker::Verdict SequenceTracker::take(const QUuid &session, std::int64_t seq)
{
    int i = find(session);
    Run next;
    const Verdict v = Run::judge(i < 0 ? nullptr : &m_slots[std::size_t(i)].run, seq, &next);
    if (v.repeat)
        return v;
    if (i < 0) {
        // A free slot, or the one used longest ago.
        const auto oldest
            = std::min_element(m_slots.begin(), m_slots.end(), [](const Slot &a, const Slot &b) {
                  return a.session.isNull() != b.session.isNull() ? a.session.isNull()
                                                                  : a.used < b.used;
              });
        i = int(oldest - m_slots.begin());
        oldest->session = session;
    }
    Slot &slot = m_slots[std::size_t(i)];
    slot.run = next;
    slot.used = ++m_uses;
    return v;
}

std::int64_t SequenceTracker::lastSeq(const QUuid &session) const
{
    const int i = find(session);
    return i < 0 ? 0 : m_slots[std::size_t(i)].run.mark;
}

int SequenceTracker::sessionCount() const
{
    return int(std::count_if(m_slots.begin(), m_slots.end(),
                             [](const Slot &s) { return !s.session.isNull(); }));
}

namespace {

constexpr char StateMagic[8] = {'V', 'S', 'E', 'Q', 'T', 'R', 'K', '1'};
constexpr qsizetype SlotBytes = 16 + 8 + 4 + 8 + 8;

} // namespace

QByteArray SequenceTracker::state() const
{
    QByteArray bytes(StateMagic, sizeof StateMagic);
    bytes.reserve(qsizetype(sizeof StateMagic) + Sessions * SlotBytes);
    auto put64 = [&bytes](std::int64_t v) {
        char le[8];
        qToLittleEndian<std::int64_t>(v, le);
        bytes.append(le, 8);
    };
    // Oldest first, so a restore gives them back their order of use.
    std::array<const Slot *, Sessions> order {};
    for (int i = 0; i < Sessions; ++i)
        order[std::size_t(i)] = &m_slots[std::size_t(i)];
    std::sort(order.begin(), order.end(),
              [](const Slot *a, const Slot *b) { return a->used < b->used; });
    for (const Slot *slot : order) {
        bytes += slot->session.toRfc4122();
        put64(slot->run.mark);
        char le[4];
        qToLittleEndian<std::uint32_t>(slot->run.window, le);
        bytes.append(le, 4);
        put64(slot->run.floor);
        put64(slot->run.far);
    }
    return bytes;
}

bool SequenceTracker::restore(const QByteArray &bytes)
{
    if (bytes.size() != qsizetype(sizeof StateMagic) + Sessions * SlotBytes
        || std::memcmp(bytes.constData(), StateMagic, sizeof StateMagic) != 0)
        return false;
    std::array<Slot, Sessions> restored {};
    std::uint64_t uses = 0;
    const char *p = bytes.constData() + sizeof StateMagic;
    for (Slot &slot : restored) {
        slot.session = QUuid::fromRfc4122(QByteArrayView(p, 16));
        slot.run.mark = qFromLittleEndian<std::int64_t>(p + 16);
        slot.run.window = qFromLittleEndian<std::uint32_t>(p + 24);
        slot.run.floor = qFromLittleEndian<std::int64_t>(p + 28);
        slot.run.far = qFromLittleEndian<std::int64_t>(p + 36);
        p += SlotBytes;
        const Run &r = slot.run;
        if (r.mark < 0 || r.mark > MaxSeq || r.floor < 0 || r.floor > r.mark || r.far < 0
            || r.far > MaxSeq)
            return false;
        if (!slot.session.isNull())
            slot.used = ++uses;
    }
    m_slots = restored;
    m_uses = uses;
    return true;
}
