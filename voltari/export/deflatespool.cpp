// SPDX-License-Identifier: GPL-3.0-or-later
#include "deflatespool.h"

#include <QDir>
#include <QThread>

#include <zlib.h>

#include <cerrno>
#include <memory>

namespace {

// Raw deflate (no zlib header: a zip entry holds the bare stream).
constexpr int RawWindowBits = -15;
// 8 is zlib's own default for the memory level.
constexpr int MemLevel = 8;

// Deflates `text` into `out` (grown as needed, its size kept: no bytes are
// cleared that deflate then overwrites) and sets `size` to the bytes made.
bool deflateInto(z_stream &stream, std::string_view text, bool last, std::string &out,
                 std::size_t &size, std::uint32_t &crc)
{
    // Room for the worst case and the flush's empty block.
    const std::size_t bound = deflateBound(&stream, uLong(text.size())) + 64;
    if (out.size() < bound)
        out.resize(bound);
    // zlib declares next_in without const unless told otherwise; deflate only reads the input, so
    // the cast changes nothing.
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(text.data()));
    // avail_in is a 32-bit count, so one call takes less than 4 GiB of text.
    stream.avail_in = uInt(text.size());
    size = 0;
    int result = Z_OK;
    do {
        if (size == out.size())
            out.resize(out.size() * 2);
        stream.next_out = reinterpret_cast<Bytef *>(out.data() + size);
        stream.avail_out = uInt(out.size() - size);
        result = ::deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
        // A full buffer may hide more output, so the loop doubles it and calls again; a final
        // stream goes on until Z_STREAM_END.
        size = out.size() - stream.avail_out;
    } while (result == Z_OK && (stream.avail_out == 0 || (last && result != Z_STREAM_END)));
    crc = std::uint32_t(crc32_z(0, reinterpret_cast<const Bytef *>(text.data()), text.size()));
    // Z_BUF_ERROR is no failure in a sync flush: it comes when the call before filled the buffer
    // exactly and nothing was left to write.
    return last ? result == Z_STREAM_END : result == Z_OK || result == Z_BUF_ERROR;
}

z_stream *newStream()
{
    // The zeroed struct has null allocator pointers, which makes zlib use its own.
    auto *stream = new z_stream {};
    if (deflateInit2(stream, DeflateSpool::Level, Z_DEFLATED, RawWindowBits, MemLevel,
                     Z_DEFAULT_STRATEGY)
        != Z_OK) {
        delete stream;
        return nullptr;
    }
    return stream;
}

} // namespace

DeflateSpool::DeflateSpool(const QString &folder, QString what)
    : m_what(std::move(what))
    , m_file(QDir(folder).filePath(QStringLiteral("voltari-rows-XXXXXX")))
{
    m_pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
}

DeflateSpool::~DeflateSpool()
{
    // Running tasks hold references into m_blocks, so none may outlive this point.
    m_pool.waitForDone();
}

bool DeflateSpool::open()
{
    errno = 0;
    if (m_file.open())
        return true;
    const int e = errno;
    m_error = ExportError::fromFile(m_file, e, m_what);
    return false;
}

bool DeflateSpool::fail(int errnoValue)
{
    m_error = errnoValue != 0 ? ExportError::fromErrno(errnoValue, m_what)
                              : ExportError::fromFile(m_file, 0, m_what);
    return false;
}

void DeflateSpool::StreamEnd::operator()(z_stream_s *stream) const
{
    deflateEnd(stream);
    delete stream;
}

// Runs on a pool thread and touches only its own slot, so it needs no lock. The reset keeps zlib's
// memory but drops the history, so no block refers back to an earlier one and their outputs can be
// joined end to end.
bool DeflateSpool::deflateBlock(Block &block)
{
    // Each block is a deflate stream of its own, its stream reused.
    if (!block.stream)
        block.stream.reset(newStream());
    else if (deflateReset(block.stream.get()) != Z_OK)
        return false;
    return block.stream
        && deflateInto(*block.stream, block.text, false, block.out, block.outSize, block.crc);
}

