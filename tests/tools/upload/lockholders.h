#ifndef QD_TESTS_TOOLS_UPLOAD_LOCKHOLDERS_H
#define QD_TESTS_TOOLS_UPLOAD_LOCKHOLDERS_H

// The locks of the native test server's store as its users see them: who
// holds an object's lock, and a user who takes or gives back one, each over
// a connection of its own identified as that user.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "api/cplusplus/odcsp/apiodcsp.h"
#include "support/peerprocess.h"

namespace lockholders {

inline std::unique_ptr<QD_API> as(int port, const char* user, const char* password) {
    std::unique_ptr<QD_API> api(new QD_API_ODCSP("127.0.0.1", port));
    QD_API_identify_In in;
    in.userName = user;
    in.password = password;
    EXPECT_FALSE(api->identify(in).error.error()) << user;
    return api;
}

// The first value of an attribute that the server makes for the object
// when asked for it ("" for none).
inline std::string madeValueOf(QD_API& api, const std::string& name, const char* key) {
    QD_API_object_In in;
    in.objectIdentifier = name.c_str();
    in.attributeSelector.insert(key);
    const QD_API_object_Out out = api.object(in);
    EXPECT_FALSE(out.error.error()) << name;
    QD_API_Attribute attribute;
    QD_API_String value;
    if (!out.object.attribute(QD_API_String(key), attribute) ||
        !attribute.values().string(0, value))
        return "";
    return std::string(value.string(), size_t(value.length()));
}

// The object's id in its text form ("0x00001000").
inline std::string idOf(QD_API& api, const std::string& name) {
    return madeValueOf(api, name, "ObjectID");
}

// Who holds the lock on the object, as the server says ("" for nobody).
inline std::string holderOf(QD_API& api, const std::string& name) {
    return madeValueOf(api, name, "QD_UserLock");
}

// The user locks the object, or gives its lock back.
inline void setLock(int port, const char* user, const char* password, const std::string& name,
                    bool lock) {
    std::unique_ptr<QD_API> api = as(port, user, password);
    if (lock) {
        QD_API_lock_In in;
        in.objectIdentifier = name.c_str();
        EXPECT_FALSE(api->lock(in).error.error()) << name;
    } else {
        QD_API_unlock_In in;
        in.objectIdentifier = name.c_str();
        EXPECT_FALSE(api->unlock(in).error.error()) << name;
    }
}

// The id as the server's log shows a request's first argument: its four
// bytes, lowest first, in hexadecimal.
inline std::string argumentOf(const std::string& id) {
    const unsigned long value = std::strtoul(id.c_str(), nullptr, 16);
    char text[9];
    std::snprintf(text, sizeof text, "%02lx%02lx%02lx%02lx", value & 0xff, (value >> 8) & 0xff,
                  (value >> 16) & 0xff, (value >> 24) & 0xff);
    return text;
}

// The lock requests (GetAndLock) for the object of that id in the server's
// log from its line `from` on.
inline int locksAskedFor(const TestServer& server, size_t from, const std::string& id) {
    const std::string getAndLock = "29";
    const std::vector<std::string> lines = server.lines();
    int locks = 0;
    for (size_t i = from; i < lines.size(); ++i)
        locks += lines[i].find("\"event\": \"request\"") != std::string::npos &&
                 TestServer::field(lines[i], "type") == getAndLock &&
                 TestServer::field(lines[i], "arguments").substr(0, 8) == argumentOf(id);
    return locks;
}

// An earlier run's record file rewritten to name the locks it names and no
// object, as a record is left once its object is done with but a lock it
// names is not: the fields (each a 4-byte little-endian length and its
// bytes) after the magic text, the payload's length and its checksum
// (FNV-1a). False when the file is not a whole record.
inline bool recordOfLocksAlone(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto numberAt = [&](size_t at) {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value |= uint32_t(uint8_t(bytes[at + i])) << (8 * i);
        return value;
    };
    auto number = [](uint32_t value) {
        std::string out;
        for (int i = 0; i < 4; ++i) out += char((value >> (8 * i)) & 0xff);
        return out;
    };
    if (bytes.size() < 16 || bytes.compare(0, 8, "QDUPREC1") != 0) return false;
    std::vector<std::string> fields;
    for (size_t at = 16; at + 4 <= bytes.size() && at < 16 + numberAt(8);) {
        const size_t size = numberAt(at);
        fields.push_back(bytes.substr(at + 4, size));
        at += 4 + size;
    }
    // The key's four fields, the process, the object, its path, the locks.
    if (fields.size() < 8 || fields[7].empty()) return false;
    std::string payload;
    for (size_t i = 0; i < fields.size(); ++i)
        payload += number(uint32_t(i == 5 || i == 6 || i == 8 ? 0 : fields[i].size())) +
                   (i == 5 || i == 6 || i == 8 ? std::string() : fields[i]);
    uint32_t hash = 2166136261u;
    for (unsigned char byte : payload) hash = (hash ^ byte) * 16777619u;
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        << "QDUPREC1" + number(uint32_t(payload.size())) + number(hash) + payload;
    return true;
}

}  // namespace lockholders

#endif
