#ifndef QD_TESTS_API_CPLUSPLUS_PRIVATE_WRITESTAGE_H
#define QD_TESTS_API_CPLUSPLUS_PRIVATE_WRITESTAGE_H

// A native test server with its document cache, one identified EditStub on
// it, and readers of the server's request log, for the tests of the write
// operations (insert, replace, versions). Every reader first sends a "stat"
// command and waits for its answer: whatever the client sent before is in
// the log by then.

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "api/cplusplus/private/content_private.h"
#include "api/cplusplus/private/error_private.h"
#include "common/communication/editstub.h"
#include "common/communication/nativetestenv.h"
#include "common/server/attributes.h"
#include "support/nativelog.h"
#include "support/peerprocess.h"

// Reasons in short: "e77" an API error, "w42" an API warning, "n511" a
// native error, "s:c" (e or w before it) any other source; quotes after '/'.
inline std::string brief(const ErrorPrivate& error, bool quotes = false) {
    std::string out;
    for (const UniversalErrorEntry& entry : error.reasons()) {
        if (!out.empty()) out += " ";
        const char kind = entry.type() == UniversalErrorEntry::WARNING ? 'w' : 'e';
        if (entry.source() == QD_API_SOURCE_API)
            out += kind + std::to_string(entry.code());
        else if (entry.source() == QD_API_SOURCE_NATIVE)
            out += "n" + std::to_string(entry.code());
        else
            out += kind + std::to_string(entry.source()) + ":" + std::to_string(entry.code());
        if (quotes && entry.quote().length() > 0) out += std::string("/") + entry.quote().c_str();
    }
    return out;
}

inline Attributes record(const char* text) {
    return Attributes::parse(RString(text));
}

inline ContentPrivate textContent(const std::string& bytes) {
    return ContentPrivate(new ContentImpl_RString(RString(bytes.data(), int(bytes.size()))),
                          nullptr);
}

class WriteStage {
  public:
    // Message types that change something on the server.
    static const std::set<int>& modifyingTypes() {
        static const std::set<int> types = {14, 15, 17, 22, 23, 27, 28, 32, 37, 38,  50,
                                            51, 52, 59, 65, 66, 67, 73, 74, 85, 100, 101};
        return types;
    }

    // extra: further server options.
    explicit WriteStage(std::vector<std::string> extra = {}, const char* user = "jane(lab)",
                        const std::string& fixture = "") {
        signal(SIGPIPE, SIG_IGN);
        std::vector<std::string> options = {"native", "--version-codes", "--user",
                                            std::string(user) + ":pw"};
        // "--no-dcache" first: the server has no document cache of its own.
        if (!extra.empty() && extra[0] == "--no-dcache")
            extra.erase(extra.begin());
        else
            options.push_back("--dcache");
        if (!fixture.empty()) {
            fixturePath_ = writeFixtureFile(fixture, "/tmp/qdwrite-XXXXXX");
            if (!fixturePath_.empty()) options.insert(options.end(), {"--fixture", fixturePath_});
        }
        options.insert(options.end(), extra.begin(), extra.end());
        server_ = std::make_unique<TestServer>(options);
        if (server_->ok())
            stub_ = new EditStub(user, "pw", "127.0.0.1", server_->port(), true, true, false);
    }
    ~WriteStage() {
        stub_ = EditStubPtr();
        server_.reset();
        if (!fixturePath_.empty()) std::remove(fixturePath_.c_str());
    }
    WriteStage(const WriteStage&) = delete;
    WriteStage& operator=(const WriteStage&) = delete;

    bool ok() const { return stub_.get() != nullptr && stub_->state() == 0; }
    EditStub& stub() { return *stub_; }
    TestServer& server() { return *server_; }

    std::vector<std::string> logged(const std::string& event) {
        return loggedAfterBarrier(*stub_, *server_, event);
    }
    // The message types sent after identification, in order.
    std::vector<int> types() { return typesAfterIdentification(logged("request")); }
    // Only those that change something.
    std::vector<int> modifying() {
        std::vector<int> out;
        for (int type : types())
            if (modifyingTypes().count(type)) out.push_back(type);
        return out;
    }
    // One text field of every log line of an event.
    std::vector<std::string> fields(const std::string& event, const std::string& name) {
        std::vector<std::string> out;
        for (const std::string& line : logged(event))
            if (line.find("\"" + name + "\"") != std::string::npos)
                out.push_back(field(line, name));
        return out;
    }
    // A text field of a log line with its JSON escapes resolved.
    // Other fields as the server's log reader gives them.
    static std::string field(const std::string& line, const std::string& name) {
        std::string out;
        return unescapedField(line, name, out) ? out : TestServer::field(line, name);
    }

  private:
    NativeTestEnv env_;
    std::string fixturePath_;
    std::unique_ptr<TestServer> server_;
    EditStubPtr stub_;
};

#endif
