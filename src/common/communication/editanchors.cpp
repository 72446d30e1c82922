// Turning the anchors a reader found in a document's text into anchor
// objects of the document, and moving stored anchors.

#include <memory>

#include "common/communication/editconst.h"
#include "common/communication/editstub.h"
#include "common/ordale/objrecord.h"
#include "common/server/htmlanchor.h"
#include "common/server/uri.h"
#include "common/utils/environ.h"

namespace {

// What the work on one list item asks for next.
enum class Next { GO_ON, STOP_FALSE, STOP_TRUE };

// The stop rules shared by both list forms: a warning answered true stops
// the work, one answered false is noted; errors of a record or of a source
// anchor stop it; the info after an insertion may end it early.
class ListReporter {
  public:
    explicit ListReporter(MessageSink& sink) : sink_(sink) {}

    Next warning(const RString& text) {
        // The sink's answer decides: true ends the work at this item. False lets the remaining
        // items be tried, but the noted mark makes the list as a whole return false.
        if (sink_.warning(text)) return Next::STOP_FALSE;
        noted_ = true;
        return Next::GO_ON;
    }
    Next error(const RString& text) {
        // The sink's answer is ignored here, which is the difference from softError.
        sink_.error(text);
        return Next::STOP_FALSE;
    }
    // An error that stops the work only when its receiver answers true.
    Next softError(const RString& text) {
        if (sink_.error(text)) return Next::STOP_FALSE;
        noted_ = true;
        return Next::GO_ON;
    }
    Next inserted(ObjectID id) {
        // Tells the receiver the new anchor's id. An answer of true ends the list early as a
        // success, even when warnings were noted before.
        return sink_.info(RString("Anchor=") + id.string()) ? Next::STOP_TRUE : Next::GO_ON;
    }
    bool noted() const { return noted_; }

  private:
    MessageSink& sink_;
    bool noted_ = false;
};

// Works the list front to back; every item is destroyed once handled.
template <class Item, class Handler>
bool workList(IntrusiveList& list, ListReporter& reporter, Handler handle) {
    // Each item leaves the list before it is handled and then belongs to the unique_ptr, so it is
    // destroyed on the early returns too. After such a return the items not yet reached are still
    // in the list and remain the caller's. Item must be the real type of the elements, as the cast
    // does not check it.
    while (IntrusiveListItem* front = list.removeFirst()) {
        std::unique_ptr<Item> item(static_cast<Item*>(front));
        const Next next = handle(*item);
        if (next == Next::STOP_FALSE) return false;
        if (next == Next::STOP_TRUE) return true;
    }
    // Reached only when every item was tried; true then means that none of them left a warning or
    // soft error behind. An empty list gives true.
    return !reporter.noted();
}

RString withOptionalLine(const char* name, const RString& value) {
    // An empty value yields no line at all, not a name with nothing after it.
    if (value.isEmpty()) return RString();
    return RString(name) + value + "\n";
}

// The path of a link as a hint: rooted ("/" for none), without a final
// "/". Parsed links keep their path without the leading "/".
RString pathText(const RString& path) {
    // "docs/intro/" becomes "/docs/intro/", 12 characters, and substring(0, 10), whose last index
    // is included, leaves "/docs/intro". The length test keeps a lone "/" from being cut to
    // nothing.
    RString text = path.startsWith(RString("/")) ? path : RString("/") + path;
    if (text.length() > 1 && text[text.length() - 1] == '/')
        text = text.substring(0, text.length() - 2);
    return text;
}

}  // namespace

