#ifndef QD_TESTS_SUPPORT_NATIVELOG_H
#define QD_TESTS_SUPPORT_NATIVELOG_H

// What the test stages around the native test server share: the fixture
// file it is started on, and readers of its request log.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "common/communication/odstub.h"
#include "support/peerprocess.h"

// Writes a fixture to a new file named after pattern (ending in "XXXXXX")
// and returns its path, or "" when none could be made. The caller removes it.
inline std::string writeFixtureFile(const std::string& text, std::string pattern) {
    const int fd = mkstemp(&pattern[0]);
    if (fd < 0) return "";
    close(fd);
    std::ofstream(pattern) << text;
    return pattern;
}

// The log lines of an event, read after a "stat" command has been answered:
// whatever the client sent before is in the log by then. The barrier's own
// request (type 26) is left out.
inline std::vector<std::string> loggedAfterBarrier(OdStub& stub, TestServer& server,
                                                   const std::string& event) {
    RString reply;
    stub.command("stat", reply);
    std::vector<std::string> out;
    for (const std::string& line : server.events(event, 0))
        if (event != "request" || TestServer::field(line, "type") != "26") out.push_back(line);
    return out;
}

// The message types of request log lines, without those of identification.
inline std::vector<int> typesAfterIdentification(const std::vector<std::string>& requests) {
    std::vector<int> out;
    for (const std::string& line : requests) {
        const int type = std::stoi(TestServer::field(line, "type"));
        if (type != 25 && type != 24) out.push_back(type);
    }
    return out;
}

// A text field of a log line with its JSON escapes resolved into out; false
// when the line has no text field of that name.
inline bool unescapedField(const std::string& line, const std::string& name, std::string& out) {
    const std::string key = "\"" + name + "\": \"";
    size_t at = line.find(key);
    out.clear();
    if (at == std::string::npos) return false;
    for (at += key.size(); at < line.size() && line[at] != '"'; ++at) {
        if (line[at] != '\\') {
            out += line[at];
            continue;
        }
        const char next = line[++at];
        if (next == 'u' && at + 4 < line.size()) {
            // Bytes below 0x20 and above 0x7e come as "\u00XX".
            out += char(std::stoi(line.substr(at + 1, 4), nullptr, 16));
            at += 4;
            continue;
        }
        out += next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
    }
    return true;
}

// The records and insertion parameters (empty for a document or a
// collection) of the objects the client inserted, in order.
inline std::vector<std::pair<std::string, std::string>> loggedInserts(const TestServer& server) {
    std::vector<std::pair<std::string, std::string>> inserts;
    for (const std::string& line : server.events("insert", 0)) {
        inserts.emplace_back();
        unescapedField(line, "record", inserts.back().first);
        unescapedField(line, "parameters", inserts.back().second);
    }
    return inserts;
}

#endif
