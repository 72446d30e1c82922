#ifndef QD_TESTS_COMMON_MULTIMIME_MIMETESTUTIL_H
#define QD_TESTS_COMMON_MULTIMIME_MIMETESTUTIL_H

// Runs the multipart reader over a body and gives back what it split out,
// in blocking mode, in non-blocking mode with the part collector, and from
// a real socket driven by the event loop.

#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "api/cplusplus/private/content_private.h"
#include "common/Dispatch/dispatcher.h"
#include "common/multimime/qdmulticontent.h"
#include "common/multimime/qdmultimime.h"

namespace mimetest {

inline std::string str(const RString& s) {
    return std::string(s.c_str(), static_cast<size_t>(s.length()));
}

inline RString rstr(const std::string& s) {
    return RString(s.data(), static_cast<int>(s.size()));
}

using Fields = std::vector<std::pair<std::string, std::string>>;

struct SplitPart {
    Fields fields;  // lower-case names, sorted
    std::string body;
    bool ended = true;  // read to its end without an error
    bool operator==(const SplitPart& other) const {
        return fields == other.fields && body == other.body && ended == other.ended;
    }
};

inline std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

inline Fields fieldsOf(const HttpHeader& header) {
    Fields fields;
    for (const HeaderField& field : header.fields()) {
        for (const RString& value : field.values())
            fields.emplace_back(lower(str(field.name())), str(value));
    }
    std::sort(fields.begin(), fields.end());
    return fields;
}

// Reads a content to its end in pieces of the given size; false on a read
// error. Bounded by the byte budget.
inline bool readAll(ContentImpl& content, int piece, std::string& out) {
    std::vector<char> buffer(static_cast<size_t>(piece));
    for (int rounds = 0; rounds < 100000000; ++rounds) {
        const int n = content.read(buffer.data(), piece);
        if (n < 0) return false;
        if (n == 0) return true;
        out.append(buffer.data(), static_cast<size_t>(n));
    }
    return false;
}

// A source that hands out its bytes in the given pieces, one a read (a read
// asking for less takes less), as a network may; the piece sizes repeat.
class ChunkedContent : public ContentImpl_Passive {
  public:
    ChunkedContent(const std::string& bytes, std::vector<int> pieces)
        : bytes_(bytes), pieces_(std::move(pieces)) {}
    int length() override { return -1; }
    int consumed() override { return int(at_); }
    bool eof() override { return at_ == bytes_.size(); }
    int read(char* buffer, int n) override {
        const size_t piece = size_t(std::max(1, pieces_[next_++ % pieces_.size()]));
        const size_t k = std::min({size_t(std::max(n, 0)), piece, bytes_.size() - at_});
        std::copy_n(bytes_.data() + at_, k, buffer);
        at_ += k;
        return int(k);
    }
    void putback(const char*, int) override {}
    void cleanup() override {}
    void catchupLength() override {}

  private:
    std::string bytes_;
    std::vector<int> pieces_;
    size_t at_ = 0;
    size_t next_ = 0;
};

// A blocking-mode user that reads every part through its content.
class BlockingCollector : public QD_MultiMimeUser {
  public:
    explicit BlockingCollector(int readSize) : readSize_(readSize) {}
    void newPart(const HttpHeaderPtr& header, const ContentImplPtr& content) override {
        SplitPart part;
        part.fields = fieldsOf(*header);
        part.ended = readAll(*content, readSize_, part.body);
        ok = part.ended && ok;
        parts.push_back(part);
    }
    std::vector<SplitPart> parts;
    bool ok = true;

  private:
    int readSize_;
};

inline std::vector<SplitPart> splitBlocking(const ContentImplPtr& source,
                                            const std::string& boundary, int blockSize,
                                            ErrorPrivate& error, int readSize = 777) {
    QD_MultiMime reader(rstr(boundary), source, blockSize);
    BlockingCollector user(readSize);
    error = reader.start(true, &user);
    return user.parts;
}

inline std::vector<SplitPart> splitBlocking(const std::string& body, const std::string& boundary,
                                            int blockSize, ErrorPrivate& error,
                                            int readSize = 777) {
    return splitBlocking(ContentImplPtr(new ContentImpl_RString(rstr(body))), boundary, blockSize,
                         error, readSize);
}

struct Notified : MultiPartNotify {
    void notify(const ErrorPrivate& e) override {
        ++calls;
        error = e;
    }
    int calls = 0;
    ErrorPrivate error;
};

// Runs passes until the collector is done, for at most the given seconds.
inline bool runUntilDone(MultiPartContent& collector, double seconds = 30.0) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    while (!collector.done() && std::chrono::steady_clock::now() < deadline) {
        long sec = 1, usec = 0;
        Dispatcher::instance()->dispatch(sec, usec);
    }
    return collector.done();
}

inline std::vector<SplitPart> partsOf(MultiPartContent& collector) {
    std::vector<SplitPart> parts;
    Array<ContentPair> pairs = collector.pairs();
    for (ContentPair& pair : pairs) {
        SplitPart part;
        part.fields = fieldsOf(*pair.header);
        readAll(*pair.content->impl(), 4096, part.body);
        parts.push_back(part);
    }
    deletePairs(pairs);
    return parts;
}

// Splits through the part collector, the reader driven by the event loop.
inline std::vector<SplitPart> splitCollected(const ContentImplPtr& source,
                                             const std::string& boundary, int blockSize,
                                             ErrorPrivate& error, const RString& folder = "/tmp",
                                             int* notifyCalls = nullptr) {
    Notified notified;
    MultiPartContent collector(&notified, folder);
    std::vector<SplitPart> parts;
    {
        QD_MultiMime reader(rstr(boundary), source, blockSize);
        reader.start(false, &collector);
        if (!runUntilDone(collector)) {
            error.add(UniversalErrorEntry(999, "collector never finished"));
            return parts;
        }
        error = collector.error();
        if (notifyCalls) *notifyCalls = notified.calls;
    }
    return partsOf(collector);
}

inline std::vector<SplitPart> splitCollected(const std::string& body, const std::string& boundary,
                                             int blockSize, ErrorPrivate& error,
                                             const RString& folder = "/tmp") {
    return splitCollected(ContentImplPtr(new ContentImpl_RString(rstr(body))), boundary, blockSize,
                          error, folder);
}

}  // namespace mimetest

#endif
