// libxlsxwriter 1.1 zips the workbook at zlib's default level and offers no
// option to change it; on a long log most of an export's time goes there.
// Its one call that starts a zip entry is wrapped here to ask for the
// fastest level instead, which still shrinks the sheets' XML tenfold. The
// executable's definition comes first for the library, the real one is the
// next in the search order.

#include "xlsxdeflate.h"

#include <xlsxwriter/third_party/zip.h>

#include <dlfcn.h>

namespace {

using Open
    = int (*)(zipFile, const char *, const zip_fileinfo *, const void *, uInt, const void *, uInt,
              const char *, int, int, int, int, int, int, const char *, uLong, uLong, uLong, int);

Open nextOpen()
{
    static const auto next = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "zipOpenNewFileInZip4_64"));
    return next;
}

} // namespace

bool xlsxDeflatesFast()
{
    return nextOpen() != nullptr;
}

extern "C" int zipOpenNewFileInZip4_64(zipFile file, const char *filename,
                                       const zip_fileinfo *zipfi, const void *extrafield_local,
                                       uInt size_extrafield_local, const void *extrafield_global,
                                       uInt size_extrafield_global, const char *comment, int method,
                                       int level, int raw, int windowBits, int memLevel,
                                       int strategy, const char *password, uLong crcForCrypting,
                                       uLong versionMadeBy, uLong flagBase, int zip64)
{
    const Open next = nextOpen();
    if (!next)
        return ZIP_INTERNALERROR;
    if (method == Z_DEFLATED)
        level = Z_BEST_SPEED;
    return next(file, filename, zipfi, extrafield_local, size_extrafield_local, extrafield_global,
                size_extrafield_global, comment, method, level, raw, windowBits, memLevel, strategy,
                password, crcForCrypting, versionMadeBy, flagBase, zip64);
}
