// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// A meter name's claim on this computer: two publishers under one name
// share an outbox and a broker identity, and each would keep closing the
// other's connection, so the second one is refused before it starts. The
// claim is a lock on a file beside the meter's outbox, held while the
// publisher runs; the system lets go of it when the process ends, however
// it ends.
class MeterClaim
{
public:
    MeterClaim() = default;
    ~MeterClaim();
    MeterClaim(const MeterClaim &) = delete;
    MeterClaim &operator=(const MeterClaim &) = delete;

    enum class Outcome { Claimed, InUse, Failed };
    // Claims `name` in `folder` (the outbox folder). InUse: another
    // publisher on this computer has it; Failed: the lock file could not
    // be made. `error` says which, and what to do.
    Outcome claim(const QString &folder, const QString &name, QString &error);
    void release();
    bool isHeld() const { return m_fd >= 0; }

    // What a person is told when the name is taken.
    static QString inUseMessage(const QString &name);

private:
    int m_fd = -1;
};
