// Native error texts, the message sink and the shared constants.

#include <gtest/gtest.h>

#include <string>

#include "common/communication/editconst.h"
#include "common/communication/messagesink.h"
#include "common/communication/oderror.h"
#include "common/ordale/dcerror.h"

namespace {

// Returns a std::string so that comparisons go by content, not by pointer.
std::string text(int code) {
    return odErrorText(code).c_str();
}

// Pins each text, because callers show them as they are. The numbers have gaps (32, 33, 42 and 44
// to 510), whose answer is checked after the table.
TEST(OdErrorText, EveryListedCode) {
    const std::pair<int, const char*> table[] = {
        {0, "no error"},
        {1, "access denied"},
        {2, "no documents received"},
        {3, "no name-field in collection-object"},
        {4, "object is not a document"},
        {5, "no object received"},
        {6, "no collections received"},
        {7, "server not responding"},
        {8, "object not found"},
        {9, "attribute value not unique on server"},
        {10, "object not found, perhaps deleted"},
        {11, "object is not a collection"},
        {12, "collection not empty"},
        {13, "destination is not a collection"},
        {14, "source equal destination"},
        {15, "prior request not finished"},
        {16, "connection timed out"},
        {17, "entry in name-field not unique"},
        {18, "database is write-locked"},
        {19, "object locked"},
        {20, "change of basefield"},
        {21, "field not removed"},
        {22, "field exists"},
        {23, "syntax error in command"},
        {24, "no or wrong language specified"},
        {25, "wrong type in object"},
        {26, "wrong version"},
        {27, "no connection"},
        {28, "synchronisation error"},
        {29, "no path entry"},
        {30, "wrong path entry"},
        {31, "wrong password"},
        {34, "remote server not responding"},
        {35, "query overflow"},
        {36, "user break"},
        {37, "sorry not implemented"},
        {38, "wrong value"},
        {39, "insufficient funds"},
        {40, "reorganization in progress, try again later"},
        {41, "user limit exceeded"},
        {43, "object is user-locked by someone else"},
        {511, "undefined error"},
        {512, "error in fulltext server"},
        {1024, "error in document server"},
    };
    for (const auto& entry : table) {
        EXPECT_EQ(text(entry.first), entry.second) << entry.first;
        // Up to 511 both functions give the same text. 512 and 1024 are the first codes of the
        // fulltext and document cache classes, where odErrorDescription answers differently; the
        // next test covers them.
        if (entry.first <= 511) {
            EXPECT_EQ(std::string(odErrorDescription(entry.first).c_str()), entry.second);
        }
    }
    // These are the neighbours of the listed codes and the gaps between them: each gets the
    // fallback text, including the negative one.
    for (int unlisted : {-1, 32, 33, 42, 44, 510, 513, 1023, 1025})
        EXPECT_EQ(text(unlisted), "no description for this error available") << unlisted;
}

// The part above the low byte selects the class: 0x200 to 0x2ff is fulltext and 0x4xx the document
// cache. For 0x413 the whole code, not just 0x13, goes to DcError.
TEST(OdErrorDescription, ClassesAboveTheServerCodes) {
    EXPECT_EQ(std::string(odErrorDescription(512).c_str()), "Fulltext error: no descriptions yet");
    EXPECT_EQ(std::string(odErrorDescription(0x2ff).c_str()),
              "Fulltext error: no descriptions yet");
    // The expected text is taken from DcError itself, so this checks the prefix and the handing
    // over of the code, not the wording.
    EXPECT_EQ(std::string(odErrorDescription(1024).c_str()),
              std::string("Document Cache error: ") + DcError(int32_t(1024)).description(0));
    EXPECT_EQ(std::string(odErrorDescription(0x413).c_str()),
              std::string("Document Cache error: ") + DcError(int32_t(0x413)).description(0));
    // Classes next to the known ones, 0x300 and 0x500, get the fallback text, as do a negative and
    // a very large code.
    for (int other : {-1, 0x300, 0x500, 0xff00, 1280})
        EXPECT_EQ(std::string(odErrorDescription(other).c_str()),
                  "no description for this error available")
            << other;
}

// Stands in for a user interface: it records what arrives and gives a fixed answer, so a test can
// see both that a message was delivered and whose answer came back.
class Collecting : public MessageReceiver {
  public:
    explicit Collecting(bool answer) : answer_(answer) {}
    bool receive(const RString& message) override {
        // Messages are appended, so one delivered twice or on the wrong channel changes the text.
        got += message.c_str();
        return answer_;
    }
    std::string got;

