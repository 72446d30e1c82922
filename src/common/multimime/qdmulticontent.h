#ifndef QD_COMMON_MULTIMIME_QDMULTICONTENT_H
#define QD_COMMON_MULTIMIME_QDMULTICONTENT_H

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "api/cplusplus/private/content_private.h"
#include "common/doccache/utils/docbuf.h"
#include "common/multimime/qdmultimime.h"
#include "common/utils/array.h"

// One collected part: its content and a copy of its header. Both are new
// objects that belong to whoever takes the pair (deletePairs frees them).
struct ContentPair {
    ContentPrivate* content = nullptr;
    HttpHeader* header = nullptr;

    bool operator==(const ContentPair& other) const {
        return content == other.content && header == other.header;
    }
    bool operator<(const ContentPair& other) const { return content < other.content; }
};

// Deletes the contents and headers of the pairs and empties the array.
void deletePairs(Array<ContentPair>& pairs);

// The store of a part too large to keep in memory: a local file opened and
// removed at once, whose bytes the content's descriptor keeps until the
// content goes.
class ContentImpl_TmpFile : public ContentImpl_File {
  public:
    explicit ContentImpl_TmpFile(const RString& path);
    ~ContentImpl_TmpFile() override;

    // The name the file had.
    const RString& path() const { return path_; }
    // How many such contents (each with its descriptor) the process holds.
    static int live() { return live_; }

  private:
    RString path_;
    static std::atomic<int> live_;
};

// Told once when a collection ends, with its error (empty on success).
class MultiPartNotify {
  public:
    virtual ~MultiPartNotify() = default;
    virtual void notify(const ErrorPrivate& error) = 0;
};

// The part being collected: its header, and its bytes, read straight into
// memory of its own while they fit and into a spill file once they do not.
struct MultiPartBuffer {
    MultiPartBuffer(const HttpHeaderPtr& header, const RString& folder);

    // Room for the memory maximum, one byte more that tells a part too
    // large for memory, and a terminating NUL: a part that fits becomes a
    // string without another copy. Dropped once the part spills.
    std::unique_ptr<char[]> memory;
    int held = 0;         // bytes in memory
    DocBufferPtr buffer;  // the spill file's writer
    HttpHeaderPtr header;
};

// Collects every part of a multipart body, as the user of a non-blocking
// multipart reader, into independent contents: a part of at most 10240
// bytes ends as a string in memory, a larger one in a temporary file
// (created exclusively, mode 0600, in the collector's folder) that is
// removed with its content. Parts are streamed into their store as they
// arrive. A part that cannot be stored whole ends the collection with an
// error; the parts finished before it stay in pairs().
class MultiPartContent : public QD_MultiMimeUser, public ContentImplUser {
  public:
    // The source number of the collector's own reasons and their codes.
    enum { SOURCE = 40003 };
    enum Code {
        CANNOT_STORE_PART = 1,  // the part's bytes could not be written to its spill file
        CANNOT_SAVE_PART = 2    // the part's temporary file could not be made
    };
    static const int kMemoryMaximum = 10240;
    // The most bytes of a part taken and stored in one call of its reader.
    static const int kPassBytes = 64 * 1024;

    // notify may be nil; folder holds the spill and part files.
    explicit MultiPartContent(MultiPartNotify* notify, const RString& folder = "/tmp");
    ~MultiPartContent() override;

    void newPart(const HttpHeaderPtr& header, const ContentImplPtr& content) override;
    void finished(const ErrorPrivate& error) override;

    virtual bool done() { return done_; }
    virtual ErrorPrivate error() { return error_; }
    virtual Array<ContentPair> pairs() { return pairs_; }

    void contentReady(ContentImpl* content) override;

  private:
    // Reads at most most bytes of the part into its store; the read's result.
    int take_(ContentImpl* content, int most);
    // Writes what the pass collected for a spilled part to its file.
    bool flush_();
    bool store_(const char* bytes, int length);
    bool finishPart_(ContentPair& pair);
    static RString memoryText_(MultiPartBuffer& part);
    // Moves a spilled part to a file of its own (path); false after ending
    // the collection with the error.
    bool savePartFile_(DocBuffer& buffer, std::string& path);

    ContentImpl* partContent_ = nullptr;
    ErrorPrivate error_;
    bool done_ = false;
    MultiPartNotify* notify_;
    MultiPartBuffer* buffer_ = nullptr;
    Array<ContentPair> pairs_;
    RString folder_;
    std::vector<char> readBuffer_;  // kPassBytes once a part spills
    int readBufferFill_ = 0;        // bytes of a spilled part not yet written
};

#endif
