#ifndef QD_TESTS_API_CPLUSPLUS_ODCSP_ODCSP_FIXTURE_H
#define QD_TESTS_API_CPLUSPLUS_ODCSP_ODCSP_FIXTURE_H

// The fixture of the native client API's tests: a private HOME and DIRdbs
// (no real credential file is ever read), the loopback test server's
// `native` module with a request log, and a QD_API_ODCSP connected to it.
//
//   class LockTest : public OdcspTest {};
//   TEST_F(LockTest, Something) {
//       QD_API_ODCSP& api = connect({"--pool"});       // options after "native"
//       const size_t before = mark();                  // requests so far
//       ... api.lock(in) ...
//       EXPECT_EQ(typesSince(before), (std::vector<int>{29, 47}));
//       EXPECT_EQ(reasonList(out.error), "50001:85@2");
//   }
//
// The request log is read behind a barrier: a COMMAND request with the text
// "odcsp-barrier" on the same connection, whose log line shows that every
// earlier request has been logged. Barrier requests never appear in what
// the helpers return.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "api/cplusplus/odcsp/apiodcsp.h"
#include "api/cplusplus/private/error_private.h"
#include "api/cplusplus/private/server_private.h"
#include "api/cplusplus/public/qd_api_error.h"
#include "api/cplusplus/public/qd_api_object.h"
#include "api/cplusplus/public/qd_api_string.h"
#include "common/communication/nativetestenv.h"
#include "support/bytes.h"
#include "support/peerprocess.h"

// One logged request of the native module.
struct OdcspRequest {
    int conn = 0;
    int type = 0;
    std::string arguments;  // the body in lower-case hex
};

// "source:code" per reason, with "@x" when the x position is not 0 and
// ":quote" when there is a quote, joined by blanks.
inline std::string reasonList(const ErrorPrivate& error) {
    std::string out;
    for (const UniversalErrorEntry& entry : error.reasons()) {
        if (!out.empty()) out += " ";
        out += std::to_string(entry.source()) + ":" + std::to_string(entry.code());
        if (entry.xPos() != 0) out += "@" + std::to_string(entry.xPos());
        if (!entry.quote().isEmpty()) out += ":" + std::string(entry.quote().c_str());
    }
    return out;
}

inline std::string reasonList(const QD_API_Error& error) {
    return reasonList(error.impl_());
}

// The first value of an attribute, "" when absent.
inline std::string valueOf(const QD_API_Object& object, const char* key) {
    QD_API_String found;
    return object.value(key, found) ? str(found.impl_()) : std::string();
}

// Whether a request of this type is among types.
inline bool contains(const std::vector<int>& types, int type) {
    return std::find(types.begin(), types.end(), type) != types.end();
}

// A temporary file holding a text (a JSON fixture for the native module's
// --fixture option, say), removed with the object. Its path is "" when the
// file could not be written whole.
class FixtureFile {
  public:
    explicit FixtureFile(const std::string& text) {
        char name[] = "/tmp/qdodcsp-fixture-XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0) return;
        path_ = name;
        const ssize_t written = write(fd, text.data(), text.size());
        close(fd);
        if (written != ssize_t(text.size())) {
            std::remove(name);
            path_.clear();
        }
    }
    ~FixtureFile() {
        if (!path_.empty()) std::remove(path_.c_str());
    }
    FixtureFile(const FixtureFile&) = delete;
    FixtureFile& operator=(const FixtureFile&) = delete;

    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

class OdcspTest : public ::testing::Test {
  protected:
    static constexpr const char* kBarrier = "odcsp-barrier";

    // Starts the test server (`native` and the options) and connects a
    // QD_API_ODCSP to it; the connection is expected to succeed.
    QD_API_ODCSP& connect(const std::vector<std::string>& options = {}) {
        start(options);
        api_ = std::make_unique<QD_API_ODCSP>("127.0.0.1", peer_->port());
        EXPECT_FALSE(api_->server()->error_.error()) << reasonList(api_->server()->error_);
        return *api_;
    }

    // Starts the test server with a READY answer that carries this error
    // code and connects to it: the connect fails with a native reason of
    // that code. Nothing further is sent unless an operation sends it.
    QD_API_ODCSP& connectFailing(int code = 5, const std::vector<std::string>& options = {}) {
        std::vector<std::string> args = {"--ready-error", std::to_string(code)};
        args.insert(args.end(), options.begin(), options.end());
        start(args);
        api_ = std::make_unique<QD_API_ODCSP>("127.0.0.1", peer_->port());
        EXPECT_EQ(reasonList(api_->server()->error_), "1:" + std::to_string(code));
        return *api_;
    }

    // Starts the test server alone (for tests that connect themselves).
    TestServer& start(const std::vector<std::string>& options = {}) {
        std::vector<std::string> args = {"native"};
        args.insert(args.end(), options.begin(), options.end());
        peer_ = std::make_unique<TestServer>(args);
        barriers_ = 0;
        EXPECT_TRUE(peer_->ok());
        return *peer_;
    }

    // Every request logged so far, behind a barrier sent on the fixture's
    // connection (so the fixture's connection must work). conn 0: every
    // connection's requests; else that connection's only (1 is the first
    // accepted).
    std::vector<OdcspRequest> requests(int conn = 0) {
        barrier();
        return logged(conn);
    }

    // The number of the fixture connection's requests so far, to be given to
    // typesSince / requestsSince after an operation.
    size_t mark() { return requests(1).size(); }
    std::vector<OdcspRequest> requestsSince(size_t before) {
        std::vector<OdcspRequest> all = requests(1);
        all.erase(all.begin(), all.begin() + std::min(before, all.size()));
        return all;
    }
    std::vector<int> typesSince(size_t before) {
        std::vector<int> types;
        for (const OdcspRequest& request : requestsSince(before)) types.push_back(request.type);
        return types;
    }

    // The requests logged without a barrier: only after another event has
    // shown that the log is complete (a connection's "closed" line, say).
    std::vector<OdcspRequest> logged(int conn = 0) const {
        const std::string barrierHex = TestServer::hex(kBarrier);
        std::vector<OdcspRequest> out;
        for (const std::string& line : peer_->events("request", 0)) {
            OdcspRequest request;
            request.conn = std::stoi(TestServer::field(line, "conn"));
            request.type = std::stoi(TestServer::field(line, "type"));
            request.arguments = TestServer::field(line, "arguments");
            if (request.arguments.find(barrierHex) != std::string::npos) continue;
            if (conn != 0 && request.conn != conn) continue;
            out.push_back(request);
        }
        return out;
    }

    // Sends the barrier and waits until the server has logged it.
    void barrier() {
        RString reply;
        api_->server()->stub_->command(kBarrier, reply);
        const size_t wanted = ++barriers_;
        for (int attempt = 0; attempt < kPeerWaitMs / 10; ++attempt) {
            size_t seen = 0;
            for (const std::string& line : peer_->events("command", 0))
                if (TestServer::field(line, "text") == kBarrier) ++seen;
            if (seen >= wanted) return;
            usleep(10000);
        }
        ADD_FAILURE() << "barrier not logged";
    }

    // Closes the fixture's connection and waits for the server to log its
    // end: after that the log holds everything that connection sent.
    void closeAndWait() {
        api_.reset();
        ASSERT_FALSE(peer_->events("closed", 1).empty());
    }

    NativeTestEnv env_;
    std::unique_ptr<TestServer> peer_;
    std::unique_ptr<QD_API_ODCSP> api_;

  private:
    size_t barriers_ = 0;
};

#endif
