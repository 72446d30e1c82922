#ifndef QD_TESTS_COMMON_SERVER_NATIVESTAGE_H
#define QD_TESTS_COMMON_SERVER_NATIVESTAGE_H

// A native test server with a staged object tree (a JSON fixture), one stub
// connected to it, the reasons the code under test files, and readers of
// the server's request log taken after a barrier request.

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/communication/nativetestenv.h"
#include "common/communication/odstub.h"
#include "common/errorhandler/universalerrorhandler.h"
#include "support/nativelog.h"
#include "support/peerprocess.h"

struct Reason {
    int type;  // UniversalErrorEntry::ERROR, WARNING or MESSAGE
    int source;
    int code;
    std::string quote;
    bool operator==(const Reason& o) const {
        return type == o.type && source == o.source && code == o.code && quote == o.quote;
    }
};

inline std::ostream& operator<<(std::ostream& out, const Reason& r) {
    static const char* const kinds[] = {"error", "warning", "notice"};
    return out << kinds[r.type] << " " << r.source << ":" << r.code << " '" << r.quote << "'";
}

inline Reason error(int source, int code, const std::string& quote = "") {
    return {UniversalErrorEntry::ERROR, source, code, quote};
}
inline Reason warning(int source, int code, const std::string& quote = "") {
    return {UniversalErrorEntry::WARNING, source, code, quote};
}
inline Reason notice(int source, int code, const std::string& quote = "") {
    return {UniversalErrorEntry::MESSAGE, source, code, quote};
}

inline std::string str(const RString& text) {
    return std::string(text.c_str(), text.length());
}

inline std::string hexId(uint32_t id) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%08x", id);
    return buffer;
}

class NativeStage {
  public:
    // version: the server's protocol version; fixture: JSON text (may be
    // empty); extra: further server options; distributed: the stub asks for
    // distributed operation (unless ODDISTRIBUTED says otherwise).
    explicit NativeStage(int version, const std::string& fixture = "",
                         std::vector<std::string> extra = {}, const char* user = "alice",
                         bool distributed = false) {
        std::vector<std::string> options = {"native",
                                            "--version",
                                            std::to_string(version),
                                            "--user",
                                            std::string(user) + ":wonder",
                                            "--version-codes"};
        if (!fixture.empty()) {
            fixturePath_ = writeFixtureFile(fixture, "/tmp/qdfixture-XXXXXX");
            if (!fixturePath_.empty()) options.insert(options.end(), {"--fixture", fixturePath_});
        }
        options.insert(options.end(), extra.begin(), extra.end());
        server_ = std::make_unique<TestServer>(options);
        if (server_->ok())
            stub_ = new OdStub(user, "wonder", "127.0.0.1", server_->port(), true, distributed,
                               false, OdStub::CLIENT_VERSION, 0);
        UniversalErrorHandler& recorder = UniversalErrorHandler::instance();
        recorder.keepErrors = recorder.keepWarnings = recorder.keepMessages = true;
        recorder.clear();
    }
    ~NativeStage() {
        UniversalErrorHandler::instance().clear();
        stub_ = nullptr;
        server_.reset();
        if (!fixturePath_.empty()) std::remove(fixturePath_.c_str());
    }
    NativeStage(const NativeStage&) = delete;
    NativeStage& operator=(const NativeStage&) = delete;

    bool ok() const { return stub_.get() != nullptr && stub_->state() == 0; }
    OdStub& stub() { return *stub_; }
    TestServer& server() { return *server_; }

    // Every reason filed since the stage began (or the last clear).
    static std::vector<Reason> reasons() {
        std::vector<Reason> out;
        for (const UniversalErrorEntry& e : UniversalErrorHandler::instance().allReasons)
            out.push_back({e.type(), e.source(), e.code(), str(e.quote())});
        return out;
    }
    // The reasons of one source.
    static std::vector<Reason> reasons(int source) {
        std::vector<Reason> out;
        for (const Reason& r : reasons())
            if (r.source == source) out.push_back(r);
        return out;
    }
    static void clearReasons() { UniversalErrorHandler::instance().clear(); }

    // The log lines of an event, read after a "stat" command has been
    // answered: whatever the client sent before is in the log by then.
    std::vector<std::string> logged(const std::string& event) {
        return loggedAfterBarrier(*stub_, *server_, event);
    }
    // The message types the stub sent after identification, in order.
    std::vector<int> types() { return typesAfterIdentification(logged("request")); }
    // The modify commands of the change requests, unescaped.
    std::vector<std::string> commands() {
        std::vector<std::string> out;
        for (const std::string& line : logged("change")) {
            const std::string command = field(line, "command");
            if (line.find("\"command\"") != std::string::npos) out.push_back(command);
        }
        return out;
    }
    // A text field of a log line with its JSON escapes resolved.
    static std::string field(const std::string& line, const std::string& name) {
        std::string out;
        unescapedField(line, name, out);
        return out;
    }

  private:
    NativeTestEnv env_;
    std::string fixturePath_;
    std::unique_ptr<TestServer> server_;
    OdStubPtr stub_;
};

#endif
