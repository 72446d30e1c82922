#ifndef QD_COMMON_COMMUNICATION_EDITSTUB_H
#define QD_COMMON_COMMUNICATION_EDITSTUB_H

#include <cstdint>
#include <iosfwd>

#include "common/communication/anchortag.h"
#include "common/communication/editconst.h"
#include "common/communication/messagesink.h"
#include "common/communication/odstub.h"
#include "common/communication/taggeddocument.h"
#include "common/errorhandler/universalerror.h"
#include "common/ordale/objectid.h"
#include "common/server/attributes.h"
#include "common/utils/intrusivelist.h"
#include "common/utils/smartptr.h"
#include "common/utils/sortedarray.h"
#include "common/utils/str.h"

// A MessageReceiver that hands each message to a member function of a
// target it does not own (a virtual member is dispatched on the target's
// dynamic type).
template <class T>
class MessageDelegate : public MessageReceiver {
  public:
    typedef bool (T::*Method)(const RString&);
    MessageDelegate(T* target, Method method) : target_(target), method_(method) {}
    bool receive(const RString& message) override { return (target_->*method_)(message); }

  private:
    T* target_;
    Method method_;
};

// Swallows a message; answers false, so an error channel routed here reports
// "not handled" rather than the true it answers after printing.
class MessageDiscarder {
  public:
    bool discard(const RString&) { return false; }
};

// The arguments of the HTML rebuild of a stored document: its object record,
// whether the whole page is rebuilt (head, body tag, anchors) or the stored
// text comes back unchanged, and whether the page is meant for plain-text
// output (link and image targets are then written differently).
class GetHTMLTextArgs {
  public:
    explicit GetHTMLTextArgs(const RString& record) : record_(record) {}

    const RString& record() const { return record_; }
    bool wholeDocument() const { return wholeDocument_; }
    GetHTMLTextArgs& setWholeDocument(bool whole) {
        wholeDocument_ = whole;
        return *this;
    }
    bool forPlainText() const { return forPlainText_; }
    GetHTMLTextArgs& setForPlainText(bool plain) {
        forPlainText_ = plain;
        return *this;
    }

  private:
    RString record_;
    bool wholeDocument_ = true;
    bool forPlainText_ = false;
};

// Decides which anchors a tagged text shows: false leaves out every tag of
// the anchor. The destination record is empty when none was fetched; label
// is the hint or name its tag would carry.
class AnchorFilter {
  public:
    virtual ~AnchorFilter() = default;
    virtual bool accept(const RString& anchorRecord, const RString& destinationRecord,
                        const RString& label, const RString& first, const RString& second) = 0;
};

// The native connection of the client API: an OdStub (connected, READY
// exchanged and identified as the current system user by the constructor,
// protocol version 752, waits bounded by the shared inactivity limit) with
// the state that document assembly shares.
//
// Per connection: the base and current parent collection of inserted
// documents, the language of inserted texts ("en" until setLanguage) and the
// last document inserted by a collection sequence.
//
// Class-wide (one set for the whole process, changed for every EditStub at
// once by the static setters): the defaults written into inserted
// documents, the names and the reused document of the next insertion, and
// the message sink that the HTML parsers and anchor insertion report to.
//
// A failed connection is not reported here: the caller reads state().
class EditStub : public OdStub {
  public:
    // The source number and name of the reasons document assembly records.
    static constexpr int ERROR_SOURCE = 30005;
    static constexpr const char* ERROR_SOURCE_NAME = "EditStub";

    EditStub(const RString& host, int port, bool binaryMode, bool distributed, bool compress);
    EditStub(const RString& host, int port, const RString& clientString, bool binaryMode,
             bool distributed, bool compress);
    EditStub(const RString& user, const RString& password, const RString& host, int port,
             bool binaryMode, bool distributed, bool compress);
    ~EditStub() override = default;

    // Per-connection state ------------------------------------------------