bool EditStub::anchorTemplate(const RString& linkType, const RString& author, const RString& rights,
                              const RString& timeExpire, const RString& timeOpen,
                              const RString& timeCreated, const RString& extra, uint32_t start,
                              uint32_t end, RString& record) {
    // Built on the first call and never deleted, so it stays usable even while static objects are
    // being destroyed at exit.
    static const RString* const typeLine = new RString("Type=Anchor\n");
    record = *typeLine;
    record += withOptionalLine("Author=", author);
    record += withOptionalLine("Rights=", rights);
    record += withOptionalLine("TimeExpire=", timeExpire);
    record += withOptionalLine("TimeOpen=", timeOpen);
    record += "TimeCreated=";
    // Of the optional values only the creation time has a substitute: the current time.
    record += timeCreated.isEmpty() ? Environ::timeString() : timeCreated;
    record += "\n";
    // The only failure. By then record already holds the lines above, so callers must not use it
    // after false. An empty range with start equal to end is accepted.
    if (end < start) return false;
    record += "Position=";
    record += objectIdText(start);
    record += " ";
    record += objectIdText(end);
    record += "\n\n";
    record += withOptionalLine("LinkType=", linkType);
    // Appended as it stands, so extra must bring its own line feeds.
    record += extra;
    return true;
}

// Each text anchor becomes one anchor object of the document, with author and times from the
// shared defaults and rights from the caller. Without a given sink the messages go to the stub's
// own.
bool EditStub::insertAnchList(ObjectID document, IntrusiveList& anchors, const RString& language,
                              const RString& rights, MessageSink* given) {
    MessageSink& sink = given ? *given : messageSink();
    ListReporter reporter(sink);
    const Defaults& shared = defaults_();

    auto destination = [&](TextAnchor& anchor) {
        const RString& key = anchor.hint();
        RString title;
        // Looks for a two-letter language prefix. With language "en", "ge:Titel" stays as it is if
        // "ge" is a known language; an unknown "xx:Titel" has its prefix replaced and becomes
        // "en:Titel", and a plain "Titel" also becomes "en:Titel".
        if (key.length() > 3 && key[2] == ':') {
            const RString prefix = key.substring(0, 1);
            title = EditConst::languages().contains(prefix) ? prefix : language;
            title += ":";
            title += key.substring(3);
        } else {
            title = language + ":" + key;
        }
        ObjectID newId;
        if (!insertSrcAnchor(document, shared.author, rights, shared.timeExpire, shared.timeOpen,
                             shared.timeCreated, title, RString(), ObjectID(anchor.start()),
                             ObjectID(anchor.end()), newId))
            return reporter.warning(RString("Warning ") + odErrorDescription(state()) +
                                    ": couldn't insert dest-anchor\n" + title);
        return reporter.inserted(newId);
    };

    auto source = [&](TextAnchor& anchor) {
        const RString& hint = anchor.hint();
        uint32_t first = 0;
        uint32_t second = 0;
        ObjectID newId;
        // A hint that reads as a pair of object ids is a link to a known object and is inserted
        // through a record and parameters. Any other hint is text for insertDocAnchor to resolve,
        // further down.
        if (URI::parseObjectIds(hint, first, second)) {
            RString parameters = RString("Doc=") + document.string();
            if (first == 0 && second == 0)
                return reporter.warning(RString("Warning: can't insert source-anchor: DHINT: ") +
                                        hint);
            // A first number of 0 means the second alone names the destination. Otherwise both are
            // needed: servers above version 713 take the pair as GDest, older ones need it mapped
            // to a single id, which is tried only when distributed() holds.
            if (first == 0) {
                parameters += "\nDest=" + ObjectID(second).string();
            } else if (version() > 713) {
                // Each parameter brings the line feed in front of it, so the text never ends in
                // one.
                parameters +=
                    "\nGDest=" + ObjectID(first).string() + " " + ObjectID(second).string();
            } else if (distributed()) {
                parameters += "\nDest=" + mapId(first, second).string();
            } else {
                return reporter.warning(
                    RString("Warning: can't insert source-anchor (wrong CSP version): DHINT: ") +
                    hint);
            }
            RString record;
            if (!anchorTemplate(anchor.type(), shared.author, rights, shared.timeExpire,
                                shared.timeOpen, shared.timeCreated, RString(),
                                uint32_t(anchor.start()), uint32_t(anchor.end()), record))
                return reporter.error(RString("insertAnchList: can't create template: ") + hint);
            // Failures on this path stop the list, while a hint that insertDocAnchor cannot place
            // gives only a warning and may let the list go on.
            if (!InsertObject(record, parameters, newId))
                return reporter.error(RString("insertAnchList: ") + odErrorDescription(state()) +
                                      ": can't insert anchor " + hint);
            return reporter.inserted(newId);
        }
        // An empty hint names no destination, so it is refused before any request is made.
        if (hint.isEmpty())
            return reporter.warning(RString("Warning: couldn't insert source-anchor: DHINT empty"));
        if (!insertDocAnchor(document, shared.author, rights, shared.timeExpire, shared.timeOpen,
                             shared.timeCreated, ObjectID(anchor.start()), ObjectID(anchor.end()),
                             hint, anchor.type(), newId))
            return reporter.warning(RString("Warning ") + odErrorDescription(state()) +
                                    ": couldn't insert source-anchor\n" + hint);
        return reporter.inserted(newId);
    };

    return workList<TextAnchor>(anchors, reporter, [&](TextAnchor& anchor) {
        // Compared with 1 exactly; any other value is handled as a destination.
        return anchor.isSource() == 1 ? source(anchor) : destination(anchor);
    });
}

