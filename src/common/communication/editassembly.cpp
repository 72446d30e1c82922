// Rebuilding a stored document from its text and anchor objects: the HTML
// page of a text/html document, its parts, and a plain text as HTML.

#include <cstdio>

#include "common/communication/editstub.h"
#include "common/communication/htmlassembly.h"
#include "common/communication/oderror.h"
#include "common/ordale/objrecord.h"
#include "common/utils/verbose.h"

namespace {

// The eight digits of the second half of the record's global id.
RString anchorDigits(const RString& record) {
    // The value has the form of two hexadecimal numbers with a space between, so 10 characters,
    // the space and the second "0x" come before index 13: "0x811b9a3c 0x0004d2f1" gives
    // "0004d2f1".
    return recordValue(record, "GOid=").substring(13);
}

// Both numbers are hexadecimal: "0x1a 0x2f" gives 26 and 47. A missing field and one that does not
// parse both return false, and start and end are then left as they were.
bool readPosition(const RString& record, uint32_t& start, uint32_t& end) {
    RString text;
    if (!findValue(record, RString("Position="), text)) return false;
    unsigned int first = 0;
    unsigned int second = 0;
    if (std::sscanf(text.c_str(), "0x%x 0x%x", &first, &second) != 2) return false;
    start = first;
    end = second;
    return true;
}

RString storedTextRequest(ObjectID id, const RString& path) {
    RString request("ObjectID=");
    request += id.string();
    request += "\nPath=";
    request += path;
    return request;
}

// Walks the anchor records of one document and makes their tags.
class AnchorCollector {
  public:
    AnchorCollector(EditStub& stub, ObjectID document, IntrusiveList& tags, bool plain,
                    const RString& linkSuffix, AnchorTagHooks* hooks)
        : stub_(stub),
          document_(document),
          tags_(tags),
          plain_(plain),
          linkSuffix_(linkSuffix),
          hooks_(hooks) {}

    // Empty when no target query was given. Otherwise source() holds back search and fragment
    // until the target has been written, so this must be set before the first record is walked.
    RString queryPrefix;
    // Used for links whose own HTML attributes name no TARGET.
    RString frameTarget;
    RString background;
    RString links;
    RString maps;

    // False when the message sink asks to stop.
    bool source(const RString& record, ObjectID anchorId);
    bool destination(const RString& record, ObjectID anchorId);

  private:
    // Returns the address of the destination object, and also sets selfLink, fills usemap and adds
    // to maps where they apply. The caller still has to add search, fragment and target.
    RString destinationReference_(const RString& record, const RString& destination, bool& selfLink,
                                  RString& usemap);
    // Turns the sink's answer round: the sink returns true to stop, while source() and
    // destination() return true to go on. A bad position thus costs one anchor unless the sink
    // asks to stop.
    bool positionError_() {
        return !EditStub::messageSink().error(RString("Error in Anchor-Position"));
    }

