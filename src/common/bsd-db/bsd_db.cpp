/*
 * Wraps one Berkeley DB 1.85 handle and turns the library's result codes into a saved error number
 * and optional messages on stderr. The data operations refuse a closed database, then call the
 * library through db_ and hand the result to checked_, which returns it unchanged. open sets db_
 * and close clears it, so one object can be opened again after a close.
 */
#include "common/bsd-db/bsd_db.h"

#include <cerrno>
#include <cstdio>

#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

BSD_DB::BSD_DB() = default;

// A failed open does not throw and its result is dropped here, so callers ask isOpen() and
// errorNumber() afterwards.
BSD_DB::BSD_DB(const char* path, int flags, int mode, DBTYPE type, const BSD_DBInfo* info) {
    open(path, flags, mode, type, info);
}

BSD_DB::~BSD_DB() {
    if (db_) close();
}

int BSD_DB::open(const char* path, int flags, int mode, DBTYPE type, const BSD_DBInfo* info) {
    QD_ASSERT(!db_, "BSD_DB::open(): already opened");
    db_ = dbopen(path, flags, mode, type, info ? info->openinfo() : nullptr);
    if (db_) return 0;
    return checked_(-1, "BSD_DB::open(): dbopen() failed (", nullptr);
}

int BSD_DB::close() {
    QD_ASSERT(db_, "BSD_DB::close(): not yet initialized");
    int result = db_->close(db_);
    // Cleared even when the library reports a failed close, so the destructor does not close the
    // same handle again.
    db_ = nullptr;
    return checked_(result, "BSD_DB::close(): close() failed (", nullptr);
}

// The data operations need an open database; without one they fail with
// EINVAL instead of handing the library a null handle.
#define QD_BSD_DB_REQUIRE_OPEN() \
    do {                         \
        if (!db_) {              \
            errno = EINVAL;      \
            errno_ = EINVAL;     \
            return -1;           \
        }                        \
    } while (0)

int BSD_DB::get(const DBT* key, DBT* data, unsigned flags) {
    QD_BSD_DB_REQUIRE_OPEN();
    return checked_(db_->get(db_, key, data, flags), "BSD_DB::get(): get() failed (",
                    "BSD_DB::get(): not found");
}

int BSD_DB::put(const DBT* key, const DBT* data, unsigned flags) {
    QD_BSD_DB_REQUIRE_OPEN();
    // The 1.85 interface takes non-constant records although it does not
    // change them.
    return checked_(db_->put(db_, const_cast<DBT*>(key), data, flags),
                    "BSD_DB::put(): put() failed (", "BSD_DB::put(): key already exists");
}

int BSD_DB::del(const DBT* key, unsigned flags) {
    QD_BSD_DB_REQUIRE_OPEN();
    return checked_(db_->del(db_, key, flags), "BSD_DB::del(): del() failed (",
                    "BSD_DB::del(): not found");
}

int BSD_DB::seq(DBT* key, DBT* data, unsigned flags) {
    QD_BSD_DB_REQUIRE_OPEN();
    return checked_(db_->seq(db_, key, data, flags), "BSD_DB::seq(): seq() failed (",
                    "BSD_DB::seq(): no more entries");
}

int BSD_DB::sync(unsigned flags) {
    QD_BSD_DB_REQUIRE_OPEN();
    return checked_(db_->sync(db_, flags), "BSD_DB::sync(): sync() failed (", nullptr);
}

int BSD_DB::delCursor() {
    // With R_CURSOR the library deletes the record the cursor stands on, set by an earlier seq,
    // and does not look at the key; the empty DBT only fills the argument.
    DBT scratch = {nullptr, 0};
    return del(&scratch, R_CURSOR);
}

int BSD_DB::checked_(int result, const char* failure, const char* negative) {
    if (result < 0) {
        // Copied before fprintf can change errno. Success leaves errno_ alone, so errorNumber()
        // tells of the latest failure, not of the latest call.
        errno_ = errno;
        if (verboseFlag) std::fprintf(stderr, "%s%d)\n", failure, errno_);
    } else if (result == 1 && negative) {
        if (verboseFlag) std::fprintf(stderr, "%s\n", negative);
    }
    return result;
}
