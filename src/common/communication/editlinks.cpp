// Links made from selections in an editing interface: a selected text or
// position in a source document and in a destination document become a
// destination anchor and source anchors pointing at it.

#include <iostream>

#include "common/communication/editstub.h"
#include "common/ordale/objrecord.h"
#include "common/server/linkeditor.h"
#include "common/utils/verbose.h"

namespace {

const RStringConstant kSelPos("SelPos");
const RStringConstant kSelText("SelText");

// The stored anchors of one document by kind: those of an attribute inside
// another tag, and the others. Each carries its position as "SelPos".
struct StoredAnchors {
    AttributesArray inTag;
    AttributesArray others;
};

// The record of a new anchor: the fixed attributes with the side's anchor
// attributes merged in, which win where both have a name.
Attributes anchorAttributes(const Attributes& fixed, const Attributes& side) {
    Attributes result = side;
    result.merge(fixed);
    return result;
}

bool firstHas(const AttributesArray& lists, const RString& name) {
    return lists.count() > 0 && lists[0].contains(name);
}

// One link operation: its reasons, its requests and the settling of a
// selection by its text.
// The two ends of a link as both operations read them: the documents, the
// selections (settling a side by its text replaces them), the records, and
// the attributes the selections give the new anchors.
struct LinkEnds {
    LinkEnds(ObjectID sourceId, AttributesArray& sourceSelected, ObjectID destinationId,
             AttributesArray& destinationSelected)
        : source(sourceId),
          sourceSelections(sourceSelected),
          destination(destinationId),
          destinationSelections(destinationSelected) {}

    // The source side.
    ObjectID source;
    AttributesArray& sourceSelections;
    RString sourceRecord;
    bool sourceHtml = false;
    Attributes sourceAttributes;

    // The destination side, with its stored anchors.
    ObjectID destination;
    AttributesArray& destinationSelections;
    RString destinationRecord;
    bool destinationHtml = false;
    bool destinationByText = false;
    Attributes destinationAttributes;
    StoredAnchors destinationAnchors;
};

class LinkMaker {
  public:
    explicit LinkMaker(EditStub& stub) : stub_(stub) {}

    int fail(int code, bool native) {
        EditStub::reportError(UniversalErrorEntry(code));
        if (native) {
            UniversalErrorEntry entry;
            entry.setSourceName(RString("Quendle Interface")).setSource(1).setCode(stub_.state());
            EditStub::reportError(entry);
        }
        return EditStub::LINK_FAILED;
    }

    // The records of both ends and what the selections say: -1 when read,
    // else the result to return.
    int readEnds(LinkEnds& ends) {
        ends.destinationByText = firstHas(ends.destinationSelections, kSelText);
        if (!stub_.GetObject(ends.source, ends.sourceRecord)) return fail(2, true);
        if (!stub_.GetObject(ends.destination, ends.destinationRecord)) return fail(3, true);
        ends.sourceHtml = recordValue(ends.sourceRecord, "MimeType=") == "text/html";
        ends.destinationHtml = recordValue(ends.destinationRecord, "MimeType=") == "text/html";
        ends.sourceAttributes = LinkEditor::attributesWithoutSelection(ends.sourceSelections);
        ends.destinationAttributes =
            LinkEditor::attributesWithoutSelection(ends.destinationSelections);
        return -1;
    }

    // The destination's stored anchors, read only when it has selections:
    // -1 when done, else the result to return.
    int readDestinationAnchors(LinkEnds& ends) {
        if (ends.destinationSelections.count() == 0) return -1;
        if (int failed = readAnchors(ends.destination, &ends.destinationAnchors, nullptr))
            return fail(failed == 1 ? 6 : 7, true);
        return -1;
    }

    // 0 when read, else 1 (ids) or 2 (records) for the request that failed.
    int readAnchors(ObjectID document, StoredAnchors* sorted, RStringArray* records) {
        ObjIdArray ids;
        if (!stub_.anchors(document, ids)) return 1;
        RStringArray texts;
        if (ids.count() > 0 && !stub_.ObjectByIdQuery(ids, RString(), texts, false)) return 2;
        if (records) *records = texts;
        if (!sorted) return 0;
        for (const RString& text : texts) {
            Attributes anchor = Attributes::parse(text);
            RString position;
            const bool placed = anchor.value(RString("Position"), position);
            anchor.remove("Position");
            if (placed) anchor.set(kSelPos, position);
            (anchor.value(RString("LinkType")) == "intag" ? sorted->inTag : sorted->others)
                .insert(anchor);
        }
        return 0;
    }

    struct Side {
        ObjectID document;
        RString record;
        bool html = false;
        bool isSource = false;
        AttributesArray* selections = nullptr;
        const AttributesArray* other = nullptr;
        const StoredAnchors* stored = nullptr;
        int textReason = 0;
        int searchReason = 0;
    };