    EditStub& stub_;
    ObjectID document_;
    IntrusiveList& tags_;
    bool plain_;
    RString linkSuffix_;
    AnchorTagHooks* hooks_;
};

RString AnchorCollector::destinationReference_(const RString& record, const RString& destination,
                                               bool& selfLink, RString& usemap) {
    const ObjectID destinationId(destination);
    // Only plain mode shortens links into the same document; otherwise they keep the full path.
    if (plain_ && destinationId == document_) selfLink = true;
    ObjIdArray ids;
    ids.insert(destinationId);
    RStringArray records;
    RString href;
    if (stub_.ObjectByIdQuery(ids, RString(), records, true) && records.count() > 0) {
        const RString& target = records[0];
        SortedArray<RString> names;
        // In plain mode an object with a "Serv=" field is addressed by its global id even if it
        // has names. Without plain mode that field is ignored and the shortest name is used.
        if (plain_ && recordHasKey(target, "Serv=")) {
            href = RString("/") + pageLocalGlobalId(target);
        } else if (findAllValues(target, RString("Name="), names) > 0) {
            RString name;
            shortestString(names, name);
            href = name.startsWith(RString("/")) ? name : RString("/") + name;
        } else {
            href = RString("/") + pageLocalGlobalId(target);
        }
        // An image map is wanted only where the picture is the SRC of a tag. If buildImageMap()
        // fails, usemap stays empty and the picture is written without a map.
        if (plain_ && recordValue(target, "DocumentType=") == "Image" &&
            recordValue(record, "TagAttr=") == "SRC") {
            RString map;
            if (stub_.buildImageMap(target, map, linkSuffix_)) {
                // Starts with a space because it is added as a further attribute behind another
                // one. The name after "#" has to equal the NAME that buildImageMap() gives its MAP
                // element.
                usemap =
                    RString(" USEMAP=\"#") + escapeAttributeValue(pageLocalGlobalId(target)) + "\"";
                maps += map;
                maps += "\n";
            }
        }
    }
    // The digits come from the anchor's own record, not from the destination: "/doc" becomes
    // "/doc;id=0004d2f1". Inline links are left without them. In plain mode the caller's suffix is
    // added instead, but not to an empty reference, which source() must still recognise as having
    // no address.
    if (!plain_) {
        if (recordValue(record, "LinkType=") != "inline") {
            href += ";id=";
            href += anchorDigits(record);
        }
    } else if (!linkSuffix_.isEmpty() && !href.isEmpty()) {
        href += ";";
        href += linkSuffix_;
    }
    return href;
}

// Works in a fixed order: attributes, address, position, then the tag for the link type.
// Background and LINK anchors produce no tag in the list, but they too are skipped without a
// position.
bool AnchorCollector::source(const RString& record, ObjectID anchorId) {
    const RString linkType = recordValue(record, "LinkType=");
    const RString fragment = recordValue(record, "Fragment=");
    const RString search = recordValue(record, "Search=");

    RString attributes;
    RString ownTarget;
    bool hasOwnTarget = false;
    for (const NamedValue& attribute : plainNamedValues(record, "HtmlAttr=")) {
        attributes += attribute.name;
        if (attribute.hasEquals) {
            attributes += "=\"";
            attributes += escapeAttributeValue(attribute.content);
            attributes += "\"";
        }
        // Each attribute ends in a space, so HREF can follow directly in the LINK element below.
        attributes += " ";
        RString upper = attribute.name;
        // Compared in upper case on a copy, so the attribute itself is written as stored. If
        // TARGET occurs twice, the last one counts.
        if (!queryPrefix.isEmpty() && upper.toUpper() == "TARGET") {
            ownTarget = attribute.content;
            hasOwnTarget = true;
        }
    }

    RString href;
    RString usemap;
    bool selfLink = false;
    bool external = false;
    RString destination;
    // A destination object takes precedence over a hint; the hint is read only when there is no
    // "Dest=" field.
    if (findValue(record, RString("Dest="), destination)) {
        href = destinationReference_(record, destination, selfLink, usemap);
    } else {
        const RString hint = recordValue(record, "Hint=");
        // The four characters "URL:" are cut off and the rest is used unchanged. Such an address
        // is marked external so that it never gets the target query.
        if (hint.startsWith(RString("URL:"))) {
            external = true;
            href = hint.substring(4);
        } else if (!plain_) {
            href = hint.startsWith(RString("/")) ? hint : RString("/") + hint;
        }
    }
    // An anchor without an address or position is passed over without an error, and the walk goes
    // on.
    if (href.isEmpty() || !recordHasKey(record, "Position=")) return true;

    // A search has to be sent as a request, even to the same document, and the short "#" form
    // would lose it. With search "q" and fragment "top", "/doc" becomes "/doc?q#top"; without the
    // search, a link to itself becomes "#top".
    if (!search.isEmpty()) selfLink = false;
    if (queryPrefix.isEmpty()) {
        if (!search.isEmpty()) href += RString("?") + search;
        if (!fragment.isEmpty()) {
            href = selfLink ? RString("#") + fragment : href + "#" + fragment;
        } else if (selfLink) {
            href = "#";
        }
    }
    uint32_t start = 0;
    uint32_t end = 0;
    if (!readPosition(record, start, end)) return positionError_();

    // The target has to stand before search and fragment, which is why they were not added above.
    // With prefix ";a=1&", target "main", search "q" and fragment "top", "/doc" becomes
    // "/doc;a=1&Target=main?q#top".
    auto addTargetSuffix = [&]() {
        if (queryPrefix.isEmpty() || external) return;
        href += queryPrefix;
        href += "Target=";
        href += hasOwnTarget ? ownTarget : frameTarget;
        if (!search.isEmpty()) href += RString("?") + search;
        if (!fragment.isEmpty()) href += RString("#") + fragment;
    };

    if (linkType.isEmpty()) {
        addTargetSuffix();
        // Opening tags are always prepended and end tags always appended, so before sorting every
        // opening tag in the list stands ahead of every end tag.
        tags_.prepend(new LinkStartTag(start, anchorId, record, addressAttributeValue(href),
                                       attributes, true, hooks_));
        tags_.append(new AnchorEndTag(end, record, anchorId, true, hooks_));
    } else if (linkType == "background") {
        // One page has one background: a later anchor of this type replaces an earlier one.
        background = href;
    } else if (linkType == "htmllink") {
        links += "<LINK ";
        links += attributes;
        links += "HREF=\"";
        links += addressAttributeValue(href);
        links += "\">\n";
    } else if (linkType == "intag") {
        const RString tagAttribute = recordValue(record, "TagAttr=");
        RString lower = tagAttribute;
        lower.toLower();
        if (!queryPrefix.isEmpty() && !external) {
            // The attribute name is compared without regard to case, but handed on as stored.
            // USEMAP names a map and opens no frame, so it gets no target.
            if (lower != "usemap") {
                addTargetSuffix();
            } else {
                // Whatever follows the semicolon is dropped before search and fragment are added.
                // selfLink can be true here only without a search, so the short form loses
                // nothing.
                const int semicolon = href.index(';');
                if (semicolon >= 0) href = href.substring(0, semicolon - 1);
                if (!search.isEmpty()) href += RString("?") + search;
                if (!fragment.isEmpty())
                    href = selfLink ? RString("#") + fragment : href + "#" + fragment;
            }
        }
        // An attribute name that could break the tag open is not written.
        if (tagAttribute.isEmpty() || isPlainAttributeName(tagAttribute))
            tags_.prepend(new TagAttributeTag(start, anchorId, addressAttributeValue(href),
                                              tagAttribute, usemap, true));
    } else if (linkType == "applet") {
        // Applets and inline images are inserted at the start position alone; the end position is
        // read but makes no tag.
        tags_.prepend(new AppletTag(start, anchorId, addressAttributeValue(href),
                                    addressAttributeValue(recordValue(record, "CodeBase=")),
                                    addressAttributeValue(recordValue(record, "Code=")), true));
    } else if (linkType == "inline") {
        tags_.prepend(new ImageTag(start, anchorId, addressAttributeValue(href), attributes, true));
    } else {
        // A link type not listed above is still written as a link, with the type passed on to its
        // start tag.
        addTargetSuffix();
        tags_.prepend(new LinkStartTag(start, anchorId, record, addressAttributeValue(href),
                                       attributes, escapeAttributeValue(linkType), true, hooks_));
        tags_.append(new AnchorEndTag(end, record, anchorId, true, hooks_));
    }
    return true;
}

// The name is the title, else the keyword, else the global id, so a destination without either
// text can still be named.
bool AnchorCollector::destination(const RString& record, ObjectID anchorId) {
    RString name;
    if (!findValue(record, RString("Title="), name) &&
        !findValue(record, RString("Keyword="), name))
        name = pageLocalGlobalId(record);
    if (!recordHasKey(record, "Position=")) return true;
    uint32_t start = 0;
    uint32_t end = 0;
    if (!readPosition(record, start, end)) return positionError_();
    if (!plain_) {
        name += ";id=";
        name += anchorDigits(record);
    }
    tags_.prepend(
        new NameStartTag(start, anchorId, record, escapeAttributeValue(name), true, hooks_));
    tags_.append(new AnchorEndTag(end, record, anchorId, true, hooks_));
    return true;
}

}  // namespace

