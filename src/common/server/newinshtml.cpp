/*
 * Stores a parsed HTML document on the server, either as a new object or in place of an existing
 * one. After the last parse event, complete() settles the pending links and the attribute list,
 * then hands over to insert_ or replace_, depending on whether replaceId_ is set. Both send the
 * document first and the anchors afterwards, since each anchor refers to documentId_. A
 * replacement holds a lock from its first request to its last and reuses the stored anchors that
 * match parsed ones. The parsed anchors wait in anchors_, which reconcileAnchors_ thins out and
 * insertAnchors empties.
 */
#include "common/server/newinshtml.h"

#include <cstdlib>
#include <deque>
#include <unordered_map>

#include "common/communication/oderror.h"
#include "common/communication/odstub.h"
#include "common/communication/userauthor.h"
#include "common/errorhandler/universalerrorhandler.h"
#include "common/ordale/objrecord.h"
#include "common/server/changeattr.h"
#include "common/server/qdversioncontrol.h"
#include "common/server/secretmask.h"
#include "common/server/stubreason.h"

// A constant initializer sets this pointer before any dynamic initialization, so the ReasonSource
// objects of several source files can use it in whatever order they are built.
const char* const NewInsHTML::SOURCE_NAME = "NewInsHTML";

namespace {

const ReasonSource REASONS(NewInsHTML::SOURCE, NewInsHTML::SOURCE_NAME);

enum Code {
    RECORD_ONLY = 1,
    NO_TITLE = 16,
    LOCK_FAILED = 17,
    NOT_HTML = 18,
    ATTRIBUTES_FAILED = 20,
    CONTENT_FAILED = 21,
    ANCHORS_UNREADABLE = 22,
    ANCHOR_KEPT = 23,
    POSITION_FAILED = 24,
    ANCHOR_REMOVED = 25,
    ANCHOR_DELETE_FAILED = 26,
    NO_PARENT = 27,
    INSERT_FAILED = 28,
    INSERTED = 29,
    NO_BODY = 30,
};

// The document counts as this share of one anchor's progress per anchor.
constexpr float DOCUMENT_WEIGHT = 0.3f;

const RStringConstant TITLE("Title");
// The attributes that the stored HTML carried: they go before an update.
const char* const HTML_ATTRIBUTES[] = {"Body",  "BodyOffset", "BodyType", "FrameTarget",
                                       "Vhtml", "HTTPEquiv",  "Meta"};

// The quotes keep an empty value visible in a message, as ''.
RString quoted(const RString& value) {
    RString out("'");
    out += value;
    out += "'";
    return out;
}

// The second half of an anchor's global id: its id in the document's links.
uint32_t linkId(const RString& record) {
    RString goid;
    // An anchor without a global id gives 0, the same key that reconcileAnchors_ uses for parsed
    // links without an id.
    if (!findValue(record, "GOid=", goid)) return 0;
    // Base 0 lets strtol take a number with a "0x" prefix as well as a decimal one.
    return uint32_t(std::strtol(goid.substring(11).c_str(), nullptr, 0));
}

}  // namespace

// English is the language until a title prefix names another. The call builds the shared set of
// names at construction, not in the middle of a parse.
NewInsHTML::NewInsHTML(OdStub* stub) : stub_(stub), language_("en") {
    managedNames();
}

NewInsHTML::~NewInsHTML() = default;

// The parent is looked up with blanks escaped: "my docs" becomes "my%20docs". insert_ uses the
// name only when no parent id is set.
void NewInsHTML::setParentName(const RString& name) {
    parentName_ = name;
    parentName_.replace(RString(" "), RString("%20"));
}

void NewInsHTML::advance_(float step) {
    if (progress_ != nullptr) progress_->set(progress_->get() + step, 1);
}

RString NewInsHTML::authorText_() const {
    return authorOfUser(stub_->user());
}

// Finds a name for the missing-body message: a given name first, then a Name attribute, then the
// default title. It is called before collectAttributes empties names_.
RString NewInsHTML::documentNamed_() const {
    if (names_.count() > 0) return names_[0];
    RString name;
    if (attributes_.value(RString("Name"), name) && !name.isEmpty()) return name;
    return defaultTitle_;
}

