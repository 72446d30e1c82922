#ifndef QD_COMMON_RESREP_RES_ERRORS_H
#define QD_COMMON_RESREP_RES_ERRORS_H

#include "api/cplusplus/private/error_private.h"

// The error numbers of the resource repository, one per raising class. A
// reason carries no text: the script functions turn number and code into
// messages.
enum ResErrorSource {
    RES_ERR_MAP = 100000,        // ResourceMap: parse faults, unknown name
    RES_ERR_FETCHER = 100001,    // FileFetcher
    RES_ERR_CACHE = 100002,      // ResourceCache
    RES_ERR_LANGDEFS = 100004,   // LangResourceDefMap
    RES_ERR_SCOPEDEFS = 100005,  // ScopeLangResourceDefMap
    RES_ERR_READDIR = 100006,    // ReadDir
    RES_ERR_FILEMAKER = 100007,  // FileABSMaker
    RES_ERR_MAKERLIST = 100008,  // ABSMakerList
    RES_ERR_RECORD = 100011,     // FileRecordResource and the handler entry
    RES_ERR_VARIABLES = 100013,  // VariableObjectBase
};

// A repository reason: every field but source, code and type keeps its
// default (empty texts, positions and line 0).
inline UniversalErrorEntry resReason(int32_t source, int32_t code,
                                     int32_t type = UniversalErrorEntry::ERROR) {
    UniversalErrorEntry entry;
    entry.setSource(source).setCode(code).setType(type);
    return entry;
}

#endif
