// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "exporterror.h"

#include <QTemporaryFile>
#include <QThreadPool>

#include <array>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

struct z_stream_s;

// Text deflated into a temporary file, in raw deflate pieces that later
// become the middle of zip entries. A piece ends on a byte boundary without
// a final block, so an entry can be put together from a deflated head, the
// piece and a deflated tail, with their checksums combined. The text comes
// in blocks, each deflated on its own on a worker thread while the caller
// makes the next: on two cores the formatting and the compression overlap.
class DeflateSpool
{
public:
    // A piece's place in the file and what it holds uncompressed.
    struct Piece
    {
        std::int64_t offset = 0;
        std::int64_t size = 0; // compressed bytes
        std::uint64_t length = 0; // uncompressed bytes
        std::uint32_t crc = 0; // CRC-32 of the uncompressed bytes
    };
    // Deflated bytes with what they hold.
    struct Deflated
    {
        std::string bytes;
        std::uint64_t length = 0;
        std::uint32_t crc = 0;
    };

    // zlib's fastest level: the spreadsheet XML still shrinks eightfold.
    static constexpr int Level = 1;
    // Text per block: large enough that the restarts cost no compression
    // worth speaking of, small enough to keep a few in memory.
    static constexpr std::size_t BlockSize = 1 << 20;

    // The file goes into `folder`; `what` begins the error texts.
    DeflateSpool(const QString &folder, QString what);
    ~DeflateSpool();
    DeflateSpool(const DeflateSpool &) = delete;
    DeflateSpool &operator=(const DeflateSpool &) = delete;

    bool open();
    // Takes the text of `block` into the current piece, leaving `block`
    // empty (its storage may be swapped for another's).
    bool write(std::string &block);
    // Ends the current piece: all its blocks are in the file.
    bool endPiece(Piece *piece);
    // Hands a piece's compressed bytes to `sink` in chunks; stops when the
    // sink returns false.
    bool read(const Piece &piece, const std::function<bool(const char *, std::size_t)> &sink);

    const ExportError &error() const { return m_error; }

    // Deflates `text` at once, ending on a byte boundary, or with the final
    // block when `last`.
    static Deflated deflate(std::string_view text, bool last);

private:
    struct StreamEnd
    {
        void operator()(z_stream_s *stream) const;
    };
    struct Block
    {
        std::unique_ptr<z_stream_s, StreamEnd> stream;
        std::string text;
        std::string out;
        std::size_t outSize = 0;
        std::uint32_t crc = 0;
        std::future<bool> done;
        bool pending = false;
    };
    static bool deflateBlock(Block &block);
    // Waits for a block and appends its bytes to the file.
    bool collect(Block &block);
    bool fail(int errnoValue);

    QString m_what;
    QTemporaryFile m_file;
    ExportError m_error;
    Piece m_piece;
    std::array<Block, 4> m_blocks;
    std::size_t m_next = 0;
    // Last, so that it is gone (its tasks finished) before the blocks.
    QThreadPool m_pool;
};
