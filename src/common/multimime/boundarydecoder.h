#ifndef QD_COMMON_MULTIMIME_BOUNDARYDECODER_H
#define QD_COMMON_MULTIMIME_BOUNDARYDECODER_H

#include <deque>

#include "api/cplusplus/private/error_private.h"
#include "common/utils/data.h"
#include "common/utils/str.h"

// One piece of a body part as the decoder hands it out: data is nil for a
// piece that only marks the end of a part; last is set on the final piece
// of every part.
struct BDBlock {
    DataPtr data;
    bool last = false;
};

// Splits a multipart body into the bytes of its parts. The body may arrive
// in blocks of any size; a delimiter cut by block ends is found all the same
// (also one whose start repeats inside itself), and bytes held back as a
// possible delimiter are handed out unchanged when they turn out not to be
// one. What lies between two delimiters (the part's header lines and its
// content) is queued unchanged.
class BoundaryDecoder {
  public:
    enum State {
        BD_NOTINIT = 0,
        BD_FIRSTBOUNDARY = 1,
        BD_CONTENT = 2,
        BD_BOUNDARY = 3,
        BD_CLOSE_POST = 4,
        BD_CLOSE = 5,
        BD_POST = 6,
        BD_FIN = 7,
        BD_ERROR = 8
    };

    // The source number of the decoder's reasons and their codes.
    enum { SOURCE = 40001 };
    enum Code {
        NO_FIRST_BOUNDARY = 1,     // the body does not begin with the boundary
        NO_LINE_END_OR_CLOSE = 2,  // a delimiter is followed by neither
        NO_LINE_END = 3,           // the line end after a delimiter is broken
        INCOMPLETE = 5             // the input ended inside the body
    };

    // boundary: the full delimiter text with its leading "--"; prefix: what
    // precedes every later delimiter; lineEnd: what must follow one;
    // closeTag: what follows the final one.
    BoundaryDecoder(const RString& boundary, const RString& prefix, const RString& lineEnd,
                    const RString& closeTag);

    // Decodes one block; a nil or empty block is the end of the input.
    // Returns the reasons collected so far (empty while all is well). The
    // pieces handed out share the block's bytes rather than copy them, so
    // the block must not change afterwards; the raw-bytes form copies.
    ErrorPrivate add(const DataPtr& block);
    ErrorPrivate add(const char* bytes, int length);

    // Takes the oldest queued piece; false when none is queued.
    bool get(BDBlock& out);
    // Whether a queued piece carries bytes.
    bool dataready() const;
    // Whether any piece is queued, with bytes or only marking a part's end.
    bool queued() const { return !queue_.empty(); }
    bool finished() const { return state_ == BD_FIN; }
    // Bytes after the final delimiter's line end (at most the first 64 KiB
    // are kept); false when there were none.
    bool epilogue(DataPtr& out) const;

    int state() const { return state_; }
    const ErrorPrivate& error() const { return error_; }
    static const char* stateName(int state);

  private:
    void endOfInput_();
    void matchDelimiter_(const char* bytes, int n, int& sum);
    void mismatch_();
    void content_(const char* bytes, int n, int& sum);
    void closeOrPost_(const char* bytes, int& sum);
    void close_(const char* bytes, int& sum);
    void post_(const char* bytes, int& sum);
    void keepEpilogue_(const char* bytes, int n, int& sum);
    // Finds the delimiter, or a prefix of it that reaches the block end, at
    // or after start; length is how much of it was found.
    bool strstrpp_(const char* bytes, int n, int start, int& position, int& length) const;
    // The length input bytes at offset: shared with the block being
    // decoded when there is one, else copied.
    DataPtr input_(const char* bytes, int offset, int length) const;
    void stuff_(const DataPtr& piece, bool last);
    void setState_(State state);
    void fail_(Code code);

    const DataPtr* block_ = nullptr;  // the block add() is decoding, if shared
    int state_ = BD_NOTINIT;
    ErrorPrivate error_;
    RString boundary_;
    RString prefix_;
    RString lineEnd_;
    RString closeTag_;
    int matched_ = 0;
    long partBytes_ = 0;
    int closeIndex_ = 0;
    int lineEndIndex_ = 0;
    bool closed_ = false;
    RString epilogue_;
    bool epilogueSeen_ = false;
    std::deque<BDBlock> queue_;
    int dataBlocks_ = 0;
};

#endif