    // One side of a link; each side has its own reasons for a text that
    // cannot be read or searched.
    static Side sideOf(bool isSource, ObjectID document, const RString& record, bool html,
                       AttributesArray& selections, const AttributesArray& other,
                       const StoredAnchors& stored) {
        Side side;
        side.document = document;
        side.record = record;
        side.html = html;
        side.isSource = isSource;
        side.selections = &selections;
        side.other = &other;
        side.stored = &stored;
        side.textReason = isSource ? 8 : 12;
        side.searchReason = isSource ? 9 : 13;
        return side;
    }

    // Settles a side selected by text; -1 when done, else the result.
    int settleByText(const Side& side, const LinkEnds& link, RString& form, bool choose) {
        const Attributes& sourceAttributes = link.sourceAttributes;
        const Attributes& destinationAttributes = link.destinationAttributes;
        const RString selected = (*side.selections)[0].value(kSelText);
        const RString request = RString("ObjectID=") + side.document.string() +
                                "\nPath=" + recordValue(side.record, "Path=") + "\n";
        RString text;
        if (!stub_.getText(request, text)) return fail(side.textReason, true);
        LinkEditor editor(recordValue(link.sourceRecord, "GOid="),
                          recordValue(link.destinationRecord, "GOid="));
        ObjIdArray starts;
        ObjIdArray ends;
        if (!editor.parse(text, selected, starts, ends, side.html))
            return fail(side.searchReason, false);
        if (starts.count() == 0) return fail(10, false);
        if (starts.count() >= 2 && choose) {
            editor.writeForm(text, form, starts, ends, *side.other, side.stored->inTag,
                             sourceAttributes, destinationAttributes, side.isSource, side.html);
            return side.isSource ? EditStub::LINK_SOURCE_CHOICE : EditStub::LINK_DESTINATION_CHOICE;
        }
        const Attributes own = side.isSource ? sourceAttributes : destinationAttributes;
        side.selections->clear();
        for (int i = 0; i < starts.count() && i < ends.count(); ++i) {
            Attributes occurrence = own;
            occurrence.set(kSelPos, starts[i].string() + " " + ends[i].string());
            side.selections->insert(occurrence);
        }
        return -1;
    }

    // The destination anchor at the first destination selection's position;
    // the destination id stays the document's when there is none.
    bool insertDestination(ObjectID destination, const AttributesArray& selections,
                           const Attributes& destinationAttributes, ObjectID& destinationId) {
        destinationId = destination;
        if (!firstHas(selections, kSelPos)) return true;
        Attributes fixed;
        fixed.set(RString("Type"), RString("Anchor"));
        fixed.set(RString("TAnchor"), RString("Dest"));
        fixed.set(RString("Position"), selections[0].value(kSelPos));
        const Attributes anchor = anchorAttributes(fixed, destinationAttributes);
        ObjectID newId;
        if (!stub_.InsertObject(anchor.toRecord(), RString("Doc=") + destination.string() + "\n",
                                newId))
            return false;
        destinationId = newId;
        return true;
    }

    // The destination side once the source side is settled: a selection by
    // text (byText, as the selections came in) is settled from an empty form, offering a choice
    // wherever the text occurs more than once; then the destination anchor goes in. -1 with
    // destinationId set when done, else the result.
    int settleDestination(LinkEnds& ends, RString& form, ObjectID& destinationId) {
        if (ends.destinationByText) {
            form = RString();
            const Side side =
                sideOf(false, ends.destination, ends.destinationRecord, ends.destinationHtml,
                       ends.destinationSelections, ends.sourceSelections, ends.destinationAnchors);
            const int result = settleByText(side, ends, form, true);
            if (result >= 0) return result;
        }
        if (!insertDestination(ends.destination, ends.destinationSelections,
                               ends.destinationAttributes, destinationId))
            return fail(15, true);
        return -1;
    }

  private:
    EditStub& stub_;
};

// Start and end of a "0x... 0x..." (or "_"-joined) position.
ObjectGOid positionOf(const RString& text) {
    RString joined = text;
    return ObjectGOid(joined.replace(' ', '_').c_str());
}

// Whether a new selection starts or ends inside a stored anchor; every such
// end is recorded as warning 20.
bool overlapsStored(const RString& selection, const AttributesArray& stored) {
    const ObjectGOid wanted = positionOf(selection);
    bool overlaps = false;
    for (int i = 0; i < stored.count(); ++i) {
        const ObjectGOid present = positionOf(stored[i].value(kSelPos));
        const uint32_t start = present.first.id();
        const uint32_t end = present.second.id();
        if (start <= wanted.first.id() && wanted.first.id() <= end) {
            EditStub::reportWarning(UniversalErrorEntry(20));
            overlaps = true;
        }
        if (start <= wanted.second.id() && wanted.second.id() <= end) {
            EditStub::reportWarning(UniversalErrorEntry(20));
            overlaps = true;
        }
    }
    return overlaps;
}

}  // namespace

