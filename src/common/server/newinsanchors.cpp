// The anchors of a stored HTML document become anchor objects on the
// server, each link target sorted into the kind of destination the server
// knows.

#include "common/communication/editconst.h"
#include "common/communication/odstub.h"
#include "common/errorhandler/universalerrorhandler.h"
#include "common/server/newinshtml.h"
#include "common/server/stubreason.h"
#include "common/utils/environ.h"

namespace {

const ReasonSource REASONS(NewInsHTML::SOURCE, NewInsHTML::SOURCE_NAME);

// These numbers share one source with the Code enum in newinshtml.cpp, which uses 1 and numbers
// from 16 to 30, so a new reason needs a number that is free in both.
enum Code {
    DEST_ANCHOR_FAILED = 4,
    ANCHOR_INSERTED = 5,
    RECORD_FAILED = 6,
    LINK_FAILED = 7,
    LINK_SKIPPED = 8,
    UNSUPPORTED_LINK = 9,
    NO_DOCUMENT_NAME = 31,
};

// Whether an escaped byte stays escaped in a decoded link path. A line end
// decoded into the Hint would let a page write lines of its own choosing
// (a destination, a type) into the anchor's parameters.
bool staysEscaped(unsigned char byte) {
    // A decoded "/" would read as a path separator, and a decoded blank as the mark that hintPath
    // puts between path and search. Bytes from 0x80 up do get decoded.
    return byte == '/' || byte == ' ' || byte < 0x20 || byte == 0x7f;
}

}  // namespace

// Undoes percent escapes except those that staysEscaped keeps, which come out with capital digits:
// "/a%20b%2fc%41" gives "/a%20b%2FcA". A "%" that starts no valid escape is copied as it stands.
RString decodedLinkPath(const RString& path) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    const char* text = path.c_str();
    for (int i = 0; i < path.length(); ++i) {
        unsigned char byte = 0;
        if (!URI::hexEscape(text + i, byte)) {
            out += text[i];
            continue;
        }
        if (staysEscaped(byte)) {
            // Names write their escapes with capitals: "%0a" names "%0A".
            out += '%';
            out += kDigits[byte >> 4];
            out += kDigits[byte & 0xf];
        } else {
            out += char(byte);
        }
        // Passes the two hex digits; the loop's own step passes the "%".
        i += 2;
    }
    return RString(out.data(), int(out.size()));
}

namespace {

// From this protocol version on the server takes global destinations.
constexpr int FIRST_GLOBAL_DEST = 714;

// An empty value leaves no line at all, so callers can pass optional fields unchecked. The key has
// to bring its own "=".
void appendLine(RString& record, const RString& key, const RString& value) {
    if (value.isEmpty()) return;
    record += key;
    record += value;
    record += "\n";
}

// The path of a "Hint" or "RHint" part: one trailing "/" less, "/" for the
// root. A Hint names a document of this server: its path is decoded.
RString hintPath(const URI& uri, bool withSearch, bool local) {
    // The second argument of substring is the index of the last byte kept, so length - 2 drops one
    // byte: "/docs/" has length 6, keeps the bytes 0 to 4 and becomes "/docs". With local false
    // the path goes out with its escapes unchanged.
    RString path = local ? decodedLinkPath(uri.path()) : uri.path();
    if (path.length() > 0 && path[path.length() - 1] == '/')
        path = path.substring(0, path.length() - 2);
    if (path.isEmpty()) path = "/";
    if (withSearch && !uri.search().isEmpty()) {
        path += " ";
        path += uri.search();
    }
    return path;
}

// Whether the link's path, decoded, names the document a web server would
// serve for it: not where params other than an anchor id were part of the
// name to a web server, nor where an escape writes a NUL or a "/", which no
// name holds.
bool namesADocument(const URI& link) {
    if (!link.params().isEmpty() && link.idParam() == 0) return false;
    const char* text = link.path().c_str();
    for (int i = 0; i < link.path().length(); ++i) {
        unsigned char byte = 0;
        if (URI::hexEscape(text + i, byte) && (byte == 0 || byte == '/')) return false;
    }
    return true;
}

RString idPair(uint32_t first, uint32_t second) {
    RString out = ObjectID(first).string();
    out += " ";
    out += ObjectID(second).string();
    return out;
}

}  // namespace

// The search is left out here because insertLink_ sends it as a "Search=" attribute for http
// links. When the result is false, hint is not touched.
bool httpLinkHint(const URI& link, RString& hint) {
    if (!namesADocument(link)) return false;
    hint = hintPath(link, false, true);
    return true;
}

