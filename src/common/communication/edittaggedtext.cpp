// A stored document handed out in the tagged text form: its text with
// every anchor written back as an as/ae/inline tag that names the anchor
// object, so that the text can be edited and stored again.

#include <cstdio>

#include "common/communication/editstub.h"
#include "common/communication/htmlassembly.h"
#include "common/ordale/objrecord.h"

namespace {

// "Parent title": the part of the Parent value before its first "+" and a
// blank, when there is a Parent value, then the title.
RString parentAndTitle(const RString& record, const RString& title) {
    RString parent;
    if (!findValue(record, RString("Parent="), parent)) return title;
    const int plus = parent.index('+');
    // substring includes its end index, hence plus - 1: "Reports+x" has its "+" at 7 and gives
    // characters 0 to 6, "Reports". A "+" at 0 is handled apart because the end index would be -1.
    RString label = plus < 0 ? parent : (plus > 0 ? parent.substring(0, plus - 1) : RString());
    label += " ";
    label += title;
    return label;
}

// "Position=0x10 0x2f" gives 16 and 47. Both numbers must be there with their 0x; otherwise the
// result is false and start and end keep their values.
bool readPosition(const RString& record, uint32_t& start, uint32_t& end) {
    unsigned int first = 0;
    unsigned int second = 0;
    if (std::sscanf(recordValue(record, "Position=").c_str(), "0x%x 0x%x", &first, &second) != 2)
        return false;
    start = first;
    end = second;
    return true;
}

// Holds what getText is given when no full record is at hand; checkOutTaggedText passes the record
// it has locked instead.
RString storedTextRequest(ObjectID id, const RString& path) {
    return RString("ObjectID=") + id.string() + "\nPath=" + path;
}

// The stored text with the sorted tags spliced in at their positions, as
// they come (overlapping anchors are not repaired), ending in a line end.
RString mergeTags(const RString& stored, IntrusiveList& tags) {
    // The tags must be sorted by position, because the cursor moves forward and not back. With
    // "abcdef" and tags at 2 and 4 the result is "ab", tag, "cd", tag, "ef" and a line feed.
    RString text;
    int cursor = 0;
    const int length = stored.length();
    for (IntrusiveListItem* item = tags.first(); item; item = item->next()) {
        const AnchorTag* tag = static_cast<const AnchorTag*>(item);
        // A position past the end counts as the end, so the tag is still written, after the last
        // character.
        const int position =
            tag->position() > uint32_t(length) ? length : static_cast<int>(tag->position());
        if (position > cursor) text.append(stored.c_str() + cursor, position - cursor);
        text += tag->html();
        // A tag at or behind the cursor is written where the cursor stands, so no text is copied
        // twice.
        if (position > cursor) cursor = position;
    }
    if (cursor < length) text.append(stored.c_str() + cursor, length - cursor);
    // The stored text decides, not the merged one; an empty text gets no line end.
    if (length > 0 && stored[length - 1] != '\n') text += "\n";
    return text;
}

// The comment entries that name the document; false when the path cannot
// be written inside the entry's double quotes.
bool appendIdEntries(RString& text, ObjectID id, const RString& path) {
    // Tested before the first append, so text is unchanged on refusal. Both callers test the path
    // beforehand and can therefore ignore the result.
    if (!taggedValueWritable(path)) return false;
    text += "<!--Do-not-edit-ObjectID=\"";
    text += id.string();
    text += "\"-do-not-edit-->\n<!--Do-not-edit-Path=\"";
    text += path;
    text += "\"-do-not-edit-->";
    return true;
}

}  // namespace

