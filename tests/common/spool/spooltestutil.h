#ifndef QD_TESTS_COMMON_SPOOL_SPOOLTESTUTIL_H
#define QD_TESTS_COMMON_SPOOL_SPOOLTESTUTIL_H

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/spool/from.h"
#include "common/spool/spooler.h"
#include "common/spool/to.h"

// Byte i of the test documents; the dcache test server sends the same.
inline std::string patternBytes(size_t start, size_t count) {
    std::string out(count, '\0');
    for (size_t i = 0; i < count; ++i) out[i] = char(((start + i) * 31 + 7) & 0xFF);
    return out;
}

// Bytes in which no two 4 KiB blocks (nor shifted copies) look alike: byte i
// is byte i % 4 of i itself, so a block moved, lost or repeated shows.
// (patternBytes repeats every 256 bytes.)
inline std::string stampedBytes(size_t start, size_t count) {
    std::string out(count, '\0');
    for (size_t k = 0; k < count; ++k) {
        const size_t i = start + k;
        out[k] = char((i >> (8 * (i % 4))) & 0xFF);
    }
    return out;
}

// The CRC-32 of zlib, which the test server logs for uploads.
inline uint32_t crc32Of(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A source with the whole document in memory: everything is queued at start
// and the state is final at once.  A document-cache header with the size
// goes first when refno is 0 or more (also for an empty document).
class MemorySource : public From {
  public:
    MemorySource(const std::string& document, long refno, int blocksize = 4096)
        : From(args_(refno, blocksize, document.size())), document_(document) {}
    ~MemorySource() override { stop(); }
    const char* name() const override { return "MemorySource"; }
    void suspend_() override {}
    void wakeup_() override {}

  protected:
    void start_() override {
        if (document_.empty() && refno() >= 0) {
            QDDcHeader empty(0);
            empty.refno(refno());
            flush_(empty);
        }
        flush_(document_, 0);
        state_ = FINISHED;
        spooler()->spool();
    }
    void stop_() override {}
    void try_read_() override {}
    bool read_(SpoolDataPtr&) override { return true; }
    int process_data_(SpoolDataPtr&) override { return OK; }

  private:
    static FromArgs args_(long refno, int blocksize, size_t size) {
        FromArgs args;
        args.refno = refno;
        args.blocksize = blocksize;
        if (refno >= 0) {
            args.header = QDDcHeader(0);
            args.header.size(long(size));
        }
        return args;
    }
    std::string document_;
};

// A source that makes each block of stampedBytes when the spooler asks for
// it, as a caller streaming a large document does: only the blocks on their
// way to the sinks are alive.
class StampedSource : public From {
  public:
    explicit StampedSource(size_t size, int blocksize = 4096)
        : From(args_(blocksize)), size_(size) {}
    ~StampedSource() override { stop(); }
    const char* name() const override { return "StampedSource"; }
    void suspend_() override {}
    void wakeup_() override {}
    size_t produced() const { return offset_; }

  protected:
    void start_() override {
        state_ = size_ == 0 ? FINISHED : OK;
        spooler()->spool();
    }
    void stop_() override {}
    void try_read_() override {
        const size_t n = std::min(size_ - offset_, size_t(blocksize()));
        flush_(stampedBytes(offset_, n), 0);
        offset_ += n;
        if (offset_ == size_) state_ = FINISHED;
    }
    bool read_(SpoolDataPtr&) override { return true; }
    int process_data_(SpoolDataPtr&) override { return OK; }

  private:
    static FromArgs args_(int blocksize) {
        FromArgs args;
        args.blocksize = blocksize;
        return args;
    }
    size_t size_;
    size_t offset_ = 0;
};

// A sink that keeps every block it is given, at once.
class CollectSink : public To {
  public:
    CollectSink() : To(nullptr, DEFAULT_MAXWRITE, DEFAULT_MAXCACHE) {}
    ~CollectSink() override { stop(); }
    int put(const SpoolDataPtr& dp, bool finished) override {
        if (dp.ok()) {
            bytes.append(dp.data->bytes(), size_t(dp.data->length()));
            lengths.push_back(dp.data->length());
            ++blocks;
        }
        if (finished) state_ = FINISHED;
        return state();
    }
    int test() override { return state(); }
    const char* name() const override { return "CollectSink"; }
    void suspend_() override {}
    void wakeup_() override {}

    std::string bytes;
    std::vector<int> lengths;  // of each block, in order
    int blocks = 0;

  protected:
    void start_() override {}
    void stop_() override {}
    bool write_() override { return true; }
    bool consume_(const SpoolDataPtr&) override { return true; }
};

#endif