    ObjectID parentCollection() const { return parentCollection_; }
    void setParentCollection(ObjectID id) { parentCollection_ = id; }
    const RString& baseCollectionName() const { return baseCollectionName_; }
    ObjectID baseCollection() const { return baseCollection_; }
    // Remembers the name and looks the collection up (0 when there is none,
    // or when the name holds key-query operators and so is not asked for).
    void setBaseCollection(const RString& name);
    const RString& language() const { return language_; }
    // A known language code (exact, case-sensitive) becomes the language:
    // true. Anything else sets "en" and answers false.
    bool setLanguage(const RString& code);
    ObjectID lastDocument() const { return lastDocument_; }
    void setLastDocument(ObjectID id) { lastDocument_ = id; }
    bool showMessages() const { return showMessages_; }
    // Messages of this connection's operations go to standard error (true)
    // or are dropped (false, the default) when no sink is given.
    void setShowMessages(bool show) { showMessages_ = show; }

    // The parent collections of all ids, each once, in result; a request
    // that fails adds nothing. False, result untouched, when no id has a
    // parent.
    bool parentsOf(const ObjIdArray& ids, ObjIdArray& result);

    // Moves the first TextAnchor with the id from one list to the back of
    // the other, ending it at position (never before its start). False and
    // nothing changed when the id is not in from.
    static bool moveTextAnchor(IntrusiveList& from, IntrusiveList& to, ObjectID id, int position);

    // Class-wide defaults ---------------------------------------------------

    static void setDefaultRights(const RString& rights) { defaults_().rights = rights; }
    static void setDefaultTimeOpen(const RString& time) { defaults_().timeOpen = time; }
    static void setDefaultTimeCreated(const RString& time) { defaults_().timeCreated = time; }
    static void setDefaultTimeExpire(const RString& time) { defaults_().timeExpire = time; }
    static void setDefaultAuthor(const RString& author) { defaults_().author = author; }
    static void setDocumentTemplate(const RString& record) {
        defaults_().documentTemplate = record;
    }
    static void setDocumentNames(const SortedArray<RString>& names) { defaults_().names = names; }
    static void setReuseDocument(ObjectID id) { defaults_().reuseDocument = id; }
    static const RString& defaultRights() { return defaults_().rights; }
    static const RString& defaultTimeOpen() { return defaults_().timeOpen; }
    static const RString& defaultTimeCreated() { return defaults_().timeCreated; }
    static const RString& defaultTimeExpire() { return defaults_().timeExpire; }
    static const RString& defaultAuthor() { return defaults_().author; }
    static const RString& documentTemplate() { return defaults_().documentTemplate; }
    static const SortedArray<RString>& documentNames() { return defaults_().names; }
    static ObjectID reuseDocument() { return defaults_().reuseDocument; }
    // Empties the class-wide defaults except the author, drops the pending
    // names and the reused document, rebuilds the document template from
    // what is left, and puts this connection's parent collection back to
    // its base collection.
    void resetDefaults();

    // Document assembly (editassembly.cpp, editimage.cpp) --------------------