// The slots form a ring: with four of them, the fifth block waits for the first to be collected,
// which also bounds the memory in use.
bool DeflateSpool::write(std::string &block)
{
    if (block.empty())
        return true;
    Block &slot = m_blocks[m_next];
    // The slot to be reused holds the oldest block still out: the file gets
    // the blocks in the order they came.
    if (slot.pending && !collect(slot))
        return false;
    // Must follow collect(), which still needs the length of the old text for the checksum.
    slot.text.swap(block);
    block.clear();
    // The pool wants a copyable callable and a packaged_task can only be moved, hence the shared
    // pointer.
    auto task
        = std::make_shared<std::packaged_task<bool()>>([&slot] { return deflateBlock(slot); });
    slot.done = task->get_future();
    slot.pending = true;
    m_pool.start([task] { (*task)(); });
    m_next = (m_next + 1) % m_blocks.size();
    return true;
}

bool DeflateSpool::collect(Block &block)
{
    // Cleared before get(), since a future gives its result only once.
    block.pending = false;
    if (!block.done.get()) {
        m_error = {ExportError::FileAccess, m_what + QStringLiteral(": compression failed")};
        return false;
    }
    errno = 0;
    // `out` is usually longer than its content; only outSize bytes count.
    if (m_file.write(block.out.data(), qint64(block.outSize)) != qint64(block.outSize))
        return fail(errno);
    m_piece.size += std::int64_t(block.outSize);
    // Combining depends on the order and on the uncompressed length of the block appended.
    m_piece.crc = std::uint32_t(crc32_combine(m_piece.crc, block.crc, z_off_t(block.text.size())));
    m_piece.length += block.text.size();
    return true;
}

bool DeflateSpool::endPiece(Piece *piece)
{
    // Starts at the oldest slot. After six writes m_next is 2, and slots 2, 3, 0, 1 give blocks 3
    // to 6 in order.
    for (std::size_t i = 0; i < m_blocks.size(); ++i) {
        Block &slot = m_blocks[(m_next + i) % m_blocks.size()];
        if (slot.pending && !collect(slot))
            return false;
    }
    errno = 0;
    // Brings out a write error still waiting in the file's buffer before the piece is handed over.
    if (!m_file.flush())
        return fail(errno);
    *piece = m_piece;
    m_piece = {};
    // Pieces lie back to back: one at offset 0 with 300 bytes puts the next at 300.
    m_piece.offset = piece->offset + piece->size;
    return true;
}

bool DeflateSpool::read(const Piece &piece,
                        const std::function<bool(const char *, std::size_t)> &sink)
{
    errno = 0;
    // Moves the same file position collect() writes at, so reading belongs after the last
    // endPiece().
    if (!m_file.seek(piece.offset))
        return fail(errno);
    std::string chunk(BlockSize, '\0');
    for (std::int64_t left = piece.size; left > 0;) {
        errno = 0;
        const qint64 got = m_file.read(chunk.data(), std::min<qint64>(left, qint64(chunk.size())));
        // Reaching the end of the file with bytes still owed is a failure too.
        if (got <= 0)
            return fail(errno);
        // m_error stays as it was, so the caller can tell a sink's refusal from a read error.
        if (!sink(chunk.data(), std::size_t(got)))
            return false;
        left -= got;
    }
    return true;
}

// Failure shows as empty `bytes`; `length` is set either way.
DeflateSpool::Deflated DeflateSpool::deflate(std::string_view text, bool last)
{
    Deflated d;
    d.length = text.size();
    const std::unique_ptr<z_stream, StreamEnd> stream(newStream());
    std::size_t size = 0;
    if (stream && deflateInto(*stream, text, last, d.bytes, size, d.crc))
        d.bytes.resize(size);
    else
        d.bytes.clear();
    return d;
}
