#ifndef QD_TOOLS_UPLOAD_SGMLMAGIC_H
#define QD_TOOLS_UPLOAD_SGMLMAGIC_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/utils/str.h"

// Classifies an SGML or HTML text by its tags. The magic file lists, after
// an sgml rule, lines of a tag followed by the document kinds the tag speaks
// for; a text gets the kind its tags support when no tag in it speaks for
// another kind without also speaking for that one.
class SgmlMagic {
  public:
    static const int kMaxKinds = 15;
    static const int kMaxTagName = 80;

    // Reads the tag lines that follow in the open magic file: every line that
    // begins with '>', '#', a line feed or a carriage return. The first other
    // line is left unread for the caller.
    SgmlMagic(FILE* file, int lineRoom = 132);

    // The kind word of the first length bytes of text (up to a NUL), or the
    // fallback.
    RString classify(const char* text, long length, const RString& fallback);
    RString classify(const RString& text, const RString& fallback) {
        return classify(text.c_str(), text.length(), fallback);
    }

    void print(std::ostream& out) const;
    int kindCount() const { return kindCount_; }

  private:
    static const int32_t kSeen = 0x8000;
    void parseLine_(const char* line);

    std::unordered_map<std::string, int32_t> tags_;
    std::unordered_map<std::string, int> kinds_;
    std::vector<std::string> kindWords_;
    int kindCount_ = 0;
};

#endif
