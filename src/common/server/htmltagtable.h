#ifndef QD_COMMON_SERVER_HTMLTAGTABLE_H
#define QD_COMMON_SERVER_HTMLTAGTABLE_H

#include "common/server/taginfo.h"

// The HTML tags the reader treats specially: how their content is read,
// which handler kind they get, whether they stay in the stored body and
// which of their attributes are links or go with a link.
class HTMLTagTable : public TagInfoArray {
  public:
    HTMLTagTable();
    // The one instance every HTML reader of the process uses; nothing
    // changes it after it is built.
    static const HTMLTagTable& shared();
    ~HTMLTagTable();
    HTMLTagTable(const HTMLTagTable&) = delete;
    HTMLTagTable& operator=(const HTMLTagTable&) = delete;
};

#endif
