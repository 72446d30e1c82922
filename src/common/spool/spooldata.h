#ifndef QD_COMMON_SPOOL_SPOOLDATA_H
#define QD_COMMON_SPOOL_SPOOLDATA_H

#include "common/utils/data.h"

// One block on its way from a spool source to its sinks.  Copies share the
// bytes.
struct SpoolDataPtr {
    enum Flags { HEADER = 1, END = 2, READ_ERROR = 4 };

    SpoolDataPtr() = default;
    SpoolDataPtr(const DataPtr& d, int f) : data(d), flags(f) {}

    bool ok() const { return data.ok(); }
    int length() const { return data.ok() ? data->length() : 0; }

    DataPtr data;
    int flags = 0;
};

#endif
