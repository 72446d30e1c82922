/*
 * Checks how DocumentParser reads characters, reports progress and queues events, and how TagEvent
 * objects are searched, copied and allocated. Input is a string or a stream read with readChar(),
 * and the end shows in eof() after the read that runs past the last character. Events travel as
 * raw pointers: getNextEvent() hands one to the caller, who deletes it or gives it back, and the
 * parser deletes those still queued when it is destroyed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "common/server/documentparser.h"
#include "common/server/htmltagtable.h"
#include "common/server/parser.h"

namespace {

// Counts its destructions, so that a test sees who deleted an event.
struct CountedEvent : TagEvent {
    CountedEvent(int offset, int* deaths) : TagEvent(offset, "X", 1), deaths(deaths) {}
    ~CountedEvent() override { ++*deaths; }
    int* deaths;
};

class RecordingProgress : public ProgressIndicator {
  public:
    float get() const override { return current; }
    void set(float fraction, int flag) override {
        current = fraction;
        seen.push_back(fraction);
        EXPECT_EQ(flag, 1);
    }
    float current = 0;
    std::vector<float> seen;
};

TEST(DocumentParserTest, StringInputMeetsItsEndOnTheReadAfterTheLastCharacter) {
    DocumentParser empty;
    EXPECT_FALSE(empty.hasInput());
    empty.setInput(RString(""));
    EXPECT_TRUE(empty.good());
    EXPECT_EQ(empty.offset(), 0);
    EXPECT_EQ(empty.readChar(), 0);
    EXPECT_TRUE(empty.eof());
    EXPECT_FALSE(empty.good());

    DocumentParser three;
    // The literal is split because \xffc would be read as a single hex escape. The byte 0xff must
    // come back as 255, not as a negative int.
    three.setInput(
        RString("a\xff"
                "c"));
    std::vector<int> read;
    while (three.good()) {
        const int c = three.readChar();
        // The value of the read that met the end is no character, so eof() is asked before the
        // value is kept. That read still counts in the offset, so three characters give 4.
        if (three.eof()) break;
        read.push_back(c);
    }
    EXPECT_EQ(read, (std::vector<int>{'a', 0xff, 'c'}));
    EXPECT_EQ(three.offset(), 4);
}

TEST(DocumentParserTest, StreamInputTakesItsOffsetFromTheStream) {
    std::istringstream stream("xyz");
    stream.get();  // reading starts where the stream stands
    DocumentParser parser;
    parser.setInput(stream);
    EXPECT_TRUE(parser.hasInput());
    EXPECT_EQ(parser.offset(), 1);
    EXPECT_EQ(parser.readChar(), 'y');
    EXPECT_EQ(parser.readChar(), 'z');
    EXPECT_EQ(parser.offset(), 3);
    EXPECT_FALSE(parser.eof());
    // A real 0xff byte would look the same, so eof() and not the value tells the end from data.
    EXPECT_EQ(parser.readChar(), 255);  // the end arrives as 255
    EXPECT_TRUE(parser.eof());
    EXPECT_EQ(parser.inputStream(), &stream);
}

TEST(DocumentParserTest, ProgressOnlyGrows) {
    RecordingProgress progress;
    progress.current = 0.5f;  // already further than the first reads
    DocumentParser parser;
    parser.setProgress(&progress);
    parser.setInput(RString("abcd"));
    while (parser.good()) parser.readChar();
    // Four characters and the read past them give 0.25, 0.5, 0.75, 1.0 and 1.25. The first two do
    // not exceed the 0.5 already shown, so they are not reported.
    EXPECT_EQ(progress.seen, (std::vector<float>{0.75f, 1.0f, 1.25f}));
    parser.setProgress(nullptr);
    parser.setInput(RString("ab"));
    parser.readChar();
    EXPECT_EQ(progress.seen.size(), 3u);
}

TEST(DocumentParserTest, QueueHandsEventsBackAndDeletesWhatIsLeft) {
    int deaths = 0;
    {
        DocumentParser parser;
        EXPECT_EQ(parser.nextEventOffset(), DocumentParser::NO_EVENT_OFFSET);
        EXPECT_EQ(parser.getNextEvent(), nullptr);
        parser.appendEvent(new CountedEvent(5, &deaths));
        parser.appendEvent(new CountedEvent(9, &deaths));
        EXPECT_EQ(parser.nextEventOffset(), 5);
        ParserEvent* first = parser.getNextEvent();
        // A null event is ignored. The first event is handed out and returned twice, ahead of the
        // one at 9, yet must be deleted once, hence two deaths in all.
        parser.putBackEvent(nullptr);
        parser.putBackEvent(first);
        EXPECT_EQ(parser.getNextEvent(), first);
        parser.pushFrontEvent(first);
        EXPECT_EQ(parser.nextEventOffset(), 5);
    }
    EXPECT_EQ(deaths, 2);
}

TEST(DocumentParserTest, NextEventOffsetOfTheTokenizerKeepsTheEvent) {
    Parser parser(&HTMLTagTable::shared());
    parser.setInput(RString("ab<B>"));
    // This has to tokenize ahead to learn the offset, and the event it finds is kept for the next
    // getNextEvent(). The text ab makes no event of its own, so the first one is <B> at 2.
    EXPECT_EQ(parser.nextEventOffset(), 2);
    ParserEvent* event = parser.getNextEvent();
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->offset, 2);
    delete event;
    delete parser.getNextEvent();  // the end mark
    EXPECT_EQ(parser.nextEventOffset(), DocumentParser::NO_EVENT_OFFSET);
    EXPECT_EQ(parser.getNextEvent(), nullptr);
}

TEST(TagEventTest, CopiesAndFindsAttributes) {
    TagEvent event(3, "A", 7);
    event.addAttribute(new TagEventAttribute("href", "x"));
    event.addAttribute(new TagEventAttribute("Name", "n"));
    // Lookups need the name in upper case: an attribute made as href is found as HREF but not as
    // href.
    EXPECT_EQ(event.findAttribute("HREF"), event.attributeAt(0));
    EXPECT_EQ(event.findAttribute("href"), nullptr);
    EXPECT_EQ(event.attributeAt(2), nullptr);
    EXPECT_EQ(event.attributeAt(-1), nullptr);
    const TagEvent copy(event);
    ASSERT_EQ(copy.attributeCount(), 2);
    // The copy has its own attribute objects, so either event can be destroyed without touching
    // the other's.
    EXPECT_NE(copy.attributeAt(1), event.attributeAt(1));
    EXPECT_EQ(copy.attributeAt(1)->value, "n");
    EXPECT_EQ(copy.line, 7);
    EXPECT_EQ(copy.offset, 3);
    EXPECT_STREQ(TagEvent::getEndTagPrefix().c_str(), "~");
    const ErrorEvent error(1, nullptr, 2, 3, nullptr, "d");
    EXPECT_TRUE(error.what.isEmpty());
    EXPECT_EQ(error.type(), ParserEvent::ERROR);
}

TEST(TagEventTest, BlocksOfDeletedEventsAreReusedOnAnyThread) {
    // A freed event's block serves the next event of the thread.
    TagEvent* first = new TagEvent(1, "A", 1);
    void* const block = first;
    delete first;
    std::unique_ptr<TagEvent> second(new TagEvent(2, "B", 2));
    EXPECT_EQ(static_cast<void*>(second.get()), block);
    EXPECT_EQ(second->name, "B");

    // More events alive at once than the thread keeps blocks for, made on
    // one thread and deleted on another, with their attributes.
    constexpr int kMany = 200;
    std::vector<TagEvent*> made;
    std::thread maker([&made] {
        for (int i = 0; i < kMany; ++i) {
            made.push_back(new TagEvent(i, "P", i));
            made.back()->addAttribute(new TagEventAttribute("HREF", std::to_string(i)));
        }
    });
    // The join comes before the first look at the vector, which the maker thread fills without a
    // lock.
    maker.join();
    ASSERT_EQ(made.size(), static_cast<size_t>(kMany));
    for (int i = 0; i < kMany; ++i) {
        EXPECT_EQ(made[i]->offset, i);
        EXPECT_EQ(made[i]->attributeAt(0)->value, std::to_string(i));
        delete made[i];
    }
    std::set<TagEvent*> distinct;
    std::vector<std::unique_ptr<TagEvent>> again;
    for (int i = 0; i < kMany; ++i) {
        again.emplace_back(new TagEvent(i, "Q", i));
        distinct.insert(again.back().get());
    }
    // The events are alive together, so a block handed out twice would leave fewer than 200
    // addresses in the set.
    EXPECT_EQ(distinct.size(), static_cast<size_t>(kMany));

    // A larger subclass has blocks of its own size.
    int deaths = 0;
    delete new CountedEvent(1, &deaths);
    EXPECT_EQ(deaths, 1);
}

}  // namespace