// Returns nothing: failures go to the message sink. If the sink lets the work go on, a failed
// query counts as an empty result, so the document can still be written without its anchors.
void EditStub::collectAnchorTags(ObjectID document, IntrusiveList& tags, RString& background,
                                 RString& links, RString& maps, const RString& linkSuffix,
                                 const RString& targetQuery, bool forPlainText,
                                 AnchorTagHooks* hooks) {
    MessageRouting routing(showMessages_);
    MessageSink& sink = messageSink();
    AnchorCollector collector(*this, document, tags, forPlainText, linkSuffix, hooks);
    // Whatever the collection ends with, the outputs get what it found.
    struct Outputs {
        AnchorCollector& collector;
        RString& background;
        RString& links;
        RString& maps;
        // The background is replaced, while links and maps are appended to what the caller passed
        // in. This object is declared after the collector and so is destroyed first, while the
        // collector is still there to read.
        ~Outputs() {
            background = collector.background;
            links += collector.links;
            maps += collector.maps;
        }
    } outputs{collector, background, links, maps};

    // Splits the query into the part before the target and the target itself. In
    // ";a=1&Target=main" the target is "main" and the last ampersand, at index 4, marks the end of
    // the prefix.
    if (!targetQuery.isEmpty()) {
        RString queryTarget;
        const int target = targetQuery.findEnd("Target=");
        if (target >= 0) {
            queryTarget = targetQuery.substring(target);
            int ampersand = targetQuery.length() - 1;
            while (ampersand >= 0 && targetQuery[ampersand] != '&') --ampersand;
            collector.queryPrefix = targetQuery.substring(0, ampersand >= 0 ? ampersand : 0);
        } else {
            collector.queryPrefix = targetQuery;
        }
        RString record;
        if (!GetObject(document, record)) {
            if (sink.error(RString("can't fetch object: ") + odErrorDescription(state()))) return;
            record = RString();
        }
        // The document's own frame target comes first, then the one from the query, then "_top".
        collector.frameTarget = recordValue(record, "FrameTarget=");
        if (collector.frameTarget.isEmpty()) collector.frameTarget = queryTarget;
        if (collector.frameTarget.isEmpty()) collector.frameTarget = "_top";
    }

    ObjIdArray ids;
    if (!anchors(document, ids)) {
        if (sink.error(RString("can't fetch anchors: ") + odErrorDescription(state()))) return;
        ids = ObjIdArray();
    }
    RStringArray records;
    if (ids.count() > 0 && !ObjectByIdQuery(ids, RString(), records, false)) {
        if (sink.error(RString("can't fetch anchors: ") + odErrorDescription(state()))) return;
        records = RStringArray();
    }
    for (const RString& record : records) {
        ObjectID anchorId;
        findObjectID(record, anchorId);
        RString kind;
        // Records without this field are not anchors and are skipped. Any kind other than "Src" is
        // treated as a destination.
        if (!findValue(record, RString("TAnchor="), kind)) continue;
        const bool go = kind == "Src" ? collector.source(record, anchorId)
                                      : collector.destination(record, anchorId);
        // Tags made before the stop remain in the list and are still merged by the callers.
        if (!go) return;
    }
}

