/*
 * Runs a multipart body through a state machine that cuts it at the delimiters and queues the
 * bytes between them as pieces. The loop in add() calls the step for the current state, which
 * moves the position sum on, changes the state, or does both. Progress inside a delimiter, close
 * tag or line end is kept in members, so each of these may be split between calls. stuff_() fills
 * the queue and get() drains it, at whatever pace the caller likes. An empty input ends the body;
 * the first failure stops decoding for good, but pieces already queued can still be taken.
 */
#include "common/multimime/boundarydecoder.h"

#include <algorithm>
#include <cstring>

#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

namespace {

// Bytes after the final delimiter are kept for the curious up to this many;
// the rest is ignored, whatever its length.
const int kMaxEpilogue = 65536;

UniversalErrorEntry reason(int code) {
    return UniversalErrorEntry(code)
        .setSource(BoundaryDecoder::SOURCE)
        .setSourceName("BoundaryDecoder");
}

}  // namespace

BoundaryDecoder::BoundaryDecoder(const RString& boundary, const RString& prefix,
                                 const RString& lineEnd, const RString& closeTag)
    : boundary_(boundary), prefix_(prefix), lineEnd_(lineEnd), closeTag_(closeTag) {
    // The matching code looks at the first character of the delimiter and of the line end without
    // checking their length, so neither text may be empty. An empty prefix or close tag is
    // allowed.
    QD_ASSERT(!boundary.isEmpty(), "BoundaryDecoder::BoundaryDecoder(): empty boundary");
    QD_ASSERT(!lineEnd.isEmpty(), "BoundaryDecoder::BoundaryDecoder(): empty line end");
}

const char* BoundaryDecoder::stateName(int state) {
    // Indexed by the State values, so the order here must follow the enum, with BD_ERROR last.
    static const char* const names[] = {"BD_NOTINIT",  "BD_FIRSTBOUNDARY", "BD_CONTENT",
                                        "BD_BOUNDARY", "BD_CLOSE_POST",    "BD_CLOSE",
                                        "BD_POST",     "BD_FIN",           "BD_ERROR"};
    return state >= 0 && state <= BD_ERROR ? names[state] : "BD_?";
}

void BoundaryDecoder::setState_(State state) {
    QD_TRACE("DEB_BD_STATECHANGE", "BoundaryDecoder::add() changing to state " << stateName(state));
    state_ = state;
}

// BD_ERROR is never left: add() skips its loop and endOfInput_() returns early in that state. So
// error_ holds at most one reason, the first.
void BoundaryDecoder::fail_(Code code) {
    error_.add(reason(code));
    setState_(BD_ERROR);
}

DataPtr BoundaryDecoder::input_(const char* bytes, int offset, int length) const {
    if (block_) return Data::sliceOf(*block_, offset, length);
    return Data::copyOf(bytes + offset, length);
}

// A nil piece without last is dropped. dataBlocks_ counts only the queued pieces that carry bytes,
// and get() lowers it under the same condition, so the two must be changed together.
void BoundaryDecoder::stuff_(const DataPtr& piece, bool last) {
    QD_TRACE("DEB_BD_STATE",
             "BoundaryDecoder::stuff() beg=" << 0 << " len=" << (piece.ok() ? piece->length() : 0)
                                             << " last=" << last);
    BDBlock block;
    if (piece.ok()) {
        block.data = piece;
        ++dataBlocks_;
    }
    block.last = last;
    if (block.data.ok() || last) queue_.push_back(block);
}

bool BoundaryDecoder::get(BDBlock& out) {
    if (queue_.empty()) return false;
    out = queue_.front();
    queue_.pop_front();
    if (out.data.ok()) --dataBlocks_;
    return true;
}

// Can be false while the queue still holds a piece that only marks the end of a part; queued()
// covers that case.
bool BoundaryDecoder::dataready() const {
    QD_TRACE("DEB_BD_WHAT", "BoundaryDecoder::dataready() number of blocks=" << queue_.size());
    return dataBlocks_ > 0;
}

bool BoundaryDecoder::epilogue(DataPtr& out) const {
    if (!epilogueSeen_ || epilogue_.isEmpty()) return false;
    out = Data::copyOf(epilogue_.c_str(), epilogue_.length());
    return true;
}

ErrorPrivate BoundaryDecoder::add(const DataPtr& block) {
    if (!block.ok()) return add(nullptr, 0);
    block_ = &block;
    add(block->bytes(), block->length());
    // input_() slices whatever block_ points to, so the pointer must not outlive this call: a
    // later raw-bytes call would otherwise take its pieces from the wrong block.
    block_ = nullptr;
    return error_;
}

