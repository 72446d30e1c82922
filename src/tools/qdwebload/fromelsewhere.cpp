/*
 * Feeds a spooler from streams that are read on demand, one block at a time. readOne_ drives each
 * step: the subclass's read_ fills dp, and process_data_ passes the block on with flush_ and gives
 * the next state_. start_ makes the first read and runs the spooler; later reads come through
 * try_read_. The end is a read of its own that brings no data, so a source finishes one read after
 * its last block.
 */
#include "tools/qdwebload/fromelsewhere.h"

#include <memory>

#include "common/spool/spooler.h"
#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

// read_ has three outcomes: true means the end, false with data in dp a block, and false without
// data an error. In the last case process_data_ is not called, and read_ itself must have made the
// source fail.
void FromElsewhere::readOne_(const char* who, const char* failureLine) {
    SpoolDataPtr dp;
    if (read_(dp)) {
        dp.flags |= SpoolDataPtr::END;
        state_ = process_data_(dp);
    } else if (!dp.ok()) {
        if (failureLine) QD_VERBOSE_LINE("%s", failureLine);
        QD_ASSERT(failed(), who);
    } else {
        state_ = process_data_(dp);
    }
}

void FromElsewhere::start_() {
    if (queued() == 0)
        readOne_("FromElsewhere::start_(): read_() did not set error",
                 "FromElsewhere::start_(): !(eof||dp) => error");
    QD_ASSERT(spooler() != nullptr, "FromElsewhere::start_(): spooler_ nil");
    QD_VERBOSE_LINE("FromElsewhere::start_(): spool()");
    spooler()->spool();
}

void FromElsewhere::try_read_() {
    QD_ASSERT(ok() && state_ == OK, "FromSocket::try_read_() called though finished or error");
    QD_ASSERT(queued() == 0, "FromElsewhere::try_read_() called though data present");
    readOne_("FromElsewhere::try_read_(): read_() did not set error", nullptr);
}

// ---------------------------------------------------------------- FromDcStream

FromDcStream::FromDcStream(const FromArgs& args, const IStreamPtr& source) : FromElsewhere(args) {
    init_(source);
}

FromDcStream::~FromDcStream() {
    // Stops here and not in a base destructor, where virtual calls would no longer reach this
    // class and source_ would be gone.
    stop();
}

void FromDcStream::init_(const IStreamPtr& source) {
    QD_ASSERT(source.get() != nullptr && source->ok(), "FromDcStream::init_(): IStreamPtr not ok");
    source_ = source;
}

bool FromDcStream::read_(SpoolDataPtr& dp) {
    QD_VERBOSE_LINE("FromDcStream::read_()");
    dp = SpoolDataPtr();
    QD_ASSERT(source_.get() != nullptr, "FromDcStream::read_(): source not yet set");
    std::unique_ptr<char[]> block(new char[size_t(blocksize())]);
    const int n = source_->read(block.get(), blocksize());
    QD_VERBOSE_LINE("FromDcStream::read_(): read %d bytes", n);
    if (n > 0) {
        // release() hands the array over to Data; on the other paths the unique_ptr frees it. n
        // may be less than blocksize().
        dp = SpoolDataPtr(DataPtr(new Data(block.release(), n)), 0);
        return false;
    }
    if (n == 0) {
        dp.flags = SpoolDataPtr::END;
        return true;
    }
    dp.flags = SpoolDataPtr::READ_ERROR;
    error(DcError(DcErrorBase::DC_CANNOT_READ_FILE));
    return false;
}

int FromDcStream::process_data_(SpoolDataPtr& dp) {
    QD_VERBOSE_LINE("FromDcStream::process_data_()");
    QD_ASSERT(dp.ok() || (dp.flags & SpoolDataPtr::END),
              "FromDcStream::process_data_(): error not checked before calling this function");
    if (!dp.ok()) return FINISHED;
    if (dp.flags & SpoolDataPtr::READ_ERROR) return ERROR;
    QD_VERBOSE_LINE("FromDcStream::process_data_(): flushing");
    flush_(dp);
    return (dp.flags & SpoolDataPtr::END) ? FINISHED : OK;
}

// ---------------------------------------------------------------- FromIStream

FromArgs FromIStream::args_(Spooler* spooler, long refno, int blocksize, int maxblocks) {
    // Static, because the constructors call it before the base class exists.
    FromArgs args;
    args.spooler = spooler;
    args.refno = refno;
    args.blocksize = blocksize;
    args.maxdata = maxblocks;
    return args;
}

FromIStream::FromIStream(const FromArgs& args, std::istream* in, bool owns)
    : FromElsewhere(args), in_(in), owns_(owns) {}

FromIStream::FromIStream(Spooler* spooler, long refno, int blocksize, int maxblocks)
    : FromElsewhere(args_(spooler, refno, blocksize, maxblocks)) {}

FromIStream::FromIStream(Spooler* spooler, std::istream* in, long refno, int blocksize,
                         int maxblocks)
    : FromElsewhere(args_(spooler, refno, blocksize, maxblocks)), in_(in), owns_(true) {
    QD_ASSERT(in_ != nullptr && !in_->fail() && !in_->bad(),
              "FromIStream::FromIStream(istream*,...): istream not ok");
}

FromIStream::~FromIStream() {
    // stop() comes before release_, so that the stream still exists while the source stops.
    stop();
    release_();
}

void FromIStream::release_() {
    if (owns_) delete in_;
    in_ = nullptr;
}

void FromIStream::setIn(std::istream* in, bool owns) {
    // Giving the same stream again only changes its ownership; releasing it here would leave in_
    // pointing at a deleted object.
    if (in != in_) release_();
    in_ = in;
    owns_ = owns;
}

bool FromIStream::read_(SpoolDataPtr& dp) {
    QD_ASSERT(in_ != nullptr, "FromIStream::read_(): in_ nil");
    dp = SpoolDataPtr();
    // A short read sets eofbit and failbit but still delivers its bytes, so the flags are tested
    // before the next read, not after this one. With blocks of 400, 1000 bytes come as 400, 400
    // and 200 and end here; 800 bytes end at the bottom, where the third read gets nothing.
    if (in_->eof() || in_->fail() || in_->bad()) {
        dp.flags = SpoolDataPtr::END;
        return true;
    }
    std::unique_ptr<char[]> block(new char[size_t(blocksize())]);
    in_->read(block.get(), blocksize());
    const std::streamsize count = in_->gcount();
    QD_VERBOSE_LINE("FromIStream::read_(): read %lu bytes", (unsigned long)count);
    if (count > 0) {
        dp = SpoolDataPtr(DataPtr(new Data(block.release(), int(count))), 0);
        return false;
    }
    dp.flags = SpoolDataPtr::END;
    return true;
}

int FromIStream::process_data_(SpoolDataPtr& dp) {
    QD_VERBOSE_LINE("FromIStream::process_data_()");
    QD_ASSERT(dp.ok() || (dp.flags & SpoolDataPtr::END),
              "FromIStream::process_data_(): error not checked before calling this function");
    if (!dp.ok()) return FINISHED;
    flush_(dp);
    return (dp.flags & SpoolDataPtr::END) ? FINISHED : OK;
}
