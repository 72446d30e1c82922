/*
 * Keeps attribute and tag descriptions in arrays sorted by name and looks them up by name. Entries
 * compare by name alone, so a probe with just the name filled in finds the full entry, and each
 * add can drop an old entry by passing the new one to remove. A TagInfo only points to its
 * attribute array, which must therefore outlive it.
 */
#include "common/server/taginfo.h"

#include <ostream>

#include "common/server/parserevent.h"

void AttrInfoArray::add(const RString& name, const int& type, const RString& addInfo1,
                        const RString& addInfo2) {
    AttrInfo info(name, type, addInfo1, addInfo2);
    SortedArray<AttrInfo>::remove(info);
    insert(info);
}

// An unknown name gives a default entry with an empty name and type 0; contains or row tells the
// two cases apart.
AttrInfo AttrInfoArray::get(const RString& name) const {
    int index = 0;
    if (SortedArray<AttrInfo>::find(AttrInfo(name, 0, RString(), RString()), index))
        return at(index);
    return AttrInfo();
}

bool AttrInfoArray::contains(const RString& name) const {
    return SortedArray<AttrInfo>::contains(AttrInfo(name, 0, RString(), RString()));
}

// Binary search that builds no AttrInfo probe; strCompare must order names as operator< does, or
// stored names are missed. Of three entries the third is found at index 1, then 2. The pointer
// refers into the array, so don't keep it across a change.
const AttrInfo* AttrInfoArray::row(const char* name) const {
    int low = 0, high = count() - 1;
    while (low <= high) {
        const int middle = (low + high) / 2;
        const int order = strCompare((*this)[middle].name.c_str(), name);
        if (order == 0) return &(*this)[middle];
        if (order < 0)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return nullptr;
}

TagInfo::TagInfo(const RString& name, const AttrInfoArray* attrInfos, const int& contentMode,
                 const int& kind, bool keepTag)
    : name(name),
      attrInfos(attrInfos),
      contentMode(contentMode),
      kind(kind),
      keepTag(keepTag),
      startName(name),
      endName(TagEvent::getEndTagPrefix() + name) {}

void TagInfoArray::add(const RString& name, const AttrInfoArray* attrInfos, const int& contentMode,
                       const int& kind, bool keepTag) {
    TagInfo info(name, attrInfos, contentMode, kind, keepTag);
    SortedArray<TagInfo>::remove(info);
    insert(info);
}

const TagInfo* TagInfoArray::find(const RString& name) const {
    TagInfo probe;
    probe.name = name;
    int index = 0;
    if (!SortedArray<TagInfo>::find(probe, index)) return nullptr;
    return &at(index);
}

bool TagInfoArray::contains(const RString& name) const {
    return find(name) != nullptr;
}

std::ostream& operator<<(std::ostream& out, const AttrInfo& info) {
    return out << "Name=" << info.name << '\n'
               << "Type=" << info.type << '\n'
               << "AddInfo1=" << info.addInfo1 << '\n'
               << "AddInfo2=" << info.addInfo2 << '\n';
}

std::ostream& operator<<(std::ostream& out, const TagInfo& info) {
    return out << "TAG: " << info.name << '\n';
}

std::ostream& operator<<(std::ostream& out, const AttrInfoArray& infos) {
    // An AttrInfo already ends in a line feed, so the blank lands at the start of the next entry's
    // first line.
    for (int i = 0; i < infos.count(); ++i) out << infos[i] << ' ';
    return out << std::endl;
}

std::ostream& operator<<(std::ostream& out, const TagInfoArray& infos) {
    for (int i = 0; i < infos.count(); ++i) out << infos[i] << ' ';
    return out << std::endl;
}
