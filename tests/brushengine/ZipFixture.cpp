/*
 * Builds an archive entry by entry from name and content pairs, or hands the whole job to the
 * package writer when a password is given.
 */
#include "ZipFixture.h"

#include "BrushPackageWriter.h"

#include <minizip/zip.h>
#include <zlib.h>

namespace brushtest {

bool writeZip(const std::string& path, const ZipEntries& entries, const char* password)
{
    if (password)
        return BrushPackageWriter::Write(path, entries, password);
    // Without a password: plain deflated entries, as any zip tool writes them.
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!zip)
        return false;
    bool ok = true;
    for (const auto& [name, content] : entries) {
        zip_fileinfo info{};
        ok = ok && zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                       Z_DEFAULT_COMPRESSION) == ZIP_OK;
        ok = ok && zipWriteInFileInZip(zip, content.data(), static_cast<unsigned>(content.size())) == ZIP_OK;
        ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
    }
    // zipClose comes first in the expression so that the handle is released even after a failed
    // entry; ok then carries the earlier failure into the result.
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

}  // namespace brushtest
