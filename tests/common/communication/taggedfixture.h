#ifndef QD_TESTS_COMMON_COMMUNICATION_TAGGEDFIXTURE_H
#define QD_TESTS_COMMON_COMMUNICATION_TAGGEDFIXTURE_H

// Helpers shared by the tagged-text and edit tests: a message sink that
// records what it is told, the test server's log fields, and a fixture that
// connects an edit stub to a fresh test server.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/communication/editstub.h"
#include "common/communication/messagesink.h"
#include "common/communication/nativetestenv.h"
#include "support/bytes.h"
#include "support/peerprocess.h"

// Keeps every message; each channel answers as told (errors and warnings
// with the answer given at construction, infos with false).
class RecordingSink : public MessageSink {
  public:
    explicit RecordingSink(bool answer = false) : errorAnswer(answer), warningAnswer(answer) {}

    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    std::vector<std::string> infos;
    bool errorAnswer;
    bool warningAnswer;
    bool infoAnswer = false;

    // Errors and warnings answered alike.
    void answer(bool value) { errorAnswer = warningAnswer = value; }

    bool error(const RString& message) override {
        errors.push_back(str(message));
        return errorAnswer;
    }
    bool warning(const RString& message) override {
        warnings.push_back(str(message));
        return warningAnswer;
    }
    bool info(const RString& message) override {
        infos.push_back(str(message));
        return infoAnswer;
    }
};

// A log field of the test server with its line ends unescaped.
inline std::string logText(const std::string& line, const char* name) {
    std::string value = TestServer::field(line, name);
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += value[i];
        }
    }
    return out;
}

// An edit stub connected to a test server of its own, in a private HOME.
class EditServerTest : public ::testing::Test {
  protected:
    NativeTestEnv env_;
    std::unique_ptr<TestServer> server_;
    EditStubPtr stub_;

    // Drops the stub and any server before, then starts the server with
    // `args` and connects a fresh stub.
    void startServer(const std::vector<std::string>& args, bool distributed = false) {
        stub_ = EditStubPtr();
        server_ = std::make_unique<TestServer>(args);
        ASSERT_TRUE(server_->ok());
        stub_ = new EditStub("127.0.0.1", server_->port(), true, distributed, false);
        ASSERT_EQ(stub_->state(), 0);
    }

    // The insert requests sent so far (after a call that waited for them).
    std::vector<std::string> inserts() const { return server_->events("insert", 0); }
};

#endif