// On entry bodyOffset counts in the stored text, on return in the merged text. Only a failure to
// read the stored text returns false; trouble with the anchors does not.
bool EditStub::buildAnchoredText(const RString& path, ObjectID document, const RString& linkSuffix,
                                 const RString& targetQuery, RString& text, RString& background,
                                 RString& links, uint32_t& bodyOffset, bool forPlainText,
                                 AnchorTagHooks* hooks) {
    text = RString();
    RString stored;
    if (!getText(storedTextRequest(document, path), stored)) return false;
    IntrusiveList tags;
    RString maps;
    collectAnchorTags(document, tags, background, links, maps, linkSuffix, targetQuery,
                      forPlainText, hooks);
    // Sorting comes before the nesting repair, and the merge reads the repaired list, not this
    // one.
    tags.sort();
    IntrusiveList ordered;
    repairAnchorNesting(tags, ordered);
    const uint32_t given = bodyOffset;
    text = mergeAnchoredText(maps, stored, ordered, bodyOffset);
    QD_VERBOSE_LINE("bodyoffset: %u (stored text: %u)", bodyOffset, given);
    return true;
}

// Without wholeDocument the stored text is returned as it is, with no anchors and no page around
// it. On failure html keeps its old value.
bool EditStub::getHTMLText(const GetHTMLTextArgs& args, RString& html) {
    const RString& record = args.record();
    if (recordValue(record, "MimeType=") != "text/html") return false;
    const RString path = recordValue(record, "Path=");
    if (!args.wholeDocument()) {
        RString request("ObjectID=");
        request += recordValue(record, "ObjectID=");
        request += "\nPath=";
        request += path;
        RString text;
        if (!getText(request, text)) return false;
        html = text;
        return true;
    }
    ObjectID document;
    findObjectID(record, document);
    uint32_t bodyOffset = ObjectID::parse(recordValue(record, "BodyOffset=").c_str());
    RString text;
    RString background;
    RString links;
    if (!buildAnchoredText(path, document, RString(), RString(), text, background, links,
                           bodyOffset, args.forPlainText(), nullptr))
        return false;
    html = writeHTMLPage(record, text, bodyOffset, links, background);
    return true;
}