// Writes the lines in a fixed order: type, optional fields, creation time, position, an empty
// line, then the link type and the caller's attributes. The attributes are appended as they are,
// so they must already be complete lines.
bool makeAnchorRecord(const RString& linkType, const RString& author, const RString& rights,
                      const RString& timeExpire, const RString& timeOpen,
                      const RString& timeCreated, const RString& attributes, const ObjectID& start,
                      const ObjectID& end, RString& record) {
    record = "Type=Anchor\n";
    appendLine(record, EditConst::authorKey(), author);
    appendLine(record, EditConst::rightsKey(), rights);
    appendLine(record, EditConst::timeExpireKey(), timeExpire);
    appendLine(record, EditConst::timeOpenKey(), timeOpen);
    record += EditConst::timeCreatedKey();
    // The creation time is the one time field that is written even when the caller gives none; the
    // current time then stands in.
    record += timeCreated.isEmpty() ? Environ::timeString() : timeCreated;
    record += "\n";
    // A range that runs backwards is refused, while an empty one (start equal to end) passes. On
    // false, record holds only the lines written so far and must not be sent.
    if (start.id() > end.id()) return false;
    record += EditConst::positionKey();
    record += start.string();
    record += " ";
    record += end.string();
    record += "\n\n";
    appendLine(record, "LinkType=", linkType);
    record += attributes;
    return true;
}

void NewInsHTML::skip_(const HtmlAnchor& anchor) {
    RString quote("URI: ");
    quote += anchor.uri().toString();
    REASONS.warning(LINK_SKIPPED, quote);
}

// Names the page by its decoded path, and the link by its text as kept in the anchor, or by the
// resolved address when no text was kept.
void NewInsHTML::warnNoDocumentName_(const HtmlAnchor& anchor) {
    RString quote("page ");
    quote += decodedLinkPath(documentBase_.path());
    quote += ", link ";
    quote += anchor.text().isEmpty() ? anchor.uri().toString() : anchor.text();
    REASONS.warning(NO_DOCUMENT_NAME, quote);
}

// Builds the record and picks the request by destination: a null id sends parameter, which
// describes the target in lines, while a real id goes through insertDestAnchor, where parameter is
// not used.
bool NewInsHTML::sendLink_(HtmlAnchor& anchor, const RString& parameter,
                           const ObjectID& destination, const RString& attributes) {
    const RString target = anchor.uri().toString();
    RString record;
    if (!makeAnchorRecord(anchor.linkType(), RString(), RString(), RString(), RString(), RString(),
                          attributes, ObjectID(uint32_t(anchor.start())),
                          ObjectID(uint32_t(anchor.end())), record))
        return REASONS.error(RECORD_FAILED, target);
    ObjectID newId;
    const bool sent = destination == ObjectID()
                          ? stub_->InsertObject(record, parameter, newId)
                          : stub_->insertDestAnchor(record, documentId_, newId, destination);
    if (!sent) {
        stubError(stub_->state());
        return REASONS.error(LINK_FAILED, target);
    }
    REASONS.notice(ANCHOR_INSERTED, newId.string());
    return true;
}