// Fetches the anchor ids, then their records, and turns each usable record into a start and an end
// tag or a single image tag. The list is left unsorted, so callers sort it before merging. Errors
// go to the message sink alone; tags gathered before a stop stay in the list.
void EditStub::collectTaggedTextTags(ObjectID document, IntrusiveList& tags, bool preferIds,
                                     AnchorFilter* filter) {
    MessageRouting routing(showMessages_);
    MessageSink& sink = messageSink();
    // A report answered true ends the collection.
    auto report = [&](const RString& text) { return sink.error(text); };

    ObjIdArray ids;
    if (!anchors(document, ids)) {
        if (report(RString("can't fetch anchors: ") + odErrorDescription(state()))) return;
        // When the report lets the work go on, a failed fetch counts as a document without
        // anchors.
        ids = ObjIdArray();
    }
    RStringArray records;
    // The query gets a copy, so that nothing it does to its argument can disturb the pairing of
    // ids[i] with records[i] below.
    ObjIdArray asked = ids;
    if (ids.count() > 0 && !ObjectByIdQuery(asked, RString(), records, false)) {
        if (report(RString("can't fetch anchors: ") + odErrorDescription(state()))) return;
        records = RStringArray();
    }

    // Answers an empty record when the query fails or finds nothing, which leaves the link without
    // a label. Each call costs a request of its own.
    auto destinationRecord = [&](ObjectID id) {
        ObjIdArray one;
        one.insert(id);
        RStringArray found;
        if (ObjectByIdQuery(one, RString(), found, true) && found.count() > 0) return found[0];
        return RString();
    };

    for (int i = 0; i < records.count() && i < ids.count(); ++i) {
        const RString& record = records[i];
        const ObjectID anchorId = ids[i];
        RString kind;
        const bool hasKind = findValue(record, RString("TAnchor="), kind);
        bool source = false;
        RString label;
        RString linkType;
        RString target;
        // A TAnchor value of Src marks a link, another value a named place in the text. For a
        // record without TAnchor, idPair decides between the two.
        if (hasKind && kind == "Src") {
            source = true;
            linkType = recordValue(record, "LinkType=");
            RString destination;
            if (findValue(record, RString("Dest="), destination)) {
                target = destinationRecord(ObjectID(destination));
                SortedArray<RString> names;
                // The order of the tests decides the label: the global id for a target with Serv,
                // then the shortest name, then the global id if ids are preferred, then parent and
                // title. The names "annual" and "ann" give "ann". A target that could not be
                // fetched leaves the label empty.
                if (target.isEmpty()) {
                    label = RString();
                } else if (recordHasKey(target, "Serv=")) {
                    label = pageLocalGlobalId(target);
                } else if (findAllValues(target, RString("Name="), names) > 0) {
                    shortestString(names, label);
                } else if (preferIds) {
                    label = pageLocalGlobalId(target);
                } else {
                    RString title = recordValue(target, "Title=");
                    if (title.isEmpty()) title = recordValue(target, "Keyword=");
                    label = parentAndTitle(target, title);
                }
            } else if (!preferIds) {
                label = recordValue(record, "Hint=");
            }
            // A link without a label has nothing to name its target by and is skipped. A named
            // place gets no such test and may have an empty label.
            if (label.isEmpty()) continue;
        } else if (hasKind) {
            // Keyword is read when there is no Title, and the global id is taken when there is
            // neither; preferIds skips both lookups.
            if (preferIds || (!findValue(record, RString("Title="), label) &&
                              !findValue(record, RString("Keyword="), label)))
                label = pageLocalGlobalId(record);
        } else {
            // An anchor record of an older form: the server knows its ends.
            ObjectID first;
            ObjectID second;
            if (idPair(anchorId, first, second)) {
                source = true;
                linkType = recordValue(record, "LinkType=");
                // A zero second id means that there is no target object, so the label is the Hint
                // of the first one.
                if (second == 0) {
                    RString object;
                    if (GetObject(first, object)) label = recordValue(object, "Hint=");
                } else {
                    target = destinationRecord(second);
                    if (!target.isEmpty())
                        label = parentAndTitle(target, recordValue(target, "Title="));
                }
                if (label.isEmpty()) continue;
            } else {
                label = recordValue(record, "Title=");
            }
        }
        // A record without a Position is passed over silently, while one whose Position cannot be
        // read is reported.
        if (!recordHasKey(record, "Position=")) continue;
        uint32_t start = 0;
        uint32_t end = 0;
        if (!readPosition(record, start, end)) {
            if (report(RString("Error in Anchor-Position"))) return;
            continue;
        }
        // The filter sees the label as it would be written and, for a link to an object, the
        // target's record; for named places and links labelled by a hint the target is empty.
        if (filter && !filter->accept(record, target, label, RString(), RString())) continue;
        // A value the form cannot hold would not read back as written.
        if (!taggedValueWritable(label) || !taggedTypeWritable(linkType)) {
            if (report(RString("Error: anchor ") + anchorId.string() +
                       " left out: its hint, name or type holds a character the tagged form "
                       "cannot hold"))
                return;
            continue;
        }
        // Starts go to the front of the list and ends to the back. An inline link becomes a single
        // image tag and so has no end tag; other links with a type carry it in their start tag.
        if (!source) {
            tags.prepend(new NameStartTag(start, anchorId, label, false));
            tags.append(new AnchorEndTag(end, anchorId, false));
        } else if (linkType.isEmpty()) {
            tags.prepend(new LinkStartTag(start, anchorId, label, RString(), false));
            tags.append(new AnchorEndTag(end, anchorId, false));
        } else if (linkType == "inline") {
            tags.prepend(new ImageTag(start, anchorId, label, RString(), false));
        } else {
            tags.prepend(new LinkStartTag(start, anchorId, label, RString(), linkType, false));
            tags.append(new AnchorEndTag(end, anchorId, false));
        }
    }
}

