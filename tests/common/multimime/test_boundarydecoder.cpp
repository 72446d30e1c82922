// The boundary decoder against hand-made bodies, each fed whole, one byte at
// a time, in every uniform block size and cut once at every position.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/multimime/boundarydecoder.h"

namespace {

// What one run of the decoder delivered and how it ended, in plain values that can be compared
// with a Case. Pieces gather in open until one marked last moves them to parts, so bytes left in
// open belong to a part that was never completed.
struct Outcome {
    std::vector<std::string> parts;  // completed parts
    std::string open;                // bytes of a part without its last piece
    int state = -1;
    int code = 0;            // first reason's code, 0 when none
    bool wellFormed = true;  // no piece without bytes that is not a part's last
};

// Feeds the body in the given pieces, then the end of the input.
Outcome feed(BoundaryDecoder& decoder, const std::string& body, const std::vector<int>& cuts) {
    Outcome outcome;
    // Empties the decoder's queue after every block. A part may arrive in several pieces, for
    // example "A" and then a last piece without data, which together make the part "A".
    auto drain = [&] {
        BDBlock block;
        while (decoder.get(block)) {
            // A piece without data is legitimate only as the end of a part; anywhere else it would
            // tell the reader nothing.
            if (!block.data.ok() && !block.last) outcome.wellFormed = false;
            if (block.data.ok())
                outcome.open.append(block.data->bytes(), static_cast<size_t>(block.data->length()));
            if (block.last) {
                outcome.parts.push_back(outcome.open);
                outcome.open.clear();
            }
        }
    };
    size_t from = 0;
    // Runs once more than there are cuts, to feed the tail: 5 bytes with the cut 2 go in as bytes
    // 0 to 1 and then 2 to 4. Cuts must ascend and stay within the body. Without cuts the body
    // goes in whole.
    for (size_t i = 0; i <= cuts.size(); ++i) {
        const size_t to = i < cuts.size() ? static_cast<size_t>(cuts[i]) : body.size();
        // Empty ranges are skipped, so an empty body reaches the decoder only as the end of the
        // input.
        if (to > from) decoder.add(DataPtr(Data::copyOf(body.data() + from, int(to - from))));
        drain();
        from = to;
    }
    // A null DataPtr marks the end of the input. Results of the earlier calls are dropped, which
    // works because the decoder keeps reporting an error once it has one, as
    // ErrorIsFinalAndBlocksBeforeItStay checks.
    const ErrorPrivate error = decoder.add(DataPtr());
    drain();
    outcome.state = decoder.state();
    if (error.reasons().count() > 0) {
        EXPECT_EQ(error.reasons()[0].source(), BoundaryDecoder::SOURCE);
        outcome.code = error.reasons()[0].code();
    }
    return outcome;
}

// Each call uses a new decoder, since one that has finished or failed can't start over on another
// body. The boundary passes through c_str(), so it must not contain a zero byte.
Outcome decode(const std::string& boundary, const std::string& body, const std::vector<int>& cuts) {
    BoundaryDecoder decoder(RString(boundary.c_str()), "\r\n", "\r\n", "--");
    return feed(decoder, body, cuts);
}

// One body with the result expected of it however it is cut. The parts listed are the completed
// ones, which a failing body can have too.
struct Case {
    const char* name;
    std::string boundary;
    std::string body;
    std::vector<std::string> parts;
    int state;
    int code;
};

// The decoder is given the boundary with its leading dashes included.
const std::string D = "--b";

std::vector<Case> cases() {
    // The line end before a boundary belongs to the delimiter, so "--b\r\nA\r\n--b--\r\n" holds
    // the part "A", not "A\r\n". Headers are not interpreted here and stay in the part's bytes. In
    // the failing cases, code 1 is for bytes before the first boundary, 2 for a wrong byte after a
    // delimiter, 3 for a broken line end or a wrong byte after the close tag, and 5 for input that
    // stops too early. A part completed before the error still counts.
    return {
        {"one part", D, D + "\r\nA\r\n" + D + "--\r\n", {"A"}, BoundaryDecoder::BD_FIN, 0},
        {"two parts with headers",
         D,
         D + "\r\nX: 1\r\n\r\nA\r\n" + D + "\r\n\r\n\r\n" + D + "--\r\n",
         {"X: 1\r\n\r\nA", "\r\n"},
         BoundaryDecoder::BD_FIN,
         0},
        {"empty part", D, D + "\r\n\r\n" + D + "--\r\n", {""}, BoundaryDecoder::BD_FIN, 0},
        {"close tag without line end",
         D,
         D + "\r\nA\r\n" + D + "--",
         {"A"},
         BoundaryDecoder::BD_FIN,
         0},
        {"last delimiter without close tag",
         D,
         D + "\r\nA\r\n" + D + "\r\n",
         {"A"},
         BoundaryDecoder::BD_FIN,
         0},
        {"no parts at all", D, D + "--\r\n", {}, BoundaryDecoder::BD_FIN, 0},
        {"near misses are content",
         D,
         D + "\r\nx\r\n--a\r\n-\r\n--\r\r\n--c--b\r\n-\r\n" + D + "--\r\n",
         {"x\r\n--a\r\n-\r\n--\r\r\n--c--b\r\n-"},
         BoundaryDecoder::BD_FIN,
         0},
        // The delimiter "\r\n--\r\n--X" repeats its start "\r\n--" inside
        // itself: held back as "\r\n--\r\n--", the real one begins halfway.
        {"self-overlapping delimiter",
         "--\r\n--X",
         "--\r\n--X\r\nA\r\n--\r\n--\r\n--X--\r\n",
         {"A\r\n--"},
         BoundaryDecoder::BD_FIN,
         0},
        {"epilogue",
         D,
         D + "\r\nA\r\n" + D + "--\r\nthe end\r\nmore",
         {"A"},
         BoundaryDecoder::BD_FIN,
         0},
        {"preamble", D, "x" + D + "\r\nA\r\n" + D + "--\r\n", {}, BoundaryDecoder::BD_ERROR, 1},
        {"empty body", D, "", {}, BoundaryDecoder::BD_ERROR, 5},
        {"delimiter followed by other byte",
         D,
         D + "\r\nA\r\n" + D + "X",
         {"A"},
         BoundaryDecoder::BD_ERROR,
         2},
        {"close tag followed by other byte", D, D + "--X", {}, BoundaryDecoder::BD_ERROR, 3},
        {"line end broken", D, D + "\rX", {}, BoundaryDecoder::BD_ERROR, 3},
        {"ends inside a part", D, D + "\r\nA", {}, BoundaryDecoder::BD_ERROR, 5},
        {"ends inside a held-back delimiter",
         D,
         D + "\r\nA\r\n-",
         {},
         BoundaryDecoder::BD_ERROR,
         5},
        {"ends inside the close tag",
         D,
         D + "\r\nA\r\n" + D + "-",
         {"A"},
         BoundaryDecoder::BD_ERROR,
         5},
    };
}

// The text in how names the cut, so a failure message identifies the exact split to repeat.
void expectOutcome(const Case& c, const Outcome& got, const std::string& how) {
    EXPECT_EQ(got.parts, c.parts) << c.name << " " << how;
    EXPECT_EQ(got.state, c.state) << c.name << " " << how;
    EXPECT_EQ(got.code, c.code) << c.name << " " << how;
    EXPECT_TRUE(got.wellFormed) << c.name << " " << how;
    // Checked only for bodies that succeed, because a failing one may leave bytes already handed
    // out: "--b\r\nA" ends with "A" still open.
    if (c.code == 0) {
        EXPECT_EQ(got.open, "") << c.name << " " << how;
    }
}

TEST(BoundaryDecoder, EveryCaseInEveryBlockSize) {
    for (const Case& c : cases()) {
        // The last sizes reach or pass the body's length, which leaves no cuts and feeds it whole.
        // For the 7 bytes "--b--\r\n", size 3 cuts at 3 and 6, giving pieces of 3, 3 and 1.
        for (int size = 1; size <= int(c.body.size()) + 1; ++size) {
            std::vector<int> cuts;
            for (int at = size; at < int(c.body.size()); at += size) cuts.push_back(at);
            expectOutcome(c, decode(c.boundary, c.body, cuts),
                          "block size " + std::to_string(size));
        }
    }
}

TEST(BoundaryDecoder, EveryCaseCutOnceAnywhere) {
    for (const Case& c : cases()) {
        // Adds splits that uniform sizes can't produce: in a body of 15 bytes, sizes 8 to 14
        // already cut once, but a single cut at 1 to 7 occurs only here. Bodies shorter than 2
        // bytes have no place to cut and are passed over.
        for (int at = 1; at < int(c.body.size()); ++at)
            expectOutcome(c, decode(c.boundary, c.body, {at}), "cut at " + std::to_string(at));
    }
}

TEST(BoundaryDecoder, EpilogueOfAnyLengthIsKeptAndIgnored) {
    BoundaryDecoder decoder("--b", "\r\n", "\r\n", "--");
    const std::string body = D + "\r\nA\r\n" + D + "--\r\nfirst";
    // The part "A" is never fetched in this test, so the epilogue must be available while pieces
    // are still queued.
    EXPECT_FALSE(decoder.add(DataPtr(Data::copyOf(body.data(), int(body.size())))).error());
    DataPtr epilogue;
    ASSERT_TRUE(decoder.epilogue(epilogue));
    EXPECT_EQ(std::string(epilogue->bytes(), size_t(epilogue->length())), "first");
    // Further blocks after the body are no error, however many.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(decoder.add(DataPtr(Data::copyOf("second", 6))).error());
    EXPECT_TRUE(decoder.finished());
    // Asking for the epilogue doesn't use it up: the second call gives "first" again, followed by
    // the later blocks in order.
    ASSERT_TRUE(decoder.epilogue(epilogue));
    EXPECT_EQ(std::string(epilogue->bytes(), size_t(epilogue->length())),
              "firstsecondsecondsecond");
    // After the close tag, the end of the input is expected and must not count as stopping too
    // early.
    EXPECT_FALSE(decoder.add(DataPtr()).error());
}

TEST(BoundaryDecoder, NoEpilogueWhenNothingFollows) {
    // The line end after the close tag is part of the closing, so these bytes leave nothing over
    // and epilogue() returns false.
    BoundaryDecoder decoder("--b", "\r\n", "\r\n", "--");
    const std::string body = D + "\r\nA\r\n" + D + "--\r\n";
    decoder.add(DataPtr(Data::copyOf(body.data(), int(body.size()))));
    DataPtr epilogue;
    EXPECT_FALSE(decoder.epilogue(epilogue));
}

TEST(BoundaryDecoder, DataReadyCountsOnlyPiecesWithBytes) {
    BoundaryDecoder decoder("--b", "\r\n", "\r\n", "--");
    // No delimiter can start with "A", so the decoder can hand it out at once, without waiting for
    // more input.
    decoder.add(DataPtr(Data::copyOf("--b\r\nA", 6)));
    EXPECT_TRUE(decoder.dataready());
    BDBlock block;
    ASSERT_TRUE(decoder.get(block));
    EXPECT_EQ(std::string(block.data->bytes(), 1), "A");
    EXPECT_FALSE(block.last);
    EXPECT_FALSE(decoder.dataready());
    // The delimiter at the very start of a block ends the part with a
    // piece that carries no bytes.
    decoder.add(DataPtr(Data::copyOf("\r\n--b\r\n", 7)));
    EXPECT_FALSE(decoder.dataready());
    // dataready() and queued() differ here. A caller that checked only dataready() would miss the
    // piece that ends the part.
    EXPECT_TRUE(decoder.queued());
    ASSERT_TRUE(decoder.get(block));
    EXPECT_FALSE(block.data.ok());
    EXPECT_TRUE(block.last);
    EXPECT_FALSE(decoder.get(block));
}

// A shared block's bytes are handed out in place; only bytes held back as a
// possible delimiter and then given out come from the decoder itself. The
// raw-bytes form copies.
TEST(BoundaryDecoder, PiecesOfASharedBlockReadItInPlace) {
    // The final "\r\n-" could be the start of "\r\n--b", so it is held back when the first block
    // ends. The next block goes on with "-x", and the x rules the delimiter out: "\r\n-" then
    // comes from the decoder's own copy, while "-x" still lies in the second block.
    const std::string body = D + "\r\nA: 1\r\n\r\nfirst\r\n" + D + "\r\n\r\nsecond\r\n-";
    const std::string rest = "-x\r\n" + D + "--\r\n";
    for (bool shared : {true, false}) {
        BoundaryDecoder decoder("--b", "\r\n", "\r\n", "--");
        DataPtr first(Data::copyOf(body.data(), int(body.size())));
        DataPtr second(Data::copyOf(rest.data(), int(rest.size())));
        // The two pointers may belong to different buffers. std::less gives a total order for
        // these, which the plain < operator doesn't promise. A piece is inside when it starts no
        // earlier and ends no later than the block.
        const auto inside = [](const DataPtr& piece, const DataPtr& whole) {
            const std::less<const char*> before;
            return !before(piece->bytes(), whole->bytes()) &&
                   !before(whole->bytes() + whole->length(), piece->bytes() + piece->length());
        };
        std::vector<std::string> where;
        BDBlock piece;
        // The queue is drained before the next block is added, so each piece is compared with the
        // block whose arrival released it.
        for (const DataPtr& block : {first, second}) {
            if (shared) {
                EXPECT_FALSE(decoder.add(block).error());
            } else {
                EXPECT_FALSE(decoder.add(block->bytes(), block->length()).error());
            }
            while (decoder.get(piece)) {
                // A piece without data has no address to compare.
                if (!piece.data.ok()) continue;
                where.push_back(std::string(piece.data->bytes(), size_t(piece.data->length())) +
                                (inside(piece.data, block) ? "@block" : "@copy"));
            }
        }
        // Both forms must split the bytes into the same pieces; only where the bytes live differs.
        const std::vector<std::string> expected =
            shared ? std::vector<std::string>{"A: 1\r\n\r\nfirst@block", "\r\nsecond@block",
                                              "\r\n-@copy", "-x@block"}
                   : std::vector<std::string>{"A: 1\r\n\r\nfirst@copy", "\r\nsecond@copy",
                                              "\r\n-@copy", "-x@copy"};
        EXPECT_EQ(where, expected) << shared;
    }
}

TEST(BoundaryDecoder, ErrorIsFinalAndBlocksBeforeItStay) {
    BoundaryDecoder decoder("--b", "\r\n", "\r\n", "--");
    // The X after the second boundary is neither a line end nor a close tag, so the decoder fails
    // after the part "A" is complete.
    const std::string body = D + "\r\nA\r\n" + D + "X";
    ErrorPrivate error = decoder.add(DataPtr(Data::copyOf(body.data(), int(body.size()))));
    ASSERT_TRUE(error.error());
    EXPECT_EQ(error.reasons().count(), 1);
    // This block would close the body properly, yet it neither revives the decoder nor adds a
    // second reason.
    error = decoder.add(DataPtr(Data::copyOf("\r\n--b--\r\n", 9)));
    EXPECT_EQ(error.reasons().count(), 1);
    EXPECT_EQ(decoder.state(), BoundaryDecoder::BD_ERROR);
    BDBlock block;
    // The part finished before the error remains in the queue and can still be fetched.
    ASSERT_TRUE(decoder.get(block));
    EXPECT_EQ(std::string(block.data->bytes(), 1), "A");
}

}  // namespace