// Sorts one link into a destination form and sends it. A link that this server version cannot
// express sets skipped and still returns true, so that the caller goes on with the next anchor;
// false means that a record or a request failed.
bool NewInsHTML::insertLink_(HtmlAnchor& anchor, bool& skipped) {
    const URI& uri = anchor.uri();
    const bool global = stub_->version() >= FIRST_GLOBAL_DEST;
    skipped = false;
    // Absolute addresses outside the server's own scheme go out whole behind "URL:" and never
    // reach the sorting below.
    if (!uri.isRelative() && !uri.isOrdale()) {
        const RString target = uri.toString();
        RString record;
        if (!makeAnchorRecord(anchor.linkType(), RString(), RString(), RString(), RString(),
                              RString(), anchor.attributes(), ObjectID(uint32_t(anchor.start())),
                              ObjectID(uint32_t(anchor.end())), record))
            return REASONS.error(RECORD_FAILED, target);
        ObjectID newId;
        if (!stub_->insertDocAnchor(record, documentId_, newId, RString("URL:") + target)) {
            stubError(stub_->state());
            return REASONS.error(LINK_FAILED, target);
        }
        REASONS.notice(ANCHOR_INSERTED, newId.string());
        return true;
    }
    const bool http = uri.isHttp();
    // What arrives here is relative or Ordale, so a relative link of a scheme other than http ends
    // here.
    if (!http && !uri.isOrdale()) return REASONS.error(UNSUPPORTED_LINK, uri.toString());
    // Every further part begins with its own "\n", so the parameter never ends in an empty line.
    RString parameter("Doc=");
    parameter += documentId_.string();
    ObjectID destination;
    const uint32_t first = uri.globalFirst();
    const uint32_t object = uri.objectId();
    // A global id that this server cannot take: in distributed mode the
    // stub maps it to a local id, else the anchor is skipped.
    auto globalDest = [&]() {
        if (global) {
            parameter += "\nGDest=";
            parameter += idPair(first, object);
        } else if (stub_->distributed()) {
            parameter += "\nDest=";
            parameter += stub_->mapId(first, object).string();
        } else {
            skipped = true;
        }
    };
    // A link into the same page needs no lookup: the document's own id becomes the destination,
    // and sendLink_ then ignores parameter.
    if (uri.isLocalFragment()) {
        destination = documentId_;
    } else if (http) {
        // Without any id the path has to name the target. If it names no document, the link is
        // still sent, with the "Doc=" line alone and a warning.
        if (first == 0 && object == 0) {
            RString hint;
            if (httpLinkHint(uri, hint)) {
                parameter += "\nHint=";
                parameter += hint;
            } else {
                warnNoDocumentName_(anchor);
            }
        } else if (first == 0) {
            // An object id without a first half is sent as a global id whose first half is 0; a
            // server before version 714 has no form for it.
            if (global) {
                parameter += "\nGDest=";
                parameter += idPair(0, object);
            } else {
                skipped = true;
            }
        } else {
            globalDest();
        }
    } else if (first != 0) {
        globalDest();
    } else if (uri.noHost() && object != 0) {
        if (global) {
            parameter += "\nGDest=";
            parameter += idPair(0, object);
        } else {
            skipped = true;
        }
    } else if (object == 0 && !uri.noHost()) {
        // The document lives on another host, so its path travels undecoded in "RHint", with the
        // search behind a blank.
        if (global) {
            parameter += "\nHost=";
            parameter += uri.host();
            parameter += "\nRHint=";
            parameter += hintPath(uri, true, false);
        } else {
            skipped = true;
        }
    } else if (object == 0) {
        // No host and no id leaves a path on this server: decoded, with the search appended after
        // a blank.
        parameter += "\nHint=";
        parameter += hintPath(uri, true, true);
    } else {
        // The remaining case has both a host and an object id, so the id is given relative to that
        // host.
        if (global) {
            parameter += "\nHost=";
            parameter += uri.host();
            parameter += "\nRDest=";
            parameter += ObjectID(object).string();
        } else {
            skipped = true;
        }
    }
    if (skipped) {
        skip_(anchor);
        return true;
    }
    RString attributes = anchor.attributes();
    // For http links the search becomes an attribute, because httpLinkHint keeps it out of the
    // Hint.
    if (http) appendLine(attributes, "Search=", uri.search());
    appendLine(attributes, "Fragment=", uri.fragment());
    return sendLink_(anchor, parameter, destination, attributes);
}

// Sends the anchors in list order and needs documentId_ to be set already. In a replacement,
// reconcileAnchors_ has first taken out those the server already holds, so that only new ones are
// inserted here.
bool NewInsHTML::insertAnchors() {
    bool failed = false;
    // Taking an anchor off the list makes this loop its owner, and it is deleted below whatever
    // the request's result.
    while (HtmlAnchor* anchor = static_cast<HtmlAnchor*>(anchors_.removeFirst())) {
        advance_(progressStep_);
        bool ok = true;
        if (!anchor->isSource()) {
            ObjectID newId;
            if (stub_->insertSrcAnchor(documentId_, RString(), RString(), RString(), RString(),
                                       RString(), RString(), anchor->name(),
                                       ObjectID(uint32_t(anchor->start())),
                                       ObjectID(uint32_t(anchor->end())), newId)) {
                REASONS.notice(ANCHOR_INSERTED, newId.string());
            } else {
                stubError(stub_->state());
                ok = REASONS.error(DEST_ANCHOR_FAILED, anchor->name());
            }
        } else {
            bool skipped = false;
            ok = insertLink_(*anchor, skipped);
            // A skipped link does not stop the loop, but it makes the final result false.
            if (skipped) failed = true;
        }
        delete anchor;
        // A failed request ends the work at once; the anchors not yet reached stay in anchors_.
        if (!ok) return false;
    }
    return !failed;
}
