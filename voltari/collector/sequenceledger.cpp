// SPDX-License-Identifier: GPL-3.0-or-later
#include "sequenceledger.h"

#include "fileio.h"
#include "sequencetracker.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr int CheckedBytes = 60;
// Anything read from a file is kept within the largest sequence number a
// message can carry, as the judgement keeps what comes, so no sum overflows.
constexpr std::int64_t MaxSeq = SequenceTracker::MaxSeq;

// A copy's check; the current layout's begins with a tag, so a copy of
// either layout is never taken for one of the other.
std::uint32_t checksum(const char *data, bool current)
{
    const std::uint32_t tag = current ? FileIo::crc32("LEDGER3", 7) : 0;
    return FileIo::crc32(data, CheckedBytes, tag);
}

std::int64_t bounded(std::int64_t n)
{
    return std::clamp<std::int64_t>(n, 0, MaxSeq);
}

} // namespace

void SequenceLedger::attach(char *first, int count)
{
    load(first, std::clamp(count, 1, int(Slots)));
}

bool SequenceLedger::parse(const char *s, State &state, std::uint64_t &serial)
{
    const quint32 check = qFromLittleEndian<quint32>(s + CheckedBytes);
    const bool current = checksum(s, true) == check;
    if (!current && checksum(s, false) != check)
        return false;
    serial = qFromLittleEndian<quint64>(s + 24);
    if (serial == 0)
        return false;
    state = {};
    state.session = QUuid::fromRfc4122(QByteArrayView(s, 16));
    state.mark = bounded(qFromLittleEndian<qint64>(s + 16));
    if (current) {
        state.day = qFromLittleEndian<qint32>(s + 32);
        state.records = qFromLittleEndian<quint32>(s + 36);
        state.window = qFromLittleEndian<quint32>(s + 40);
        state.floor = std::min(bounded(qFromLittleEndian<qint64>(s + 44)), state.mark);
        state.far = bounded(qFromLittleEndian<qint64>(s + 52));
    } else {
        // The layout before knew only that everything up to the mark was
        // written.
        state.day = qFromLittleEndian<qint64>(s + 32);
        state.records = qFromLittleEndian<qint64>(s + 40);
        state.window = ~std::uint32_t(0);
        state.floor = std::max<std::int64_t>(state.mark - Window - 1, 0);
    }
    return true;
}

void SequenceLedger::load(char *first, int count)
{
    m_base = first;
    m_count = count;
    m_slots = {};
    m_serial = 0;
    for (int i = 0; i < m_count; ++i) {
        State states[2];
        std::uint64_t serials[2] {};
        bool valid[2] {};
        for (int copy = 0; copy < 2; ++copy)
            valid[copy] = parse(m_base + (i * 2 + copy) * CopySize, states[copy], serials[copy]);
        if (!valid[0] && !valid[1])
            continue;
        // The copy whose check holds and that was written last; the other
        // one is the state before it, when it is of the same session.
        const int latest = !valid[1] || (valid[0] && serials[0] > serials[1]) ? 0 : 1;
        const int other = 1 - latest;
        Slot &slot = m_slots[std::size_t(i)];
        slot.now = states[latest];
        slot.serial = serials[latest];
        slot.copy = latest;
        if (valid[other] && states[other].session == slot.now.session)
            slot.before = states[other];
        m_serial = std::max(m_serial, slot.serial);
    }
}

int SequenceLedger::find(const QUuid &session) const
{
    for (int i = 0; i < m_count; ++i) {
        if (m_slots[std::size_t(i)].now.session == session)
            return i;
    }
    return -1;
}

int SequenceLedger::latestSlot() const
{
    int latest = -1;
    for (int i = 0; i < m_count; ++i) {
        const Slot &s = m_slots[std::size_t(i)];
        if (!s.now.session.isNull()
            && (latest < 0 || s.serial > m_slots[std::size_t(latest)].serial))
            latest = i;
    }
    return latest;
}