int EditStub::createLinks(ObjectID source, AttributesArray& sourceSelections, ObjectID destination,
                          AttributesArray& destinationSelections, RString& form, bool allMatches) {
    LinkMaker maker(*this);
    if (source == 0 || destination == 0 || sourceSelections.count() == 0)
        return maker.fail(1, false);
    const bool sourceByText = firstHas(sourceSelections, kSelText);

    LinkEnds ends(source, sourceSelections, destination, destinationSelections);
    const int unread = maker.readEnds(ends);
    if (unread >= 0) return unread;
    if (verboseFlag) {
        std::cerr << "EditStub::createLinks: SRC_TYPE_HTML: " << (ends.sourceHtml ? 1 : 0)
                  << std::endl;
        std::cerr << "EditStub::createLinks: DEST_TYPE_HTML: " << (ends.destinationHtml ? 1 : 0)
                  << std::endl;
    }

    StoredAnchors sourceAnchors;
    if (int failed = maker.readAnchors(source, &sourceAnchors, nullptr))
        return maker.fail(failed == 1 ? 4 : 5, true);
    const int anchorsUnread = maker.readDestinationAnchors(ends);
    if (anchorsUnread >= 0) return anchorsUnread;

    if (sourceByText) {
        const LinkMaker::Side side =
            LinkMaker::sideOf(true, source, ends.sourceRecord, ends.sourceHtml, sourceSelections,
                              destinationSelections, sourceAnchors);
        const int result = maker.settleByText(side, ends, form, !allMatches);
        if (result >= 0) return result;
    }
    ObjectID destinationId;
    const int settled = maker.settleDestination(ends, form, destinationId);
    if (settled >= 0) return settled;

    if (sourceSelections.count() == 0) return maker.fail(16, false);

    Attributes fixed;
    fixed.set(RString("Type"), RString("Anchor"));
    fixed.set(RString("TAnchor"), RString("Src"));
    const RString parameters =
        RString("Doc=") + source.string() + "\nDest=" + destinationId.string() + "\n";
    for (int i = 0; i < sourceSelections.count(); ++i) {
        Attributes anchor = anchorAttributes(fixed, ends.sourceAttributes);
        RString selection;
        if (!sourceSelections[i].value(kSelPos, selection)) return maker.fail(17, false);
        RString position = selection;
        if (anchor.value(RString("LinkType")) == "inline") {
            const ObjectID start = positionOf(selection).first;
            position = start.string() + " " + start.string();
        }
        if (overlapsStored(selection, sourceAnchors.others)) continue;
        anchor.set(RString("Position"), position);
        ObjectID newId;
        if (!InsertObject(anchor.toRecord(), parameters, newId)) return maker.fail(18, true);
    }
    return LINK_INSERTED;
}

int EditStub::relinkAnnotation(ObjectID source, AttributesArray& sourceSelections,
                               ObjectID destination, AttributesArray& destinationSelections,
                               RString& form) {
    LinkMaker maker(*this);
    if (source == 0 || destination == 0) return maker.fail(21, false);
    LinkEnds ends(source, sourceSelections, destination, destinationSelections);
    const int unread = maker.readEnds(ends);
    if (unread >= 0) return unread;
    RStringArray sourceRecords;
    if (int failed = maker.readAnchors(source, nullptr, &sourceRecords))
        return maker.fail(failed == 1 ? 4 : 5, true);
    const int anchorsUnread = maker.readDestinationAnchors(ends);
    if (anchorsUnread >= 0) return anchorsUnread;
    ObjectID destinationId;
    const int settled = maker.settleDestination(ends, form, destinationId);
    if (settled >= 0) return settled;

    const RString* annotation = nullptr;
    for (const RString& record : sourceRecords) {
        if (recordValue(record, "LinkType=") == "annotation") {
            annotation = &record;
            break;
        }
    }
    if (!annotation) return maker.fail(23, false);
    const Attributes old = Attributes::parse(*annotation);
    Attributes fixed;
    fixed.set(RString("Position"), old.value(RString("Position")));
    fixed.set(RString("Type"), RString("Anchor"));
    fixed.set(RString("TAnchor"), RString("Src"));
    fixed.set(RString("LinkType"), RString("annotation"));
    const Attributes link = anchorAttributes(fixed, ends.sourceAttributes);
    // The new link goes in first: when it is refused the old one still
    // stands, rather than leaving the document without an annotation link.
    ObjectID newId;
    if (!InsertObject(link.toRecord(),
                      RString("Doc=") + source.string() + "\nDest=" + destinationId.string() + "\n",
                      newId))
        return maker.fail(18, true);
    if (!deleteObject(ObjectID(old.value(RString("ObjectID"))))) return maker.fail(22, true);
    return LINK_INSERTED;
}