bool EditStub::getHTMLText(const RString& record, bool wholeDocument, RString& html) {
    return getHTMLText(GetHTMLTextArgs(record).setWholeDocument(wholeDocument), html);
}

bool EditStub::getHTMLParts(const RString& record, const RString& linkSuffix,
                            const RString& targetQuery, RString& body, RString& background,
                            RString& links, RString& head, bool forPlainText,
                            AnchorTagHooks* hooks) {
    if (recordValue(record, "MimeType=") != "text/html") return false;
    uint32_t bodyOffset = ObjectID::parse(recordValue(record, "BodyOffset=").c_str());
    ObjectID document;
    findObjectID(record, document);
    RString text;
    if (!buildAnchoredText(recordValue(record, "Path="), document, linkSuffix, targetQuery, text,
                           background, links, bodyOffset, forPlainText, hooks))
        return false;
    // An offset beyond the end is cut to the length: 500 in a text of 300 characters puts
    // everything in head and leaves body empty. An offset of 120 gives 120 and 180 characters.
    const int split = bodyOffset > static_cast<uint32_t>(text.length())
                          ? text.length()
                          : static_cast<int>(bodyOffset);
    head = RString(text.c_str(), split);
    body = RString(text.c_str() + split, text.length() - split);
    return true;
}

// Unlike the HTML methods it does not check the MIME type. Background, links and maps are
// collected only because the collector delivers them; they are not used here.
bool EditStub::getPlainText(const RString& record, RString& text, AnchorTagHooks* hooks) {
    ObjectID document;
    findObjectID(record, document);
    RString request = storedTextRequest(document, recordValue(record, "Path="));
    request += "\n";
    if (!getText(request, text)) {
        // Two entries are reported: a general one, then one with the state code of the failed
        // request.
        reportError(UniversalErrorEntry(8));
        UniversalErrorEntry native;
        native.setSourceName("Quendle Interface").setSource(1).setCode(state());
        reportError(native);
        return false;
    }
    IntrusiveList tags;
    RString background;
    RString links;
    RString maps;
    collectAnchorTags(document, tags, background, links, maps, RString(), RString(), true, hooks);
    QD_VERBOSE_LINE("EditStub::getPlainText: Have got AnchorList");
    tags.sort();
    // Anchors that meet at one position are nested as in a page, so that an
    // empty anchor writes its start before its end.
    IntrusiveList ordered;
    repairAnchorNesting(tags, ordered);
    text = mergePlainText(text, ordered);
    return true;
}