    // The HTML page of a text/html document rebuilt from its record, its
    // stored text and its anchors; without wholeDocument the stored text
    // unchanged. False (html untouched) for another MIME type (exact
    // "text/html") or when the text cannot be fetched.
    bool getHTMLText(const GetHTMLTextArgs& args, RString& html);
    bool getHTMLText(const RString& record, bool wholeDocument, RString& html);
    // The same material unassembled. A non-empty link suffix is appended to
    // rewritten links after ";"; a non-empty target query (ending in
    // "Target=" or holding "&...Target=") routes links through it.
    bool getHTMLParts(const RString& record, const RString& linkSuffix, const RString& targetQuery,
                      RString& body, RString& background, RString& links, RString& head,
                      bool forPlainText, AnchorTagHooks* hooks = nullptr);
    // The stored text with the anchors' tags merged in; bodyOffset comes in
    // as the offset in the stored text and leaves as the one in the result.
    // False (text empty) only when the stored text cannot be fetched.
    bool buildAnchoredText(const RString& path, ObjectID document, const RString& linkSuffix,
                           const RString& targetQuery, RString& text, RString& background,
                           RString& links, uint32_t& bodyOffset, bool forPlainText,
                           AnchorTagHooks* hooks = nullptr);
    // Appends the HTML-form tags of the document's anchors to tags (start
    // tags at the front, end tags at the back); sets background, appends
    // LINK elements and (plain-link mode) image maps. Failures go to the
    // message sink and shorten the collection.
    void collectAnchorTags(ObjectID document, IntrusiveList& tags, RString& background,
                           RString& links, RString& maps, const RString& linkSuffix,
                           const RString& targetQuery, bool forPlainText,
                           AnchorTagHooks* hooks = nullptr);
    // A plain-text document as HTML: the stored text escaped with its
    // anchors' tags spliced in. False, with reasons 30005:8 and the native
    // error, when the text cannot be fetched.
    bool getPlainText(const RString& record, RString& text, AnchorTagHooks* hooks = nullptr);
    // The MAP element of an image document from its region anchors.
    bool buildImageMap(const RString& record, RString& map, const RString& linkSuffix);
    // Width and height from the first bytes of the picture, fetched from the
    // document cache; every wait ends after the inactivity limit.
    bool imageSize(const RString& record, int32_t& width, int32_t& height);

    // Tagged texts (edittagged.cpp, edittaggedtext.cpp) ----------------------

    // Reads one section of a tagged text (see TaggedDocument::readSection);
    // without a sink, messages go to messageSink() as it is routed now.
    bool readTaggedSection(const RString& text, int& pos, TaggedDocument& document,
                           MessageSink* sink = nullptr);
    // The same with messages printed on standard error (true) or dropped.
    bool readTaggedSection(const RString& text, int& pos, TaggedDocument& document,
                           bool showMessages);
    // Reads a whole tagged text and stores every section: a section with an
    // object id entry (or the reused document) replaces that document's
    // text, any other becomes a new text document. True when the last
    // section was stored. Without a sink, messages follow showMessages().
    bool readTaggedText(std::istream& in, MessageSink* sink = nullptr);
    // The same for a text whose sections go into parent in language: false
    // with state 24 for an unknown language, 11 when parent is no collection.
    bool readTaggedText(const RString& text, ObjectID parent, const RString& language,
                        MessageSink* sink = nullptr);
    // Stores one read document; consumes its pieces and closed anchors.
    bool storeTaggedDocument(TaggedDocument& document, MessageSink* sink = nullptr);
    // The author from the identification and the new documents' template.
    void makeDocumentTemplate();
    // The first lines of a new document's record for an author and rights.
    static RString documentTemplateFor(const RString& author, const RString& rights);
    void useBaseCollection() { parentCollection_ = baseCollection_; }

    // Appends the tagged-form tags of the document's anchors (start tags at
    // the front, end tags at the back). With preferIds set, links to other
    // objects and names are written as global ids.
    void collectTaggedTextTags(ObjectID document, IntrusiveList& tags, bool preferIds,
                               AnchorFilter* filter = nullptr);
    // The stored text with its anchors as tags. False (text empty) when the
    // stored text cannot be fetched.
    bool getTaggedText(const RString& path, ObjectID document, RString& text, bool preferIds,
                       AnchorFilter* filter = nullptr);
    // The same, with the object id and path entries at the end when asked
    // for; false as well when the path cannot be written in the form.
    bool getTaggedTextWithIds(const RString& path, ObjectID document, RString& text, bool withIds);
    // Locks the document and returns its tagged text with the title line
    // brought into line with the Title attribute. The document stays locked
    // on success; it is unlocked again when the text cannot be given.
    bool checkOutTaggedText(ObjectID document, RString& text, bool withIds);

    // Anchor lists (editanchors.cpp) -----------------------------------------