bool EditStub::insertTextAnchors(ObjectID document, IntrusiveList& anchors, const RString& language,
                                 const RString& rights, bool showMessages) {
    // Built before messageSink() is asked and kept alive until the whole list is worked, so the
    // routing covers every message of the insertion.
    MessageRouting routing(showMessages);
    return insertAnchList(document, anchors, language, rights, &messageSink());
}

// The counterpart of insertAnchList for anchors whose destination is a parsed URI. It shares the
// stop rules, but a name that cannot be inserted is an error the receiver may let pass.
bool EditStub::insertHtmlAnchList(ObjectID document, IntrusiveList& anchors, const RString& rights,
                                  MessageSink* given) {
    MessageSink& sink = given ? *given : messageSink();
    ListReporter reporter(sink);
    const Defaults& shared = defaults_();

    auto name = [&](HtmlAnchor& anchor) {
        ObjectID newId;
        // An HTML name has no title: the title argument stays empty and the name goes in the
        // argument after it, the reverse of what insertAnchList passes.
        if (!insertSrcAnchor(document, shared.author, rights, shared.timeExpire, shared.timeOpen,
                             shared.timeCreated, RString(), anchor.name(), ObjectID(anchor.start()),
                             ObjectID(anchor.end()), newId))
            return reporter.softError(RString("Error ") + odErrorDescription(state()) +
                                      ": couldn't insert dest-anchor\n" + anchor.name());
        return reporter.inserted(newId);
    };

    auto makeRecord = [&](HtmlAnchor& anchor, const RString& extra, RString& record) {
        return anchorTemplate(anchor.linkType(), shared.author, rights, shared.timeExpire,
                              shared.timeOpen, shared.timeCreated, extra, uint32_t(anchor.start()),
                              uint32_t(anchor.end()), record);
    };

    auto link = [&](HtmlAnchor& anchor) {
        const URI& uri = anchor.uri();
        const RString text = uri.toString();
        const bool native = uri.isOrdale();
        const bool web = uri.isRelative() && uri.isHttp();
        // Prepared here because several branches below refuse with this same text when the server
        // is too old for the parameters they need.
        const RString wrongVersion =
            RString("Warning: can't insert source-anchor (wrong CSP version): URI: ") + text;
        RString record;
        ObjectID newId;
        // An absolute address of a foreign scheme or server is not looked up as an object: the
        // whole address is kept behind "URL:", and the parameters built below do not apply.
        if (!uri.isRelative() && !native) {
            if (!makeRecord(anchor, anchor.attributes(), record))
                return reporter.error(RString("insertAnchList: can't create template: ") + text);
            if (!insertDocAnchor(record, document, newId, RString("URL:") + text))
                return reporter.error(RString("insertAnchList: ") + odErrorDescription(state()) +
                                      ": can't insert anchor " + text);
            return reporter.inserted(newId);
        }
        // Past this point the link is web (relative and http), native, or both; the branches below
        // rely on that.
        if (!web && !native) return reporter.error(RString("insertAnchlist: unknown\n\t") + text);

        const bool newServer = version() > 713;
        const RString path = pathText(uri.path());
        RString parameters = RString("Doc=") + document.string();
        bool toItself = false;
        // The order of the cases matters, as each assumes that the earlier ones did not match. A
        // fragment within the page comes first, then complete object ids, then ids with one part
        // only, and last the paths.
        if (uri.isLocalFragment()) {
            toItself = true;
        } else if (uri.globalFirst() != 0) {
            if (newServer)
                parameters += "\nGDest=" + ObjectID(uri.globalFirst()).string() + " " +
                              ObjectID(uri.objectId()).string();
            else if (distributed())
                parameters += "\nDest=" + mapId(uri.globalFirst(), uri.objectId()).string();
            else
                return reporter.warning(wrongVersion);
        } else if (uri.objectId() != 0 && (web || uri.noHost())) {
            if (!newServer) return reporter.warning(wrongVersion);
            // The address gives only an object id and no other host, so the first half of the pair
            // is sent as zero.
            parameters += "\nGDest=0x00000000 " + ObjectID(uri.objectId()).string();
        } else if (native && uri.objectId() != 0) {
            if (!newServer) return reporter.warning(wrongVersion);
            // Native links without a host were taken by the branch above, so here the id belongs
            // to the named host and both are sent.
            parameters += "\nHost=" + uri.host() + "\nRDest=" + ObjectID(uri.objectId()).string();
        } else if (native && uri.noHost()) {
            parameters += "\nHint=" + path;
            if (!uri.search().isEmpty()) parameters += " " + uri.search();
        } else if (web) {
            // Unlike the native branches, this one keeps the query out of the hint; it goes into
            // the record as a Search line below.
            parameters += "\nHint=" + path;
        } else {
            if (!newServer) return reporter.warning(wrongVersion);
            // What is left is a native link with a host but no object id, so the path is sent
            // together with that host.
            parameters += "\nHost=" + uri.host() + "\nRHint=" + path;
            if (!uri.search().isEmpty()) parameters += " " + uri.search();
        }

        // The lines for search and fragment follow directly, so attributes that are not empty must
        // end in a line feed or the next name would run into their last line.
        RString extra = anchor.attributes();
        if (web) extra += withOptionalLine("Search=", uri.search());
        extra += withOptionalLine("Fragment=", uri.fragment());
        if (!makeRecord(anchor, extra, record))
            return reporter.error(RString("insertAnchList: can't create template: ") + text);
        // For a link into its own page the document itself is passed as the destination, and the
        // parameters collected above are not used.
        const bool ok = toItself ? insertDestAnchor(record, document, newId, document)
                                 : InsertObject(record, parameters, newId);
        if (!ok)
            return reporter.error(RString("insertAnchList: ") + odErrorDescription(state()) +
                                  ": can't insert anchor " + text);
        return reporter.inserted(newId);
    };

    return workList<HtmlAnchor>(anchors, reporter, [&](HtmlAnchor& anchor) {
        return anchor.isSource() ? link(anchor) : name(anchor);
    });
}

// Moves a stored anchor to the offsets in position plus shift, touching only the Position field of
// its record. False means that the record could not be read or the change was refused.
bool EditStub::updateAnchorPosition(ObjectID anchor, const TextAnchor& position, int shift) {
    RString record;
    if (!GetObject(anchor, record)) return false;
    RString stored;
    findValue(record, RString("Position="), stored);
    // The sum is taken in unsigned arithmetic, so a negative shift works by wrapping: 100 with a
    // shift of -20 gives 80. The format is the one anchorTemplate writes, which lets the two texts
    // be compared directly.
    const RString moved = objectIdText(uint32_t(position.start()) + uint32_t(shift)) + " " +
                          objectIdText(uint32_t(position.end()) + uint32_t(shift));
    // An anchor already in place counts as success and costs no change request.
    if (stored == moved) return true;
    // The old value is removed with exactly the text that was read, and the new one is added in
    // the same request.
    return changeObject(anchor, RString("rem Position=") + stored + "\nadd Position=" + moved);
}
