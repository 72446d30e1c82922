/*
 * Queues blocks for a spooler and hands them out in order, each with a state that tells whether
 * more will come. Data enters through the flush_() overloads, which may put a document-cache
 * header in front, and leaves through get(). A derived source supplies the reading, and start()
 * and stop() bracket the time in which get() may be called.
 */
#include "common/spool/from.h"

#include <cstring>

#include "common/utils/buffer.h"
#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

namespace {
int liveSources = 0;
}

int From::live() {
    return liveSources;
}

From::From(const FromArgs& args)
    : spooler_(args.spooler),
      refno_(args.refno),
      blocksize_(args.blocksize),
      maxdata_(args.maxdata),
      header_(args.header),
      userdata_(args.userdata) {
    QD_ASSERT(blocksize_ > 0, "From::init_(): blocksize <= 0");
    ++liveSources;
}

From::~From() {
    // stop() must come before the last reference goes: it needs the derived stop_(), which no
    // longer exists here.
    QD_ASSERT(!running_, "From::~From(): this still running_");
    --liveSources;
}

void From::error(const DcError& error) {
    error_ = error;
    // While error_ is a failure, state() answers ERROR, even if a later flush_() sets state_ back
    // to OK.
    if (error_.failed()) state_ = ERROR;
}

void From::setSpooler(Spooler* spooler) {
    QD_ASSERT(!spooler_, "From::setSpooler(): spooler_ already set");
    QD_ASSERT(spooler, "From::setSpooler(): nil Spooler");
    spooler_ = spooler;
}

void From::start() {
    QD_VERBOSE_LINE("From::start()");
    QD_ASSERT(!running_, "From::start(): this already running_");
    if (!userdata_.empty()) QD_VERBOSE_LINE("From::start(): consuming user supplied data");
    // User data is queued before start_() can deliver anything, so it stays in front. The state of
    // its last block stands.
    while (!userdata_.empty()) {
        SpoolDataPtr block = userdata_.front();
        userdata_.pop_front();
        state_ = process_data_(block);
    }
    // Set first: a source may spool from start_(), and get() needs it.
    running_ = true;
    start_();
}

void From::stop() {
    QD_VERBOSE_LINE("From::stop()");
    if (!running_) return;
    QD_VERBOSE_LINE("From::stop(): this is a %s", name());
    stop_();
    running_ = false;
}

void From::suspend() {
    if (suspended_) return;
    suspended_ = true;
    suspend_();
}

void From::wakeup() {
    if (!suspended_) return;
    suspended_ = false;
    wakeup_();
}

int From::get(SpoolDataPtr& dp) {
    QD_ASSERT(running_, "From::get() called before start()ed");
    for (;;) {
        if (!datalist_.empty()) {
            dp = datalist_.front();
            datalist_.pop_front();
            // With two blocks queued and FINISHED set, the first call gives OK and the second
            // FINISHED, so no end or error overtakes data.
            return datalist_.empty() ? state() : int(OK);
        }
        if (error_.failed() || state_ != OK) {
            dp = SpoolDataPtr();
            return state();
        }
        // Must queue a block or change the state, or this loop would never end.
        try_read_();
    }
}

void From::headerFirst_() {
    if (refno_ < 0 || headerSent_) return;
    if (!header_.complete()) header_ = QDDcHeader(0);
    header_.refno(refno_);
    // This overload does not call headerFirst_(), so there is no recursion.
    flush_(header_);
    headerSent_ = true;
}

void From::flush_(const char* bytes, int length, int flags) {
    // An empty piece changes neither queue nor state and brings out no header.
    if (length <= 0) return;
    headerFirst_();
    real_flush_(bytes, length, flags);
    state_ = OK;
}

void From::flush_(const std::string& bytes, int flags) {
    flush_(bytes.data(), int(bytes.size()), flags);
}

void From::flush_(const SpoolDataPtr& dp) {
    QD_ASSERT(dp.ok(), "From::flush_(const SpoolDataPtr&): dp not ok()");
    headerFirst_();
    datalist_.push_back(dp);
    state_ = OK;
}

void From::flush_(const QDDcHeader& header) {
    OBuffer out(64);
    header.write(out);
    datalist_.push_back(SpoolDataPtr(Data::copyOf(out.data(), out.length()), SpoolDataPtr::HEADER));
}

void From::real_flush_(const char* bytes, int length, int flags) {
    // With a blocksize of 4096, 10000 bytes become pieces of 4096, 4096 and 1808, all with the
    // same flags.
    for (int offset = 0; offset < length; offset += blocksize_) {
        const int piece = length - offset < blocksize_ ? length - offset : blocksize_;
        datalist_.push_back(SpoolDataPtr(Data::copyOf(bytes + offset, piece), flags));
    }
}
