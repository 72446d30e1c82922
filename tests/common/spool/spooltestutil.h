#ifndef QD_TESTS_COMMON_SPOOL_SPOOLTESTUTIL_H
#define QD_TESTS_COMMON_SPOOL_SPOOLTESTUTIL_H

#include <cstdint>
#include <string>

#include "common/spool/from.h"
#include "common/spool/spooler.h"
#include "common/spool/to.h"

// Byte i of the test documents; the dcache test server sends the same.
inline std::string patternBytes(size_t start, size_t count) {
    std::string out(count, '\0');
    for (size_t i = 0; i < count; ++i) out[i] = char(((start + i) * 31 + 7) & 0xFF);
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

// A sink that keeps every block it is given, at once.
class CollectSink : public To {
  public:
    CollectSink() : To(nullptr, DEFAULT_MAXWRITE, DEFAULT_MAXCACHE) {}
    ~CollectSink() override { stop(); }
    int put(const SpoolDataPtr& dp, bool finished) override {
        if (dp.ok()) {
            bytes.append(dp.data->bytes(), size_t(dp.data->length()));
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
    int blocks = 0;

  protected:
    void start_() override {}
    void stop_() override {}
    bool write_() override { return true; }
    bool consume_(const SpoolDataPtr&) override { return true; }
};

#endif
