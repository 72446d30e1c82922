#ifndef QD_TESTS_API_QDTP_QDTPFIRSTVERSIONS_H
#define QD_TESTS_API_QDTP_QDTPFIRSTVERSIONS_H

#include <map>
#include <string>

// The protocol version in which an operation first reaches the server; the
// operations not listed reach it from version 3 on.
inline int firstVersion(const std::string& name) {
    static const std::map<std::string, int> later = {
        {"linkVersion", 4},
        {"insertVersion", 5},
        {"replaceVersion", 5},
        {"removeVersion", 5},
        {"freeVersion", 5},
        {"configurationHistory", 5},
        {"startProgress", 6},
        {"endProgress", 6},
        {"setProgress", 6},
        {"getProgress", 6},
        {"qddap", 6},
        {"saveConfiguration", 7},
        {"restoreConfiguration", 7},
        {"mergeConfiguration", 7},
        {"removeConfiguration", 7},
        {"setCommittedVersion", 8},
        {"serverList", 8},
    };
    const auto found = later.find(name);
    return found == later.end() ? 3 : found->second;
}

#endif