ErrorPrivate BoundaryDecoder::add(const char* bytes, int n) {
    if (n <= 0) {
        endOfInput_();
        return error_;
    }
    int sum = 0;
    while (sum < n && state_ != BD_ERROR) {
        QD_TRACE("DEB_BD_STATE", "BoundaryDecoder::add() initial state_=" << stateName(state_));
        switch (state_) {
            case BD_NOTINIT:
                setState_(BD_FIRSTBOUNDARY);
                break;
            case BD_FIRSTBOUNDARY:
            case BD_BOUNDARY:
                matchDelimiter_(bytes, n, sum);
                break;
            case BD_CONTENT:
                content_(bytes, n, sum);
                break;
            case BD_CLOSE_POST:
                closeOrPost_(bytes, sum);
                break;
            case BD_CLOSE:
                close_(bytes, sum);
                break;
            case BD_POST:
                post_(bytes, sum);
                break;
            case BD_FIN:
                keepEpilogue_(bytes, n, sum);
                break;
        }
    }
    return error_;
}

void BoundaryDecoder::endOfInput_() {
    if (state_ == BD_ERROR) return;
    // A body may end without its close tag if it stops right after a delimiter or after that
    // delimiter's line end, and the line end after the close tag may be missing altogether. Half a
    // line end or close tag, bytes of an unfinished part, or no input at all give INCOMPLETE.
    // Bytes held back in BD_BOUNDARY are not queued then.
    const bool complete =
        (state_ == BD_CLOSE && closeIndex_ == 0) || (state_ == BD_POST && lineEndIndex_ == 0) ||
        (state_ == BD_CONTENT && partBytes_ == 0) || state_ == BD_CLOSE_POST || state_ == BD_FIN;
    if (complete) {
        setState_(BD_FIN);
    } else {
        fail_(INCOMPLETE);
    }
}

// Goes on matching a delimiter that a block end cut (or the first one).
void BoundaryDecoder::matchDelimiter_(const char* bytes, int n, int& sum) {
    // Compares only what both the block and the unmatched rest of the delimiter still have. On a
    // mismatch sum stays put, so this block's bytes are looked at again after mismatch_().
    const int len = std::min(n - sum, boundary_.length() - matched_);
    if (memcmp(boundary_.c_str() + matched_, bytes + sum, static_cast<size_t>(len)) != 0) {
        if (state_ == BD_FIRSTBOUNDARY) {
            fail_(NO_FIRST_BOUNDARY);
        } else {
            mismatch_();
        }
        return;
    }
    matched_ += len;
    sum += len;
    if (matched_ < boundary_.length()) return;
    QD_TRACE("DEB_BD_STATECHANGE", "BoundaryDecoder::add() found complete boundary");
    // The first delimiter has no part before it, so no end mark is queued. matched_ keeps its old
    // value here, which does no harm because content_() sets it again before entering BD_BOUNDARY.
    if (state_ == BD_FIRSTBOUNDARY) {
        // Every later delimiter starts a new line.
        boundary_ = prefix_ + boundary_;
    } else {
        stuff_(DataPtr(), true);
    }
    setState_(BD_CLOSE_POST);
}

// The held-back bytes are not the delimiter that seemed to begin. A later
// start inside them may still be one (the delimiter repeats its own start):
// only the bytes before that start are content. Otherwise all of them are,
// and the search goes on in content mode from the same block position.
void BoundaryDecoder::mismatch_() {
    const char* delimiter = boundary_.c_str();
    // The held-back bytes equal the first matched_ bytes of the delimiter, so they are rebuilt
    // from it instead of being stored. With the delimiter "--X" and blocks "--" and "-X", two
    // bytes are held when 'X' is compared with '-' and fails. start = 1 fits, so one "-" becomes
    // content, matched_ drops to 1, and "-X" then completes the delimiter. Trying the smallest
    // start first keeps the longest possible match.
    for (int start = 1; start < matched_; ++start) {
        if (memcmp(delimiter + start, delimiter, static_cast<size_t>(matched_ - start)) == 0) {
            stuff_(Data::copyOf(delimiter, start), false);
            partBytes_ += start;
            matched_ -= start;
            return;
        }
    }
    QD_TRACE("DEB_BD_STATE",
             "BoundaryDecoder::add() turned out not to be boundary after " << matched_ << " bytes");
    if (matched_ > 0) stuff_(Data::copyOf(delimiter, matched_), false);
    partBytes_ += matched_;
    matched_ = 0;
    setState_(BD_CONTENT);
}

