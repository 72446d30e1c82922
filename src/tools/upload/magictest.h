#ifndef QD_TOOLS_UPLOAD_MAGICTEST_H
#define QD_TOOLS_UPLOAD_MAGICTEST_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/utils/array.h"
#include "common/utils/str.h"
#include "tools/upload/sgmlmagic.h"

// Tells what a file holds from its first bytes, by the rules of a magic
// file: lines of an offset, a type (byte, short, long, string, sgml, index),
// an optional relation (= < > &), a value and a description; a line that
// begins with '>' continues the rule above. Numbers are little-endian.
//
// A description is a printf format for the value found, but only when it
// holds at most one conversion that fits the value (an integer conversion
// for numbers, %s for strings) besides "%%"; any other description is used
// as it stands. Output is bounded.
class MagicNumberTest {
  public:
    enum Type { kByte = 1, kShort = 2, kLong = 4, kString = 5, kSgml = 6, kIndex = 7 };
    enum Status { kLoaded = 0, kMatched = 0, kNoFile = 1, kParseErrors = 6, kNoMatch = 7 };
    static const int kSlots = 250;
    static const int kMaxDescription = 50;
    static const int kMaxValue = 31;
    static const int kMaxText = 99;
    static const int kMaxMessage = 79;

    explicit MagicNumberTest(const RString& path);
    virtual ~MagicNumberTest();
    MagicNumberTest(const MagicNumberTest&) = delete;
    MagicNumberTest& operator=(const MagicNumberTest&) = delete;

    // 0 with the descriptions of the matching rule and its matching
    // continuations joined by ';', 7 when nothing matches, or the load
    // status when loading failed.
    virtual int test(const char* data, long length, RString& description);
    // The same, split at ';' (empty parts left out).
    virtual int test(const char* data, long length, Array<RString>& descriptions);
    virtual int status() const { return loadStatus_ != kLoaded ? loadStatus_ : lastResult_; }
    RString message() const { return RString(message_.c_str()); }
    int entryCount() const { return int(entries_.size()); }

    // The process-wide tester; made from the file "magic" in the current
    // directory when none is installed.
    static MagicNumberTest* instance();
    // Deletes the installed tester and installs this one.
    static void instance(MagicNumberTest* tester);

  private:
    struct Entry {
        bool continuation = false;
        long long offset = 0;
        char relation = '=';
        Type type = kByte;
        int valueLength = 0;
        int32_t number = 0;
        std::string string;
        std::string description;
        std::unique_ptr<SgmlMagic> sgml;
    };

    void load_(const RString& path);
    bool parseLine_(const char* line);
    const char* parseString_(const char* p, Entry& entry);
    bool matches_(Entry& entry, const char* data, long length);
    std::string print_(const Entry& entry, const char* data, long length) const;
    void setMessage_(const std::string& text);

    std::vector<Entry> entries_;
    int loadStatus_ = kLoaded;
    int lastResult_ = kLoaded;
    bool overflowReported_ = false;
    std::string message_;
};

#endif
