#include "common/resrep/res_map.h"

#include "common/resrep/res_cache.h"
#include "common/resrep/res_errors.h"
#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

namespace {

const char OPEN_TAG[] = "<RES NAME=";
const int OPEN_TAG_LENGTH = 10;
const char CLOSE_TAG[] = "</RES>";
const int CLOSE_TAG_LENGTH = 6;

// Only the ASCII letters are folded: no locale may turn another byte into
// a letter of a tag.
char asciiUpper(char byte) {
    return (byte >= 'a' && byte <= 'z') ? static_cast<char>(byte - 'a' + 'A') : byte;
}

bool isIdentifierByte(char byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
           (byte >= '0' && byte <= '9') || byte == '_';
}

}  // namespace

// One forward pass over a file's text. The line of a reason is one more
// than the number of line feeds before the point it refers to; the counter
// only moves forward, so each line feed is counted once.
class ResourceMap::Parser {
  public:
    Parser(const RString& text, ResourceMap& map, const RString& file, ErrorPrivate& result)
        : text_(text), length_(text.length()), map_(map), file_(file), result_(result) {}

    void run() {
        for (;;) {
            // The opening tag must leave room for a closing tag behind it.
            int tag =
                find_(OPEN_TAG, OPEN_TAG_LENGTH, length_ - OPEN_TAG_LENGTH - CLOSE_TAG_LENGTH);
            if (tag < 0) return;
            position_ = tag + OPEN_TAG_LENGTH;
            RString identifier;
            if (!readIdentifier_(identifier)) continue;
            skipLineEnds_();
            RString value;
            if (!readValue_(value)) return;
            if (!insert_(identifier, value)) return;
        }
    }

  private:
    // The first case-blind occurrence of the tag starting at position_ ..
    // lastStart, or -1.
    int find_(const char* tag, int tagLength, int lastStart) const {
        for (int start = position_; start <= lastStart; ++start) {
            int i = 0;
            while (i < tagLength && asciiUpper(text_[start + i]) == tag[i]) ++i;
            if (i == tagLength) return start;
        }
        return -1;
    }

    int lineAt_(int index) {
        while (counted_ < index) {
            if (text_[counted_] == '\n') ++line_;
            ++counted_;
        }
        return line_;
    }

    void addReason_(int code, int line) {
        UniversalErrorEntry entry = resReason(RES_ERR_MAP, code);
        entry.setLine(line);
        result_.add(entry);
    }

    bool readIdentifier_(RString& identifier) {
        int end = text_.index(position_, '>');
        if (end < 0) {
            addReason_(1, lineAt_(position_));
            return false;
        }
        for (int i = position_; i < end; ++i) {
            char byte = text_[i];
            if (isIdentifierByte(byte))
                identifier += byte;
            else
                addReason_(2, lineAt_(i));
        }
        position_ = end + 1;
        return true;
    }

    void skipLineEnds_() {
        while (position_ < length_ && (text_[position_] == '\r' || text_[position_] == '\n'))
            ++position_;
    }

    bool readValue_(RString& value) {
        int tag = find_(CLOSE_TAG, CLOSE_TAG_LENGTH, length_ - CLOSE_TAG_LENGTH);
        if (tag < 0) {
            // The search used up the text.
            addReason_(3, lineAt_(length_));
            return false;
        }
        int end = tag;
        if (text_[end - 1] == '\n') --end;
        if (text_[end - 1] == '\r') --end;
        if (end > position_) value = text_.substring(position_, end - 1);
        position_ = tag + CLOSE_TAG_LENGTH;
        return true;
    }

    bool insert_(const RString& identifier, const RString& value) {
        if (map_.entries_.insert(identifier, value)) {
            QD_TRACE("DEB_QD_RES", "\xb4" << identifier << "\xb4 \xb4" << value << "\xb4");
            return true;
        }
        QD_TRACE("DEB_QD_RES", "ResourceMap::buildMap: Can't insert entry; value_name: "
                                   << identifier << " ; value: " << value);
        RString path;
        if (ResourceCache* cache = ResourceCache::installed()) cache->findPath(&map_, path);
        int index;
        map_.entries_.find(identifier, index);
        QD_TRACE("DEB_QD_RES1", "ResourceMap::buildMap: Entry already is in map!");
        QD_TRACE("DEB_QD_RES1", "ResourceMap::buildMap: OldName: " << identifier << " oldValue: "
                                                                   << map_.entries_[index].value);
        QD_TRACE("DEB_QD_RES1", "ResourceMap::buildMap: Path found: " << path);
        // A map being built is not in the cache yet: its file is the one read.
        if (path.isEmpty()) path = file_;
        UniversalErrorEntry entry = resReason(RES_ERR_MAP, 6);
        entry.setLine(lineAt_(position_));
        entry.setQuote(RString("File: ") + path + RString("; identifier: ") + identifier);
        entry.setFile(file_);
        result_.add(entry);
        return false;
    }

    const RString& text_;
    const int length_;
    ResourceMap& map_;
    const RString& file_;
    ErrorPrivate& result_;
    int position_ = 0;
    int counted_ = 0;
    int line_ = 1;
};

ResourceMap::ResourceMap() {
    QD_TRACE("DEB_QD_RESCALL", "ResourceMap::ResourceMap() called");
}

ResourceMap::~ResourceMap() = default;

ErrorPrivate ResourceMap::buildMap(const FetcherPtr& fetcher, const RString& file) {
    QDMutexGuard guard(&lock_);
    QD_TRACE("DEB_QD_RESCALL", "ErrorPrivate ResourceMap::buildMap(FetcherPtr fetcher) called.");
    QD_TRACE("DEB_QD_RES",
             "ResourceMap::buildMap: Addr. of Fetcher: " << tracePointer(fetcher.get()));
    QD_ASSERT(fetcher.ok(), "Fetcher not allocated!");

    ErrorPrivate result;
    RString text;
    result.add(fetcher->read(text));
    if (!result.error()) Parser(text, *this, file, result).run();
    if (result.error()) QD_TRACE("DEB_QD_RES1", "ResourceMap::buildMap: Error!");
    return result;
}

ErrorPrivate ResourceMap::getResource(const RString& resname, RString& resval) {
    QDMutexGuard guard(&lock_);
    QD_TRACE("DEB_QD_RESCALL", "ResourceMap::getResource(resname, resval) called!");
    QD_TRACE("DEB_QD_RES", "ResourceMap::getResource: resname: '" << resname << "'");
    ErrorPrivate result;
    resval = RString();
    int index;
    if (entries_.find(resname, index))
        resval = entries_[index].value;
    else
        result.add(resReason(RES_ERR_MAP, 5, UniversalErrorEntry::WARNING));
    return result;
}

void ResourceMap::DisplayMap() const {
    QD_TRACE("DEB_QD_RESCALL", "void ResourceMap::displayMap() called.");
    for (int i = 0; i < entries_.count(); ++i) {
        QD_TRACE("DEB_QD_RES",
                 "ResourceMap::DisplayMap: Entry " << i << " (from): " << entries_[i].key);
        QD_TRACE("DEB_QD_RES", "ResourceMap::DisplayMap:  (to): " << entries_[i].value);
    }
}
