// The pass-through half of an SQLite VFS that wraps another: the VFS calls and the file calls a wrapper
// leaves to what it wraps. Calls SQLite only; header only, so that the crash tests' VFS shares it.
#pragma once

#include <sqlite3.h>

class PassThroughVfs {
protected:
    // The start of a wrapper's file: its methods are the wrapper's, real the wrapped VFS's file.
    struct WrappedFile {
        sqlite3_file base;
        sqlite3_file* real;
    };

    // The VFS passing every call through but opening, which the wrapper sets (and anything else it changes).
    // Its app data is this object.
    void InitPassThrough(sqlite3_vfs* base, const char* name)
    {
        m_pBase = base;
        m_vfs.iVersion = 2;
        m_vfs.mxPathname = base->mxPathname;
        m_vfs.zName = name;
        m_vfs.pAppData = this;
        m_vfs.xDelete = Delete;
        m_vfs.xAccess = Access;
        m_vfs.xFullPathname = FullPathname;
        m_vfs.xRandomness = Randomness;
        m_vfs.xSleep = Sleep;
        m_vfs.xCurrentTime = CurrentTime;
        m_vfs.xGetLastError = GetLastError;
        m_vfs.xCurrentTimeInt64 = CurrentTimeInt64;
    }

    static PassThroughVfs* Wrapper(sqlite3_vfs* vfs) { return static_cast<PassThroughVfs*>(vfs->pAppData); }
    static sqlite3_vfs* Base(sqlite3_vfs* vfs) { return Wrapper(vfs)->m_pBase; }
    static sqlite3_file* Real(sqlite3_file* file) { return reinterpret_cast<WrappedFile*>(file)->real; }

    static int Delete(sqlite3_vfs* vfs, const char* name, int syncDir)
    {
        return Base(vfs)->xDelete(Base(vfs), name, syncDir);
    }
    static int Access(sqlite3_vfs* vfs, const char* name, int flags, int* out)
    {
        return Base(vfs)->xAccess(Base(vfs), name, flags, out);
    }
    static int FullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out)
    {
        return Base(vfs)->xFullPathname(Base(vfs), name, size, out);
    }
    static int Randomness(sqlite3_vfs* vfs, int size, char* out)
    {
        return Base(vfs)->xRandomness(Base(vfs), size, out);
    }
    static int Sleep(sqlite3_vfs* vfs, int microseconds) { return Base(vfs)->xSleep(Base(vfs), microseconds); }
    static int CurrentTime(sqlite3_vfs* vfs, double* out) { return Base(vfs)->xCurrentTime(Base(vfs), out); }
    static int GetLastError(sqlite3_vfs* vfs, int size, char* out)
    {
        sqlite3_vfs* base = Base(vfs);
        return base->xGetLastError ? base->xGetLastError(base, size, out) : 0;
    }
    static int CurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out)
    {
        sqlite3_vfs* base = Base(vfs);
        if (base->iVersion >= 2 && base->xCurrentTimeInt64)
            return base->xCurrentTimeInt64(base, out);
        double days = 0;
        const int rc = base->xCurrentTime(base, &days);
        *out = static_cast<sqlite3_int64>(days * 86400000.0);
        return rc;
    }

    static int Lock(sqlite3_file* file, int level) { return Real(file)->pMethods->xLock(Real(file), level); }
    static int Unlock(sqlite3_file* file, int level) { return Real(file)->pMethods->xUnlock(Real(file), level); }
    static int CheckReservedLock(sqlite3_file* file, int* out)
    {
        return Real(file)->pMethods->xCheckReservedLock(Real(file), out);
    }
    static int FileControl(sqlite3_file* file, int op, void* arg)
    {
        return Real(file)->pMethods->xFileControl(Real(file), op, arg);
    }
    static int SectorSize(sqlite3_file* file) { return Real(file)->pMethods->xSectorSize(Real(file)); }
    static int DeviceCharacteristics(sqlite3_file* file)
    {
        return Real(file)->pMethods->xDeviceCharacteristics(Real(file));
    }

    sqlite3_vfs m_vfs{};
    sqlite3_vfs* m_pBase = nullptr;
};
