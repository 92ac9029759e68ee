#pragma once
// A main database file opened through a VFS's own entry points, as SQLite opens one, so a test can drive the
// VFS call by call.
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tavrin::test {

class VfsFile {
public:
    // The VFS of that name, the default one for null.
    explicit VfsFile(const std::string& path, const char* vfsName = nullptr)
    {
        m_vfs = sqlite3_vfs_find(vfsName);
        m_file = static_cast<sqlite3_file*>(sqlite3_malloc(m_vfs->szOsFile));
        int out = 0;
        m_rc = m_vfs->xOpen(m_vfs, path.c_str(), m_file,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MAIN_DB, &out);
    }
    ~VfsFile()
    {
        if (m_rc == SQLITE_OK)
            m_file->pMethods->xClose(m_file);
        sqlite3_free(m_file);
    }
    VfsFile(const VfsFile&) = delete;
    VfsFile& operator=(const VfsFile&) = delete;

    bool ok() const { return m_rc == SQLITE_OK; }
    int Write(const std::vector<unsigned char>& bytes, int64_t offset)
    {
        return m_file->pMethods->xWrite(m_file, bytes.data(), static_cast<int>(bytes.size()), offset);
    }
    int Sync() { return m_file->pMethods->xSync(m_file, SQLITE_SYNC_NORMAL); }
    int Truncate(int64_t size) { return m_file->pMethods->xTruncate(m_file, size); }
    // -1 when the VFS cannot tell.
    int64_t Size()
    {
        sqlite3_int64 size = -1;
        return m_file->pMethods->xFileSize(m_file, &size) == SQLITE_OK ? size : -1;
    }
    // Fills out from offset.
    int Read(std::vector<unsigned char>& out, int64_t offset)
    {
        return m_file->pMethods->xRead(m_file, out.data(), static_cast<int>(out.size()), offset);
    }
    std::vector<unsigned char> Read(int amount, int64_t offset, int* rc)
    {
        std::vector<unsigned char> out(static_cast<size_t>(amount));
        *rc = Read(out, offset);
        return out;
    }
    int Close()
    {
        const int rc = m_file->pMethods->xClose(m_file);
        m_rc = SQLITE_ERROR;
        return rc;
    }

private:
    sqlite3_vfs* m_vfs = nullptr;
    sqlite3_file* m_file = nullptr;
    int m_rc = SQLITE_ERROR;
};

}  // namespace tavrin::test