// The highest number up to which every number was written, as far as the
// state knows: the floor, then the window's bits and the mark in a row
// above it.
SequenceLedger::Verdict SequenceLedger::judge(const State *state, std::int64_t seq, State *next)
{
    // The follower's tracker judges by the same rules; the ledger keeps a
    // run's state in its file beside the day and the record count.
    SequenceTracker::Run before;
    if (state)
        before = {state->mark, state->window, state->floor, state->far};
    SequenceTracker::Run after;
    const Verdict v = SequenceTracker::Run::judge(state ? &before : nullptr, seq, &after);
    if (next && !v.repeat) {
        *next = state ? *state : State();
        next->mark = after.mark;
        next->window = after.window;
        next->floor = after.floor;
        next->far = after.far;
    }
    return v;
}

SequenceLedger::Verdict SequenceLedger::check(const QUuid &session, std::int64_t seq) const
{
    const int i = find(session);
    return judge(i < 0 ? nullptr : &m_slots[std::size_t(i)].now, seq, nullptr);
}

std::int64_t SequenceLedger::lastSeq(const QUuid &session) const
{
    const int i = find(session);
    return i < 0 ? 0 : m_slots[std::size_t(i)].now.mark;
}

void SequenceLedger::announce(const QUuid &session, std::int64_t seq, std::int64_t day,
                              std::int64_t records)
{
    int i = find(session);
    if (i < 0) {
        // A free slot, or the one written longest ago.
        i = 0;
        for (int j = 0; j < m_count; ++j) {
            const Slot &s = m_slots[std::size_t(j)];
            if (s.now.session.isNull()) {
                i = j;
                break;
            }
            if (s.serial < m_slots[std::size_t(i)].serial)
                i = j;
        }
    }
    Slot &slot = m_slots[std::size_t(i)];
    const bool known = slot.now.session == session;
    State next;
    judge(known ? &slot.now : nullptr, seq, &next);
    next.session = session;
    next.day = day;
    next.records = records;
    // Taken back, a session's first write leaves the slot free.
    slot.before = known ? slot.now : State();
    slot.now = next;
    slot.serial = ++m_serial;
    store(i);
}

SequenceLedger::Write SequenceLedger::latest() const
{
    const int i = latestSlot();
    if (i < 0)
        return {};
    const State &s = m_slots[std::size_t(i)].now;
    return {s.session, s.mark, s.day, s.records};
}

void SequenceLedger::forgetLatest()
{
    const int i = latestSlot();
    if (i < 0)
        return;
    Slot &s = m_slots[std::size_t(i)];
    s.now = s.before;
    s.serial = ++m_serial;
    store(i);
}

void SequenceLedger::store(int index)
{
    Slot &slot = m_slots[std::size_t(index)];
    const State &n = slot.now;
    char s[CopySize] {};
    const QByteArray id = n.session.toRfc4122();
    std::memcpy(s, id.constData(), 16);
    qToLittleEndian<qint64>(n.mark, s + 16);
    qToLittleEndian<quint64>(slot.serial, s + 24);
    qToLittleEndian<qint32>(qint32(std::clamp<std::int64_t>(n.day, 0, 0x7fffffff)), s + 32);
    qToLittleEndian<quint32>(
        quint32(std::clamp<std::int64_t>(n.records, 0, std::numeric_limits<quint32>::max())),
        s + 36);
    qToLittleEndian<quint32>(n.window, s + 40);
    qToLittleEndian<qint64>(n.floor, s + 44);
    qToLittleEndian<qint64>(n.far, s + 52);
    qToLittleEndian<quint32>(checksum(s, true), s + CheckedBytes);
    // The slot's latest state stays in the other copy while this one is
    // written.
    slot.copy = 1 - slot.copy;
    std::memcpy(m_base + (index * 2 + slot.copy) * CopySize, s, CopySize);
}
