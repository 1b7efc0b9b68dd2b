// SPDX-License-Identifier: GPL-3.0-or-later
// JournalFormat::read against any file content: it reads no byte outside
// the file, a journal's meter and base path come from inside its header,
// its records start at the header's end, and a header that JournalFormat
// writes for what was read is read back the same. The same bytes are also
// given to SequenceTracker::restore, the other state a run keeps for the
// next: it takes only what state() writes and, refusing, changes nothing.

#include "journalformat.h"
#include "sequencetracker.h"

#include <cstdio>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

namespace {

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "journal: %s\n", what);
        std::abort();
    }
}

// An anonymous file holding `size` bytes of `data`.
int fileOf(const uint8_t *data, size_t size)
{
    const int fd = ::memfd_create("journal", MFD_CLOEXEC);
    check(fd >= 0, "memfd_create");
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        check(n > 0, "write");
        done += size_t(n);
    }
    return fd;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const int fd = fileOf(data, size);
    const JournalFormat::Contents contents = JournalFormat::read(fd);
    ::close(fd);
    if (contents.isJournal) {
        check(contents.dataStart >= JournalFormat::FixedHeaderSize, "records inside the header");
        check(contents.dataStart <= std::int64_t(size), "records past the end");
        check(contents.dataStart <= JournalFormat::MaxHeaderSize, "header too long");
        check(std::int64_t(contents.records.size()) * 24 + contents.strayBytes
                  == std::int64_t(size) - contents.dataStart,
              "records and stray bytes are not the rest of the file");
        // What was read, written again, reads the same.
        const QByteArray header = JournalFormat::header(contents.base, contents.meter);
        const int again
            = fileOf(reinterpret_cast<const uint8_t *>(header.constData()), size_t(header.size()));
        const JournalFormat::Contents back = JournalFormat::read(again);
        ::close(again);
        check(back.isJournal, "a header written is no journal");
        check(back.base == contents.base, "the base changed on the way back");
        check(back.meter.port == contents.meter.port, "the port changed on the way back");
        check(back.meter.device == contents.meter.device
                  || contents.meter.device.toUtf8().size() > 4096,
              "the device changed on the way back");
    }

    SequenceTracker tracker;
    const QByteArray fresh = tracker.state();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (tracker.restore(bytes))
        check(tracker.state().size() == fresh.size(), "a restored state of another size");
    else
        check(tracker.state() == fresh, "a refused state changed the tracker");
    return 0;
}