bool NewInsHTML::complete() {
    if (!inBody_) return REASONS.error(NO_BODY, documentNamed_());
    // Clears the id of an earlier document, so that a run that stops before storing does not show
    // it as its own.
    documentId_ = ObjectID();
    // A pending link that does not parse is left out with its warnings; the
    // page and its other links go in.
    flushPending();
    const RString body = buf_;
    if (progress_ != nullptr) {
        progress_->set(0, 1);
        const int n = anchors_.count();
        // The steps add up to 1. With 10 anchors a step is 1/13 and the document's share is 3, so
        // the document moves the bar by 3/13 and the anchors by 10/13. Without anchors the
        // document alone moves it by 1. The count is right only after flushPending has made the
        // last anchors.
        progressStep_ = n > 0 ? 1.0f / (float(n) + DOCUMENT_WEIGHT * float(n)) : 1.0f;
        documentShare_ = n > 0 ? DOCUMENT_WEIGHT * float(n) : 1.0f;
    }
    Attributes list;
    buildWantedAttributes(list);
    if (!list.contains(TITLE)) return REASONS.error(NO_TITLE);
    // In this mode nothing is sent to the server; the masked record goes to the reason recorder
    // instead.
    if (recordOnly_) {
        REASONS.notice(RECORD_ONLY, maskSecrets(list.toRecord()));
        return true;
    }
    const RString author = authorText_();
    return replaceId_ == ObjectID() ? insert_(list, author, body) : replace_(list, author, body);
}

bool NewInsHTML::insert_(Attributes& list, const RString& author, const RString& body) {
    // An author given by the caller or the page wins over the logged-in user.
    if (!list.contains("Author")) list.add("Author", author);
    list.add("Type", "Document");
    list.add("DocumentType", "text");
    list.add("MimeType", "text/html");
    if (!timeCreated_.isEmpty()) list.add("TimeCreated", timeCreated_);
    // A parent id has priority over a name, and an id found by name is kept in parentId_ for later
    // insertions.
    if (parentId_ == ObjectID() && !parentName_.isEmpty())
        parentId_ = stub_->collectionByName(parentName_);
    if (parentId_ == ObjectID()) return REASONS.error(NO_PARENT);
    const RString record = list.toRecord();
    if (!stub_->insertDocument(record, parentId_, body, documentId_)) {
        advance_(1);
        stubError(stub_->state());
        return REASONS.error(INSERT_FAILED, maskSecrets(record));
    }
    advance_(documentShare_ * progressStep_);
    REASONS.notice(INSERTED, documentId_.string());
    // By now the document is on the server, and a false result does not take it back. The parser's
    // content is then kept too, because reset() is not reached.
    if (!insertAnchors()) return false;
    reset();
    QDVersionControl versions(*stub_, automaticCheckout_, forcedControl_, commitVersion_,
                              revertIfNotChanged_, !noAutoCommit_);
    // Without forced control the work ends here; with it, the new document is checked in when
    // commitVersion_ is set and checked out otherwise.
    if (!forcedControl_) return true;
    ObjIdArray visited;
    if (commitVersion_)
        return versions.checkIn(documentId_, RString(), visited, 0, 0, RString(), false);
    return versions.checkOut(documentId_, RString(), visited, false, -1, -1);
}

// Changes the stored document in steps: lock, drop the old HTML attributes, update the others,
// change the content, then bring the anchors in line. A step that fails ends the work, and the
// steps before it stay done.
bool NewInsHTML::replace_(Attributes& list, const RString& author, const RString& body) {
    documentId_ = replaceId_;
    QDVersionControl versions(*stub_, automaticCheckout_, forcedControl_, commitVersion_,
                              revertIfNotChanged_, !noAutoCommit_);
    RString record;
    if (!versions.QDVersionGetAndLock(documentId_, record))
        return REASONS.error(LOCK_FAILED, documentId_.string());
    // From here on the id found in the record counts, also for the unlock.
    findObjectID(record, documentId_);
    // Every way out after the lock unlocks first.
    auto fail = [&](int code, const RString& quote) {
        versions.QDVersionUnlock(documentId_);
        return REASONS.error(code, quote);
    };
    RString type, mime;
    findValue(record, "DocumentType=", type);
    findValue(record, "MimeType=", mime);
    if (type != "text") return fail(NOT_HTML, quoted(type));
    if (mime != "text/html") return fail(NOT_HTML, quoted(mime));
    RString path;
    findValue(record, "Path=", path);
    Attributes present = Attributes::parse(record);
    AttributeEntry titles;
    present.lookup(TITLE, titles);
    // add stays empty: this request only removes, and only the attributes that the document really
    // has.
    Attributes add, rem;
    for (const char* name : HTML_ATTRIBUTES) {
        AttributeEntry entry;
        if (present.lookup(name, entry)) rem.insert(entry);
    }
    if (!ChangeAttr::changeAttributes(*stub_, add, rem, record, false))
        return fail(ATTRIBUTES_FAILED, documentId_.string());
    // HTTPEquiv is not among the managed names, so the filter would not cover it. Like the others
    // in HTML_ATTRIBUTES it has just been removed on the server, and presentRecord must not claim
    // that it is still there.
    present.remove("HTTPEquiv");
    present.filterForUpdate(managedNames(), false, false, false, false);
    present.set("ObjectID", documentId_.string());
    present.remove(TITLE);
    if (titles.count() > 0) present.insert(titles);
    const RString presentRecord = present.toRecord();
    bool controlled = false, experimental = false;
    uint32_t major = 0, minor = 0;
    versions.versionState(documentId_, controlled, experimental, major, minor);
    // An experimental version does not take over the page's names.
    if (experimental) list.remove("Name");
    if (!Attributes::updateAttributes(*stub_, presentRecord, list, SortedArray<RString>(), false,
                                      replaceValues_, false, false, false)) {
        advance_(1);
        stubError(stub_->state());
        return fail(ATTRIBUTES_FAILED, documentId_.string());
    }
    if (!stub_->changeDocument(documentId_, path, author, body)) {
        advance_(1);
        stubError(stub_->state());
        return fail(CONTENT_FAILED, documentId_.string());
    }
    advance_(documentShare_ * progressStep_);
    ObjIdArray ids;
    RStringArray records;
    if (!stub_->anchors(documentId_, ids) ||
        !stub_->ObjectByIdQuery(ids, RString(), records, false)) {
        stubError(stub_->state());
        return fail(ANCHORS_UNREADABLE, RString());
    }
    // reconcileAnchors_ has already reported its reason, so this path unlocks by hand instead of
    // reporting a second one through fail.
    if (!reconcileAnchors_(ids, records)) {
        versions.QDVersionUnlock(documentId_);
        return false;
    }
    if (!insertAnchors()) {
        versions.QDVersionUnlock(documentId_);
        return false;
    }
    versions.QDVersionUnlock(documentId_);
    // The unlock is the replacement's last request: a server lost there
    // leaves the page on its way, so that a rerun completes it.
    if (isLostServerState(stub_->state())) {
        stubError(stub_->state());
        return false;
    }
    return true;
}

