#ifndef QD_COMMON_SERVER_TAGINFO_H
#define QD_COMMON_SERVER_TAGINFO_H

#include <iosfwd>

#include "common/utils/sortedarray.h"
#include "common/utils/str.h"

// One attribute of a known tag that the HTML reader treats specially.
class AttrInfo {
  public:
    AttrInfo() = default;
    AttrInfo(const RString& name, int type, const RString& addInfo1, const RString& addInfo2)
        : name(name), type(type), addInfo1(addInfo1), addInfo2(addInfo2) {}

    bool operator<(const AttrInfo& other) const { return name < other.name; }
    bool operator==(const AttrInfo& other) const { return name == other.name; }

    RString name;
    int type = 0;
    RString addInfo1;
    RString addInfo2;
};

class AttrInfoArray : public SortedArray<AttrInfo> {
  public:
    // A later description of a name replaces the earlier one.
    void add(const RString& name, const int& type, const RString& addInfo1,
             const RString& addInfo2);
    AttrInfo get(const RString& name) const;
    bool contains(const RString& name) const;
    // The entry itself, without copies; null when there is none.
    const AttrInfo* row(const char* name) const;
};

// One row of the HTML tag table.
class TagInfo {
  public:
    TagInfo() = default;
    TagInfo(const RString& name, const AttrInfoArray* attrInfos, const int& contentMode,
            const int& kind, bool keepTag);

    bool operator<(const TagInfo& other) const { return name < other.name; }
    bool operator==(const TagInfo& other) const { return name == other.name; }

    RString name;
    const AttrInfoArray* attrInfos = nullptr;  // owned by the table
    int contentMode = 0;
    int kind = 0;
    bool keepTag = false;
    RString startName;
    RString endName;
};

class TagInfoArray : public SortedArray<TagInfo> {
  public:
    // A later row of a name replaces the earlier one (whose attribute array
    // is left to its owner).
    void add(const RString& name, const AttrInfoArray* attrInfos, const int& contentMode,
             const int& kind, bool keepTag);
    // Valid until the array changes; null when there is no such row.
    const TagInfo* find(const RString& name) const;
    bool contains(const RString& name) const;
};

// Text forms for trace output: an AttrInfo as four "Key=value" lines, a
// TagInfo as "TAG: " and its name, an array as its elements each followed
// by a blank, then a line end.
std::ostream& operator<<(std::ostream& out, const AttrInfo& info);
std::ostream& operator<<(std::ostream& out, const TagInfo& info);
std::ostream& operator<<(std::ostream& out, const AttrInfoArray& infos);
std::ostream& operator<<(std::ostream& out, const TagInfoArray& infos);

#endif