void BoundaryDecoder::content_(const char* bytes, int n, int& sum) {
    int position = 0, length = 0;
    if (!strstrpp_(bytes, n, sum, position, length)) {
        QD_TRACE("DEB_BD_STATE", "BoundaryDecoder::add() no boundary (prefix) seen: adding "
                                     << n - sum << " bytes");
        stuff_(input_(bytes, sum, n - sum), false);
        partBytes_ += n - sum;
        sum = n;
        return;
    }
    // A match shorter than the delimiter always reaches the block end, so everything from position
    // on is held back and the block is used up. For "ab\r\n-" and the delimiter "\r\n--X", "ab" is
    // queued and matched_ becomes 3.
    if (length < boundary_.length()) {
        QD_TRACE("DEB_BD_STATECHANGE", "BoundaryDecoder::add() found boundary prefix; len="
                                           << length << " at=" << position);
        if (position > sum) {
            stuff_(input_(bytes, sum, position - sum), false);
            partBytes_ += position - sum;
        }
        matched_ = length;
        setState_(BD_BOUNDARY);
        sum = n;
        return;
    }
    QD_TRACE("DEB_BD_STATECHANGE", "BoundaryDecoder::add() found a complte boundary");
    // The end mark must be queued even if no bytes precede the delimiter in this block, since the
    // part's earlier pieces went out with last unset.
    stuff_(position > sum ? input_(bytes, sum, position - sum) : DataPtr(), true);
    const int after = position + length;
    const int lineEnd = lineEnd_.length();
    // Shortcut for a line end that lies whole in this block: the next part starts without leaving
    // BD_CONTENT. In "ab\r\n--X\r\ncd" the delimiter is at 2 with length 5, so after is 7 and sum
    // becomes 9, at "cd". A cut line end or a close tag takes the way through BD_CLOSE_POST.
    if (after + lineEnd <= n &&
        memcmp(bytes + after, lineEnd_.c_str(), static_cast<size_t>(lineEnd)) == 0) {
        partBytes_ = 0;
        sum = after + lineEnd;
        return;
    }
    matched_ = length;
    partBytes_ += position - sum;
    closeIndex_ = 0;
    setState_(BD_CLOSE_POST);
    sum = after;
}

void BoundaryDecoder::closeOrPost_(const char* bytes, int& sum) {
    // Only looks at the byte; post_() or close_() consumes it. With an empty close tag close_() is
    // never reached, so closed_ stays false and only the end of input leads to BD_FIN.
    if (closeTag_.isEmpty() || bytes[sum] == lineEnd_[0]) {
        lineEndIndex_ = 0;
        setState_(BD_POST);
    } else {
        closeIndex_ = 0;
        setState_(BD_CLOSE);
    }
}

void BoundaryDecoder::close_(const char* bytes, int& sum) {
    // Once the delimiter has matched there is no way back to content: "--Xa" is an error, not part
    // data, when 'a' starts neither the line end nor the close tag.
    if (bytes[sum] != closeTag_[closeIndex_]) {
        QD_TRACE("DEB_BD_STATECHANGE", "BoundaryDecoder::add() ERROR no closetag");
        fail_(NO_LINE_END_OR_CLOSE);
        return;
    }
    ++sum;
    if (++closeIndex_ < closeTag_.length()) return;
    closed_ = true;
    lineEndIndex_ = 0;
    setState_(BD_POST);
}

void BoundaryDecoder::post_(const char* bytes, int& sum) {
    if (bytes[sum] != lineEnd_[lineEndIndex_]) {
        fail_(NO_LINE_END);
        return;
    }
    ++sum;
    if (++lineEndIndex_ < lineEnd_.length()) return;
    // The same line end check serves both kinds of delimiter. closed_ tells whether the body is
    // over or another part begins, whose byte count must start at 0 for endOfInput_().
    if (closed_) {
        setState_(BD_FIN);
    } else {
        partBytes_ = 0;
        setState_(BD_CONTENT);
    }
}

void BoundaryDecoder::keepEpilogue_(const char* bytes, int n, int& sum) {
    // With 65000 bytes kept, a block of 1000 adds 536 and the rest is dropped. sum still goes to
    // the block end, so that the loop in add() finishes.
    const int room = kMaxEpilogue - epilogue_.length();
    if (room > 0) epilogue_.append(bytes + sum, std::min(room, n - sum));
    epilogueSeen_ = true;
    sum = n;
}

bool BoundaryDecoder::strstrpp_(const char* bytes, int n, int start, int& position,
                                int& length) const {
    QD_ASSERT(start < n, "BoundaryDecoder::strstrpp(): no more data in block");
    const char* delimiter = boundary_.c_str();
    const int delimiterLength = boundary_.length();
    int p = start;
    while (p < n) {
        // memchr jumps to the next possible start. Fewer bytes than the whole delimiter are
        // compared only where the block ends first, so a partial match is reported nowhere else.
        // After a false start the search resumes one byte later, so overlapping candidates are not
        // missed.
        const void* hit = memchr(bytes + p, delimiter[0], static_cast<size_t>(n - p));
        if (!hit) break;
        p = static_cast<int>(static_cast<const char*>(hit) - bytes);
        const int compared = std::min(n - p, delimiterLength);
        if (memcmp(bytes + p, delimiter, static_cast<size_t>(compared)) == 0) {
            QD_TRACE("DEB_BD_STR", "BoundaryDecoder::strstrpp(): found boundary (prefix) at "
                                       << p << " len=" << compared);
            position = p;
            length = compared;
            return true;
        }
        ++p;
    }
    QD_TRACE("DEB_BD_STR", "BoundaryDecoder::strstrpp(): found no boundary");
    return false;
}
