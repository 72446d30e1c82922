#ifndef QD_TESTS_TOOLS_UPLOAD_LOCKHOLDERS_H
#define QD_TESTS_TOOLS_UPLOAD_LOCKHOLDERS_H

// The locks of the native test server's store as its users see them: who
// holds an object's lock, and a user who takes or gives back one, each over
// a connection of its own identified as that user.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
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

}  // namespace lockholders

#endif