// Pairs each stored anchor with the first unused parsed one of the same link id. With stored ids
// 7, 7, 9 and parsed ids 7, 8, the first 7 is kept and its position updated, the second 7 and the
// 9 are deleted on the server, and the parsed 8 stays in anchors_ for insertAnchors.
bool NewInsHTML::reconcileAnchors_(const ObjIdArray& ids, const Array<RString>& records) {
    // The parsed anchors by their link id, each id's anchors in list order,
    // so that a present anchor finds the first one still in the list, as a
    // search from the front would, in constant time. Links without an id
    // (0) meet present anchors without a global id in list order.
    std::unordered_map<uint32_t, std::deque<HtmlAnchor*>> byId;
    for (IntrusiveListItem* item = anchors_.first(); item != nullptr; item = item->next()) {
        HtmlAnchor* anchor = static_cast<HtmlAnchor*>(item);
        byId[anchor->anchorId().id()].push_back(anchor);
    }
    for (int i = 0; i < ids.count() && i < records.count(); ++i) {
        const ObjectID anchorId = ids[i];
        auto found = byId.find(linkId(records[i]));
        // A queue can be present but used up, when the server holds more anchors of one id than
        // the new page.
        if (found == byId.end() || found->second.empty()) {
            REASONS.notice(ANCHOR_REMOVED, anchorId.string());
            if (!stub_->deleteObject(anchorId)) {
                stubError(stub_->state());
                return REASONS.error(ANCHOR_DELETE_FAILED, anchorId.string());
            }
            continue;
        }
        HtmlAnchor* anchor = found->second.front();
        // Taken from the queue before the anchor is deleted below, so that byId keeps no pointer
        // to it.
        found->second.pop_front();
        // Only kept anchors move the bar, because the step was worked out from the parsed anchors;
        // removed ones were not counted.
        advance_(progressStep_);
        REASONS.notice(ANCHOR_KEPT, anchorId.string());
        if (!updateAnchorPosition(*stub_, anchorId, *anchor))
            return REASONS.error(POSITION_FAILED, anchorId.string());
        // The anchor has to leave the list before it is deleted, and insertAnchors would otherwise
        // insert it a second time.
        anchors_.remove(anchor);
        delete anchor;
    }
    return true;
}

// Compares positions as text, in the form that makeAnchorRecord writes: start, a blank, end. Equal
// texts need no change request; otherwise one command removes the old value and adds the new one.
bool NewInsHTML::updateAnchorPosition(OdStub& stub, const ObjectID& anchor, const HtmlAnchor& a) {
    RString record;
    if (!stub.GetObject(anchor, record)) return false;
    RString old;
    findValue(record, "Position=", old);
    RString now = ObjectID(uint32_t(a.start())).string();
    now += " ";
    now += ObjectID(uint32_t(a.end())).string();
    if (old == now) return true;
    RString command("\nrem Position=");
    command += old;
    command += "\nadd Position=";
    command += now;
    return stub.changeObject(anchor, command);
}