  private:
    bool answer_;
};

// Without a receiver a message goes to standard error, one per line. error() then answers true,
// while warning() and info() answer false.
TEST(MessageSink, WithoutReceiversPrintsAndAnswersErrorOnly) {
    MessageSink sink;
    // Capturing starts before the first message and ends when the text is fetched; output outside
    // that span would be missed.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(sink.error("e1"));
    EXPECT_FALSE(sink.warning("w1"));
    EXPECT_FALSE(sink.info("i1"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "e1\nw1\ni1\n");
}

TEST(MessageSink, ReceiversTakeTheirChannelAndAreExchanged) {
    MessageSink sink;
    // The answers are the opposite of the defaults without a receiver, so each result below can
    // only have come from the receiver.
    Collecting errors(false), warnings(true), infos(true);
    // Each setter returns the receiver it replaces, which is null the first time.
    EXPECT_EQ(sink.setErrorReceiver(&errors), nullptr);
    EXPECT_EQ(sink.setWarningReceiver(&warnings), nullptr);
    EXPECT_EQ(sink.setInfoReceiver(&infos), nullptr);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(sink.error("E"));
    EXPECT_TRUE(sink.warning("W"));
    EXPECT_TRUE(sink.info("I"));
    // Setting null hands back the old receiver and returns the channel to printing, so the next
    // error is answered with true again.
    EXPECT_EQ(sink.setErrorReceiver(nullptr), &errors);
    EXPECT_TRUE(sink.error("printed"));
    // Only the last message was printed. The three before it went to their receivers alone.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "printed\n");
    EXPECT_EQ(errors.got, "E");
    EXPECT_EQ(warnings.got, "W");
    EXPECT_EQ(infos.got, "I");
}

// The language list has to stay sorted for find() to work, and the strict comparison of neighbours
// also rules out duplicates. The keys end in "=", so a value can be appended directly or the key
// matched at the start of a record line.
TEST(EditConst, LanguagesAndKeys) {
    const SortedArray<RString>& languages = EditConst::languages();
    EXPECT_EQ(languages.count(), 41);
    for (int i = 1; i < languages.count(); ++i) EXPECT_TRUE(languages[i - 1] < languages[i]);
    int index = 0;
    EXPECT_TRUE(languages.find(RString("en"), index));
    EXPECT_FALSE(languages.find(RString("de"), index));
    EXPECT_EQ(std::string(EditConst::defaultLanguage().c_str()), "en");
    EXPECT_EQ(std::string(EditConst::titleKey().c_str()), "Title=");
    EXPECT_EQ(std::string(EditConst::authorKey().c_str()), "Author=");
    EXPECT_EQ(std::string(EditConst::timeCreatedKey().c_str()), "TimeCreated=");
    EXPECT_EQ(std::string(EditConst::timeOpenKey().c_str()), "TimeOpen=");
    EXPECT_EQ(std::string(EditConst::timeExpireKey().c_str()), "TimeExpire=");
    EXPECT_EQ(std::string(EditConst::rightsKey().c_str()), "Rights=");
    EXPECT_EQ(std::string(EditConst::parentKey().c_str()), "Parent=");
    EXPECT_EQ(std::string(EditConst::keywordKey().c_str()), "Keyword=");
    EXPECT_EQ(std::string(EditConst::positionKey().c_str()), "Position=");
}

// Read during static initialisation, before any other unit's initialiser
// may have run.
const std::string titleAtStart = EditConst::titleKey().c_str();

// The string was copied before main() ran. The order of initialisers across units is not defined,
// so a key that was an ordinary global object might not have been built yet.
TEST(EditConst, AvailableToStaticInitialisers) {
    EXPECT_EQ(titleAtStart, "Title=");
}

}  // namespace
