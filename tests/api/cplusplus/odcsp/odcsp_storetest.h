#ifndef QD_TESTS_API_CPLUSPLUS_ODCSP_ODCSP_STORETEST_H
#define QD_TESTS_API_CPLUSPLUS_ODCSP_ODCSP_STORETEST_H

// The native client API's tests over a staged store: the test server's
// `native` module loads a JSON fixture file (tests/server/nativefixture.py
// lists its keys) that the test writes, and the test reads the module's own
// log events (checkin, version, change, objects ...) behind the fixture's
// barrier.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "odcsp_fixture.h"

class OdcspStoreTest : public OdcspTest {
  protected:
    // Connects to a server that loads the fixture text (and takes the
    // further options).
    // A test may connect several times: each connection has a server of
    // its own, and the one before is closed first.
    QD_API_ODCSP& connectWith(const std::string& fixture,
                              const std::vector<std::string>& options = {}) {
        api_.reset();
        peer_.reset();
        fixture_ = std::make_unique<FixtureFile>(fixture);
        EXPECT_FALSE(fixture_->path().empty());
        std::vector<std::string> args = {"--fixture", fixture_->path()};
        args.insert(args.end(), options.begin(), options.end());
        return connect(args);
    }

    // The fixture's helpers over barrier(): the connection's requests so far,
    // their number, and the types of those after a mark.
    std::vector<OdcspRequest> requests() {
        barrier();
        return logged(1);
    }
    size_t mark() { return requests().size(); }
    std::vector<int> typesSince(size_t before) {
        std::vector<int> types;
        const std::vector<OdcspRequest> all = requests();
        for (size_t i = before; i < all.size(); ++i) types.push_back(all[i].type);
        return types;
    }

    // The module's log lines of one event so far (behind a barrier).
    std::vector<std::string> events(const std::string& event) {
        barrier();
        return peer_->events(event, 0);
    }

    // A list value of a log line as the log writes it: "[2, 1]".
    static std::string listField(const std::string& line, const std::string& name) {
        const std::string key = "\"" + name + "\": ";
        size_t at = line.find(key);
        if (at == std::string::npos || line[at + key.size()] != '[') return "";
        at += key.size();
        return line.substr(at, line.find(']', at) - at + 1);
    }

    // "type number" of every "version" event but those of GETVERSION (53),
    // which only reads: the version requests that change something.
    std::vector<std::string> versionRequests() {
        std::vector<std::string> out;
        for (const std::string& line : events("version"))
            if (TestServer::field(line, "type") != "53")
                out.push_back(TestServer::field(line, "type") + " " + listField(line, "number"));
        return out;
    }

    // Fills the object cache with one object (the cache is switched on).
    void fillCache(QD_API_ODCSP& api, const char* name) {
        api.server()->cacheEnabled_ = true;
        QD_API_object_In in;
        in.objectIdentifier = QD_API_String(name);
        const QD_API_object_Out out = api.object(in);
        ASSERT_FALSE(out.error.error()) << reasonList(out.error);
        ASSERT_GT(api.server()->cache_->count(), 0);
    }

    std::unique_ptr<FixtureFile> fixture_;
};

#endif
