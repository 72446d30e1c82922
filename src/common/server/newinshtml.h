#ifndef QD_COMMON_SERVER_NEWINSHTML_H
#define QD_COMMON_SERVER_NEWINSHTML_H

#include <cstdint>

#include "common/ordale/objectid.h"
#include "common/server/attributes.h"
#include "common/server/documentparser.h"
#include "common/server/newhtmlparser.h"
#include "common/utils/array.h"
#include "common/utils/sortedarray.h"
#include "common/utils/str.h"

class OdStub;

// The anchor object record: "Type=Anchor", the optional author, rights,
// expiry and opening times, "TimeCreated=" (now in UTC when empty), the
// position line followed by an empty line, the optional link type and the
// attribute lines. False, with the record cut after "TimeCreated", when
// start lies after end.
bool makeAnchorRecord(const RString& linkType, const RString& author, const RString& rights,
                      const RString& timeExpire, const RString& timeOpen,
                      const RString& timeCreated, const RString& attributes, const ObjectID& start,
                      const ObjectID& end, RString& record);

// A link's path as the names of the tree are written, for the Hint of a
// link to this server: its escapes decoded, since documents are stored
// under their raw names ("a#b.html" is linked as "a%23b.html"), except an
// escaped "/", blank or control byte (NUL, CR, LF and the like), which stay
// as written: no name holds "/", names keep blanks and control bytes
// escaped, and a decoded line end would end the Hint's line.
RString decodedLinkPath(const RString& path);

// The Hint of an http link to this server (no object id in its path): its
// path decoded, one trailing "/" less, "/" for the root. False where that
// would not name the document the link reaches on a web server: where the
// link has params other than an anchor id (";" starts them, but to a web
// server it is part of the name) or its path escapes a NUL or a "/" (no
// name holds one). Such a link's anchor is stored without a Hint, with a
// warning (code 31), rather than with a Hint to another document.
bool httpLinkHint(const URI& link, RString& hint);

// Stores one HTML document through the native stub: as a new document in a
// collection, or as the new content of a stored one (replaceId). Set the
// inputs, give the parser its base, parse: the completion builds the
// document's attributes, sends the document, reconciles or inserts its
// anchors and handles version control. Reasons go out under the source
// 30001 "NewInsHTML".
class NewInsHTML : public NewHTMLParser {
  public:
    static constexpr int SOURCE = 30001;
    static const char* const SOURCE_NAME;

    explicit NewInsHTML(OdStub* stub);
    ~NewInsHTML() override;

    bool complete() override;

    void setAutomaticCheckout(bool on) { automaticCheckout_ = on; }
    void setCommitVersion(bool on) { commitVersion_ = on; }
    void setForcedControl(bool on) { forcedControl_ = on; }
    void setRevertIfNotChanged(bool on) { revertIfNotChanged_ = on; }
    void setNoAutoCommit(bool on) { noAutoCommit_ = on; }
    void setReplaceValues(bool on) { replaceValues_ = on; }
    void setRecordOnly(bool on) { recordOnly_ = on; }
    void setLanguage(const RString& language) { language_ = language; }
    // Blanks are stored as "%20".
    void setParentName(const RString& name);
    void setParentId(const ObjectID& id) { parentId_ = id; }
    void setReplaceId(const ObjectID& id) { replaceId_ = id; }
    void setDefaultTitle(const RString& title) { defaultTitle_ = title; }
    void setTitleText(const RString& text) { titleText_ = text; }
    void setNames(const SortedArray<RString>& names) { names_ = names; }
    void setTimeCreated(const RString& time) { timeCreated_ = time; }
    void setRights(const RString& rights) { rights_ = rights; }
    void setProgress(ProgressIndicator* progress) {
        if (progress != nullptr) progress_ = progress;
    }
    void setKeywords(const SortedArray<RString>& keywords) { extraValues_ = keywords; }
    void setTimeExpire(const RString& time) { text4_ = time; }
    void setTimeOpen(const RString& time) { text5_ = time; }
    void setAttributes(const Attributes& attributes) { attributes_ = attributes; }
    void setAttributes(const RString& record) { attributes_ = Attributes::parse(record); }
    void insertAttribute(const AttributeEntry& entry) { attributes_.insert(entry); }
    void insertExtraAttribute(const AttributeEntry& entry) { extraAttributes_.insert(entry); }
    void addExtraAttribute(const RString& name, const RString& value) {
        extraAttributes_.add(name, value);
    }
    void addAttributes(const Attributes& attributes);
    void addAttributes(const RString& record);

    const ObjectID& documentId() const { return documentId_; }
    bool recordOnly() const { return recordOnly_; }

    // The attribute list of the document (title, caller's values, META,
    // HTML-derived attributes), without what only an insert adds.
    void buildWantedAttributes(Attributes& list);
    void collectAttributes(Attributes& list);
    void addHtmlAttributes(Attributes& list);

    // Inserts every anchor of the list as an anchor object of the document,
    // emptying the list from the front.
    bool insertAnchors();
    // Sends a well-formed modify command when the anchor moved.
    static bool updateAnchorPosition(OdStub& stub, const ObjectID& anchor, const HtmlAnchor& a);

    // The 25 names that the insertion manages itself.
    static const SortedArray<RString>& managedNames();

  private:
    bool insert_(Attributes& list, const RString& author, const RString& body);
    bool replace_(Attributes& list, const RString& author, const RString& body);
    // Matches the present anchors to the parsed ones: moves those found,
    // deletes the rest.
    bool reconcileAnchors_(const ObjIdArray& ids, const Array<RString>& records);
    RString authorText_() const;
    // What names the document in a refusal: its first name, else its Name
    // attribute, else its default title (the file's name).
    RString documentNamed_() const;
    void advance_(float step);
    // The link part of insertAnchors for one source anchor; false stops.
    bool insertLink_(HtmlAnchor& anchor, bool& skipped);
    bool sendLink_(HtmlAnchor& anchor, const RString& parameter, const ObjectID& destination,
                   const RString& attributes);
    void skip_(const HtmlAnchor& anchor);
    void warnNoDocumentName_(const HtmlAnchor& anchor);

    OdStub* stub_;
    ObjectID parentId_;
    RString parentName_;
    RString rights_;
    RString timeCreated_;
    RString language_;
    RString titleText_;
    RString defaultTitle_;
    SortedArray<RString> names_;
    ObjectID replaceId_;
    ObjectID documentId_;
    bool recordOnly_ = false;
    Attributes attributes_;
    Attributes extraAttributes_;
    bool automaticCheckout_ = false;
    bool commitVersion_ = false;
    bool forcedControl_ = false;
    bool revertIfNotChanged_ = false;
    bool noAutoCommit_ = false;
    bool replaceValues_ = false;
    ProgressIndicator* progress_ = nullptr;
    float progressStep_ = 0;
    float documentShare_ = 0;
};

#endif