    // The object record of a new anchor; false when end lies before start.
    static bool anchorTemplate(const RString& linkType, const RString& author,
                               const RString& rights, const RString& timeExpire,
                               const RString& timeOpen, const RString& timeCreated,
                               const RString& extra, uint32_t start, uint32_t end, RString& record);
    // Inserts TextAnchor items as anchors of the document, consuming the
    // list from the front. True when every item went in without a warning.
    bool insertAnchList(ObjectID document, IntrusiveList& anchors, const RString& language,
                        const RString& rights, MessageSink* sink = nullptr);
    // The same for HtmlAnchor items of a parsed page.
    bool insertHtmlAnchList(ObjectID document, IntrusiveList& anchors, const RString& rights,
                            MessageSink* sink = nullptr);
    // insertAnchList through messageSink(), its messages printed on
    // standard error (showMessages) or dropped, whatever the connection's
    // own choice.
    bool insertTextAnchors(ObjectID document, IntrusiveList& anchors, const RString& language,
                           const RString& rights, bool showMessages);
    // Moves a stored anchor to the text anchor's positions plus shift; no
    // request when the position is unchanged.
    bool updateAnchorPosition(ObjectID anchor, const TextAnchor& position, int shift);

    // Link creation (editlinks.cpp) -------------------------------------------

    // Results of createLinks and relinkAnnotation.
    enum LinkResult {
        LINK_FAILED = 0,
        LINK_SOURCE_CHOICE = 1,
        LINK_DESTINATION_CHOICE = 2,
        LINK_INSERTED = 3
    };
    // Links selections of a source document to one of a destination
    // document; a text that occurs several times gives a choice form.
    int createLinks(ObjectID source, AttributesArray& sourceSelections, ObjectID destination,
                    AttributesArray& destinationSelections, RString& form, bool allMatches);
    // Points the source document's first annotation link at a new
    // destination.
    int relinkAnnotation(ObjectID source, AttributesArray& sourceSelections, ObjectID destination,
                         AttributesArray& destinationSelections, RString& form);

    // Messages --------------------------------------------------------------

    // The sink handed to the HTML parsers and anchor insertion.
    static MessageSink& messageSink();
    // The receiver that swallows messages.
    static MessageReceiver& discardReceiver();

    // Routes the sink's three channels for the life of the guard: to the
    // discarding receiver when messages are not shown, to standard error
    // (no receiver) when they are. The routing found before is restored when
    // the guard goes, so one operation's choice never leaks into the next.
    class MessageRouting {
      public:
        explicit MessageRouting(bool show);
        ~MessageRouting();
        MessageRouting(const MessageRouting&) = delete;
        MessageRouting& operator=(const MessageRouting&) = delete;

      private:
        MessageReceiver* error_;
        MessageReceiver* warning_;
        MessageReceiver* info_;
    };

    // Records the entry with the process-wide reason recorder under source
    // 30005 "EditStub" (an entry that names its own source keeps it).
    static void reportWarning(const UniversalErrorEntry& entry);
    static bool reportError(const UniversalErrorEntry& entry);

  private:
    struct Defaults {
        RString author;
        RString rights;
        RString timeCreated;
        RString timeOpen;
        RString timeExpire;
        RString documentTemplate;
        SortedArray<RString> names;
        ObjectID reuseDocument;
    };
    static Defaults& defaults_();

    ObjectID parentCollection_;
    RString baseCollectionName_;
    RString language_;
    ObjectID baseCollection_;
    ObjectID lastDocument_;
    bool showMessages_ = false;
};

typedef SmartPtr<EditStub> EditStubPtr;

// "0x" and exactly eight lower-case hexadecimal digits.
RString objectIdText(uint32_t value);

// True when a value can go into a key query as one plain term: it holds
// none of the query's operator tokens ("&&", "||", "&!") and no NUL byte,
// which would cut the query short on the wire.
bool isPlainQueryValue(const RString& value);

#endif