bool EditStub::getTaggedText(const RString& path, ObjectID document, RString& text, bool preferIds,
                             AnchorFilter* filter) {
    // Emptied first, so that a failed fetch does not leave old text behind.
    text = RString();
    RString stored;
    if (!getText(storedTextRequest(document, path), stored)) return false;
    IntrusiveList tags;
    // Problems with anchors are reported but do not fail the call; the text then comes without the
    // tags concerned.
    collectTaggedTextTags(document, tags, preferIds, filter);
    tags.sort();
    text = mergeTags(stored, tags);
    return true;
}

bool EditStub::getTaggedTextWithIds(const RString& path, ObjectID document, RString& text,
                                    bool withIds) {
    // Tested before the text is fetched, because a text without its entries would no longer name
    // its document.
    if (withIds && !taggedValueWritable(path)) {
        MessageRouting routing(showMessages_);
        messageSink().error(RString("Error: the path of ") + document.string() +
                            " holds a character the tagged form cannot hold");
        text = RString();
        return false;
    }
    if (!getTaggedText(path, document, text, false, nullptr)) return false;
    if (withIds) appendIdEntries(text, document, path);
    return true;
}

// On success the document stays locked for the caller; the failures after GetAndLock unlock it.
// text gets its value at the very end and is empty when the call fails.
bool EditStub::checkOutTaggedText(ObjectID document, RString& text, bool withIds) {
    text = RString();
    RString record;
    if (!GetAndLock(document, record)) return false;
    const RString path = recordValue(record, "Path=");
    if (withIds && !taggedValueWritable(path)) {
        MessageRouting routing(showMessages_);
        messageSink().error(RString("Error: the path of ") + document.string() +
                            " holds a character the tagged form cannot hold");
        unlock(document);
        return false;
    }
    RString title = recordValue(record, "Title=").substring(3);
    const int cut = title.index('<');
    // The title goes into the tagged text, where a "<" would start a tag, so it is cut there:
    // "Notes <b>" becomes "Notes" and the blank after it.
    if (cut >= 0) title = cut > 0 ? title.substring(0, cut - 1) : RString();

    RString stored;
    if (!getText(record, stored)) {
        unlock(document);
        return false;
    }
    IntrusiveList tags;
    collectTaggedTextTags(document, tags, false, nullptr);
    tags.sort();
    RString result = mergeTags(stored, tags);
    if (withIds) appendIdEntries(result, document, path);

    // A leading TITLE element gets the document's title.
    const int open = result.index('<');
    // Without a "<" both indexes are -1 and the test below fails. It also fails for "<>", so name
    // has at least one character.
    const int close = open < 0 ? -1 : result.index(open, '>');
    if (close > open + 1) {
        RString name = result.substring(open + 1, close - 1);
        if (name.toLower() == "title") {
            const int nextTag = result.index(close + 1, '<');
            const int lineEnd = result.index(close + 1, '\n');
            // The title's content ends at the next tag or line end, whichever comes first; with
            // neither, the text is left alone. In "<TITLE>Old</TITLE>" close is 6 and end is 10,
            // so characters 7 to 9 are compared and, if they differ, replaced, while both tags
            // stay.
            int end = nextTag;
            if (end < 0 || (lineEnd >= 0 && lineEnd < end)) end = lineEnd;
            if (end >= 0) {
                // Empty content is a case of its own, as the inclusive end index would lie before
                // the start.
                const RString content =
                    end > close + 1 ? result.substring(close + 1, end - 1) : RString();
                if (content != title)
                    result = result.substring(0, close) + title + result.substring(end);
            }
        }
    }
    text = result;
    return true;
}
