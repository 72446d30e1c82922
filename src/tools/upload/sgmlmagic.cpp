/*
 * Finds a document's kind by letting the tags in it vote. The constructor reads tag lines from an
 * open magic file and numbers the kind words; a kind's number is its bit in the mask kept for each
 * tag. classify marks the tags that occur in a text in those same masks, counts them by kind and
 * checks the leading kind against the rest.
 */
#include "tools/upload/sgmlmagic.h"

#include <cstring>
#include <ostream>

namespace {

std::string lowered(std::string word) {
    for (char& c : word)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return word;
}

}  // namespace

SgmlMagic::SgmlMagic(FILE* file, int lineRoom) {
    std::vector<char> line(size_t(lineRoom > 2 ? lineRoom : 2));
    for (;;) {
        // The byte looked at is pushed back, so the line that ends the loop is still whole for the
        // caller.
        const int next = std::getc(file);
        if (next == EOF) break;
        std::ungetc(next, file);
        if (next != '>' && next != '#' && next != '\n' && next != '\r') break;
        if (!std::fgets(line.data(), lineRoom, file)) break;
        const size_t length = std::strlen(line.data());
        if (line[0] == '#' || length <= 1) continue;
        // Drops the line feed; the first byte, the marker, is skipped below. A "\r\n" line thus
        // leaves no word and adds no tag.
        line[length - 1] = '\0';
        parseLine_(line.data() + 1);
    }
}

void SgmlMagic::parseLine_(const char* line) {
    std::vector<std::string> words;
    std::string word;
    for (const char* p = line;; ++p) {
        if (*p == ' ' || *p == '\t' || *p == '\0') {
            if (!word.empty()) words.push_back(lowered(word));
            word.clear();
            if (!*p) break;
        } else {
            word += *p;
        }
    }
    if (words.empty()) return;
    int32_t mask = 0;
    for (size_t i = 1; i < words.size(); ++i) {
        auto known = kinds_.find(words[i]);
        int number;
        if (known != kinds_.end()) {
            number = known->second;
        } else if (kindCount_ < kMaxKinds) {
            number = kindCount_++;
            kinds_[words[i]] = number;
            kindWords_.push_back(words[i]);
        } else {
            // Kinds beyond kMaxKinds are remembered without a bit: the 15 numbered ones fill bits
            // 0 to 14, and bit 15 is kSeen.
            number = -1;
            kinds_[words[i]] = -1;
        }
        if (number >= 0) mask |= int32_t(1) << number;
    }
    // A later line for the same tag replaces its mask.
    tags_[words[0]] = mask;
}

RString SgmlMagic::classify(const char* text, long length, const RString& fallback) {
    // Marks of the previous text would otherwise vote in this one.
    for (auto& tag : tags_) tag.second &= ~kSeen;
    for (long i = 0; i < length && text[i]; ++i) {
        if (text[i] != '<' || (i + 1 < length && text[i + 1] == ' ')) continue;
        std::string name;
        long j = i + 1;
        for (; j < length && text[j] && text[j] != ' ' && text[j] != '>'; ++j)
            if (name.size() < size_t(kMaxTagName)) name += text[j];
        auto tag = tags_.find(lowered(name));
        if (tag != tags_.end()) tag->second |= kSeen;
        // The loop's increment then lands on the byte that ended the name.
        i = j - 1;
    }
    int counts[kMaxKinds] = {};
    for (const auto& tag : tags_) {
        if (!(tag.second & kSeen)) continue;
        for (int k = 0; k < kindCount_; ++k)
            if (tag.second & (1 << k)) ++counts[k];
    }
    int best = -1;
    // On a tie the lower number wins, the kind met first in the magic file.
    for (int k = 0; k < kindCount_; ++k)
        if (counts[k] > 0 && (best < 0 || counts[k] > counts[best])) best = k;
    if (best < 0) return fallback;
    // Takes away votes of tags that also speak for the best kind. If one tag speaks for kind 0 and
    // another for 0 and 1, the counts 2 and 1 become 2 and 0, and kind 0 is returned; a third tag
    // for kind 1 alone would leave 1 there and give the fallback.
    for (const auto& tag : tags_) {
        if (!(tag.second & kSeen) || !(tag.second & (1 << best))) continue;
        for (int k = 0; k < kindCount_; ++k)
            if (k != best && (tag.second & (1 << k))) --counts[k];
    }
    for (int k = 0; k < kindCount_; ++k)
        if (k != best && counts[k] != 0) return fallback;
    return RString(kindWords_[size_t(best)].c_str());
}

void SgmlMagic::print(std::ostream& out) const {
    out << "Number of Words= " << tags_.size() << "\n";
    for (const auto& tag : tags_) {
        out << tag.first << "cont=" << (tag.second & ~kSeen) << "\t";
        for (int k = 0; k < kindCount_; ++k)
            if (tag.second & (1 << k)) out << kindWords_[size_t(k)] << "\t";
        out << "\n";
    }
    for (const auto& kind : kinds_) out << kind.first << " int =" << kind.second << "\n";
}
