#ifndef QD_COMMON_BSD_DB_BSD_DB_H
#define QD_COMMON_BSD_DB_BSD_DB_H

#include <db_185.h>

#include "common/utils/smartptr.h"

// Parameter holders for the optional info argument of BSD_DB::open. Each
// holds the library's parameter block, zero-filled so that the library's
// defaults apply, and a pointer to it that open hands to dbopen.
class BSD_DBInfo {
  public:
    BSD_DBInfo(const BSD_DBInfo&) = delete;
    BSD_DBInfo& operator=(const BSD_DBInfo&) = delete;

    const void* openinfo() const { return info_; }

  protected:
    explicit BSD_DBInfo(void* info) : info_(info) {}
    ~BSD_DBInfo() = default;

  private:
    void* info_;
};

class BSD_HashInfo : public BSD_DBInfo {
  public:
    BSD_HashInfo() : BSD_DBInfo(&block), block() {}
    HASHINFO block;
};

class BSD_BTreeInfo : public BSD_DBInfo {
  public:
    BSD_BTreeInfo() : BSD_DBInfo(&block), block() {}
    BTREEINFO block;
};

// One Berkeley DB database through the 1.85 interface. Results follow the
// library: 0 success, 1 the operation's negative answer (not found, key
// exists, no more entries), -1 failure with errno saved in errorNumber().
// The memory a successful get or seq points a DBT at belongs to the library
// and is valid until the next call on this database.
class BSD_DB : public RefCountedMTSafe {
  public:
    BSD_DB();
    BSD_DB(const char* path, int flags, int mode, DBTYPE type, const BSD_DBInfo* info);
    ~BSD_DB() override;

    BSD_DB(const BSD_DB&) = delete;
    BSD_DB& operator=(const BSD_DB&) = delete;

    int open(const char* path, int flags, int mode, DBTYPE type, const BSD_DBInfo* info);
    int close();

    int get(const DBT* key, DBT* data, unsigned flags);
    int put(const DBT* key, const DBT* data, unsigned flags);
    int del(const DBT* key, unsigned flags);
    int seq(DBT* key, DBT* data, unsigned flags);
    int sync(unsigned flags);

    int putUnique(const DBT* key, const DBT* data) { return put(key, data, R_NOOVERWRITE); }
    int putCursor(const DBT* key, const DBT* data) { return put(key, data, R_CURSOR); }
    int put(const DBT* key, const DBT* data) { return put(key, data, 0); }
    int first(DBT* key, DBT* data) { return seq(key, data, R_FIRST); }
    int next(DBT* key, DBT* data) { return seq(key, data, R_NEXT); }
    int delCursor();
    int del(const DBT* key) { return del(key, 0); }
    int sync() { return sync(0); }

    int errorNumber() const { return errno_; }
    bool isOpen() const { return db_ != nullptr; }

  private:
    int checked_(int result, const char* failure, const char* negative);

    DB* db_ = nullptr;
    int errno_ = 0;
};

typedef SmartPtr<BSD_DB> BSD_DBPtr;

// A BSD_DB fixed to the hash access method.
class BSD_Hash : public BSD_DB {
  public:
    BSD_Hash() = default;
    BSD_Hash(const char* path, int flags, int mode, const BSD_DBInfo* info)
        : BSD_DB(path, flags, mode, DB_HASH, info) {}

    int open(const char* path, int flags, int mode, const BSD_DBInfo* info) {
        return BSD_DB::open(path, flags, mode, DB_HASH, info);
    }
};

typedef SmartPtr<BSD_Hash> BSD_HashPtr;

#endif
