/*
 * Checks text anchors, which hold a start and an end position, and the text chunks that are kept
 * in the same kind of list. The tests cover how the end is limited by the start, how a shift moves
 * both, and how list items are cast back to their real type while the list is walked.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/server/textanchor.h"
#include "common/utils/intrusivelist.h"

namespace {

TEST(TextAnchorTest, EndNeverBelowStart) {
    struct Case {
        int start, end, expected;
    };
    // The end is raised to the start when it lies below it: start 10 with end 5 gives 10. The rule
    // compares the two numbers and does not stop at zero, so start -4 with end -6 gives -4.
    const Case cases[] = {{10, 5, 10}, {10, 10, 10}, {10, 25, 25}, {0, -3, 0}, {-4, -6, -4}};
    for (const Case& c : cases) {
        TextAnchor anchor(ObjectID(1u), 1, "hint", c.start);
        anchor.setEnd(c.end);
        EXPECT_EQ(anchor.start(), c.start);
        EXPECT_EQ(anchor.end(), c.expected) << c.start << " " << c.end;
    }
}

TEST(TextAnchorTest, ShiftMovesBothEnds) {
    TextAnchor unset(ObjectID(2u), 0, "key", 500);
    EXPECT_EQ(unset.end(), 0) << "the end stays 0 until set, whatever the start";
    // The shift adds to both numbers without applying the rule of setEnd, so an end that was not
    // set goes from 0 to 7 and stays below the start of 507.
    unset.shift(7);
    EXPECT_EQ(unset.start(), 507);
    EXPECT_EQ(unset.end(), 7);

    TextAnchor anchor(ObjectID(3u), 1, "dest", "image", 20);
    anchor.setEnd(30);
    // A shift may carry the start below zero: 20 - 25 = -5 and 30 - 25 = 5. Nothing is cut off, so
    // the length of 10 survives.
    anchor.shift(-25);
    EXPECT_EQ(anchor.start(), -5);
    EXPECT_EQ(anchor.end(), 5);
    EXPECT_EQ(anchor.end() - anchor.start(), 10);

    // Through the base class, as a list of anchors is shifted.
    IntrusiveList list;
    list.append(new TextAnchor(ObjectID(4u), 1, "a", 1));
    list.append(new TextAnchor(ObjectID(5u), 0, "b", 2));
    for (IntrusiveListItem* item = list.first(); item; item = item->next())
        static_cast<TextAnchor*>(item)->shift(100);
    EXPECT_EQ(static_cast<TextAnchor*>(list.first())->start(), 101);
    EXPECT_EQ(static_cast<TextAnchor*>(list.last())->start(), 102);
}

TEST(TextAnchorTest, Fields) {
    TextAnchor withType(ObjectID(0xabcdu), 1, "dhint", "type", 3);
    EXPECT_EQ(withType.anchorId().id(), 0xabcdu);
    EXPECT_EQ(withType.isSource(), 1);
    EXPECT_EQ(std::string(withType.hint().c_str()), "dhint");
    EXPECT_EQ(std::string(withType.type().c_str()), "type");
    TextAnchor destination(ObjectID(1u), 0, "key", 3);
    EXPECT_EQ(destination.isSource(), 0);
    EXPECT_EQ(destination.type().length(), 0);
}

TEST(TextChunkTest, ChunksJoin) {
    IntrusiveList chunks;
    for (const char* piece : {"Hello", "", ", ", "world"}) chunks.append(new TextChunk(piece));
    std::string joined;
    int total = 0;
    for (IntrusiveListItem* item = chunks.first(); item; item = item->next()) {
        const TextChunk* chunk = static_cast<TextChunk*>(item);
        joined += chunk->text().c_str();
        total += chunk->length();
    }
    EXPECT_EQ(joined, "Hello, world");
    EXPECT_EQ(total, 12);
    // The empty chunk stays in the list as an item of its own, at index 1 counted from 0.
    EXPECT_EQ(static_cast<TextChunk*>(chunks.at(1))->length(), 0);
}

}  // namespace
