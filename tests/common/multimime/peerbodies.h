/*
 * Builds a set of multipart bodies once per suite and keeps them in memory with the parts a second
 * parser found in them. SetUpTestSuite creates the temporary directory and stores its path in dir,
 * which postWithCurl relies on for its output paths. It then lets mimepeer.py and curl produce the
 * bodies, has mimepeer.py split each one, and loads bytes, boundary and expected parts into the
 * shared map bodies. Tests derived from the fixture can compare those expected parts directly with
 * what the mimetest helpers return, since both use SplitPart.
 */
#ifndef QD_TESTS_COMMON_MULTIMIME_PEERBODIES_H
#define QD_TESTS_COMMON_MULTIMIME_PEERBODIES_H

// Multipart bodies made by real peers (Python's email package, and curl -F
// posting to a small listener on 127.0.0.1) split by the multipart reader
// and, independently, by Python's email parser: the parts must agree byte
// for byte, whatever the block size, in blocking mode, through the part
// collector, and read from a socket by the event loop.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "api/cplusplus/private/content_tio.h"
#include "common/Dispatch/loopfixture.h"
#include "common/Dispatch/tsockio.h"
#include "common/utils/socket.h"
#include "mimetestutil.h"
#include "support/peerprocess.h"

namespace peerbodies {

using namespace mimetest;

inline const std::string kPeer = QD_SOURCE_DIR "/tests/common/multimime/mimepeer.py";

// A file that can't be opened gives an empty string rather than an error, so a missing file shows
// up only later, as an empty body, boundary or part list.
inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The temporary stream is flushed and closed at the end of the statement, so a process started
// next sees the whole file.
inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string python() {
    return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

// Returns the wait status from system(), not a plain exit code, so callers should compare it only
// with 0. A command that hangs is ended after 60 seconds and also gives a nonzero result.
inline int run(const std::string& command) {
    return system(("timeout 60 " + command).c_str());
}

// Reads the parts that mimepeer.py split wrote.
inline std::vector<SplitPart> readExpected(const std::string& path) {
    // Each record is a line "PART headers length", then one "name, tab, value" line per header,
    // then the body and one separator byte. "PART 1 3\nA\tb\nxyz\n" gives the field a=b and the
    // body "xyz": the position goes 0, 9, 13 and ends at 17, the size of the text.
    const std::string text = readFile(path);
    std::vector<SplitPart> parts;
    size_t at = 0;
    while (at < text.size()) {
        const size_t eol = text.find('\n', at);
        std::istringstream line(text.substr(at, eol - at));
        std::string tag;
        size_t headers = 0, length = 0;
        line >> tag >> headers >> length;
        if (tag != "PART") break;
        at = eol + 1;
        SplitPart part;
        for (size_t i = 0; i < headers; ++i) {
            const size_t end = text.find('\n', at);
            const std::string field = text.substr(at, end - at);
            const size_t tab = field.find('\t');
            part.fields.emplace_back(lower(field.substr(0, tab)), field.substr(tab + 1));
            at = end + 1;
        }
        // Equality of SplitPart compares fields in order, so they need the same sorting that
        // fieldsOf applies.
        std::sort(part.fields.begin(), part.fields.end());
        part.body = text.substr(at, length);
        // The body is taken by length, never by searching for a line end, so it may hold newlines
        // itself.
        at += length + 1;
        parts.push_back(part);
    }
    return parts;
}

struct Body {
    std::string name;
    std::string bytes;
    std::string boundary;
    std::vector<SplitPart> expected;
};

inline std::string dir;
inline std::map<std::string, Body> bodies;

// The fixed seed makes the bytes the same on every run, so a failure can be repeated.
inline std::string randomBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng() & 0xff);
    return s;
}

// The steps depend on each other: curl needs the port the listener prints first, and waiting for
// "saved" and a clean exit keeps the caller from reading the output too early. Fields are put in
// single quotes for the shell, so they must not contain one.
inline bool postWithCurl(const std::string& name, const std::vector<std::string>& fields) {
    PeerProcess listener;
    const std::string out = dir + "/" + name;
    if (!listener.start({python(), kPeer, "listen", out})) return false;
    const std::string port = listener.readLine();
    if (port.empty()) return false;
    // The empty Expect header stops curl from waiting for an interim reply before it sends a large
    // body.
    std::string command = "curl -s -o /dev/null --max-time 30 -H 'Expect:'";
    for (const std::string& field : fields) command += " -F '" + field + "'";
    command += " http://127.0.0.1:" + port + "/upload";
    if (run(command) != 0) return false;
    return listener.readLine() == "saved" && listener.wait() == 0;
}

class PeerBodies : public LoopTest {
  protected:
    static void SetUpTestSuite() {
        // mkdtemp replaces the X characters in place, so this must be a writable array.
        char name[] = "/tmp/qd-mimepeer-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
        ASSERT_EQ(run(python() + " " + kPeer + " email " + dir), 0);

        // The tail makes 308 bytes full of delimiter beginnings, and its final \r stands directly
        // before the \r\n of the real delimiter.
        writeFile(dir + "/small.bin", randomBytes(300, 1) + "\r\n--\r\n-\r");
        writeFile(dir + "/empty.bin", "");
        writeFile(dir + "/big.bin", randomBytes(70000, 2));
        writeFile(dir + "/spill.bin", randomBytes(10241, 3));
        ASSERT_TRUE(postWithCurl("curlsmall", {"text=hello world", "small=@" + dir + "/small.bin",
                                               "empty=@" + dir + "/empty.bin", "last="}));
        ASSERT_TRUE(postWithCurl("curlbig", {"big=@" + dir + "/big.bin",
                                             "spill=@" + dir + "/spill.bin;type=image/png"}));

        for (const char* body : {"edge", "sizes", "many", "curlsmall", "curlbig"}) {
            Body b;
            b.name = body;
            // The listener saved curl's bodies without an extension.
            const bool fromCurl = b.name.rfind("curl", 0) == 0;
            const std::string bodyPath = dir + "/" + body + (fromCurl ? "" : ".body");
            b.bytes = readFile(bodyPath);
            // Used byte for byte, so a newline at the end of the file would count as part of the
            // boundary.
            b.boundary = readFile(dir + "/" + body + ".boundary");
            ASSERT_EQ(run(python() + " " + kPeer + " split " + bodyPath + " '" + b.boundary + "' " +
                          dir + "/" + body + ".split"),
                      0);
            b.expected = readExpected(dir + "/" + body + ".split");
            bodies[body] = b;
        }
    }
    static void TearDownTestSuite() { EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0); }

    // Block sizes worth trying on a large body: the smallest, primes, and
    // sizes around the delimiter's length.
    static std::vector<int> someSizes(const Body& body) {
        // A boundary of 20 characters gives 22, and so the sizes 21, 22, 23, 24 and 44. Even an
        // empty boundary keeps every size at 1 or more; a size may appear twice.
        const int delimiter = int(body.boundary.size()) + 2;
        return {1,
                2,
                3,
                5,
                7,
                13,
                delimiter - 1,
                delimiter,
                delimiter + 1,
                delimiter + 2,
                2 * delimiter,
                97,
                1021,
                1024,
                4093,
                4096};
    }
};

}  // namespace peerbodies

#endif
