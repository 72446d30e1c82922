// Reading tagged texts back and storing their documents: new text
// documents are inserted, documents named by an object id entry (or the
// reused document) get the edited text, keys and anchors.

#include <cstdio>
#include <istream>
#include <memory>
#include <optional>
#include <string>

#include "common/communication/anchorrecordlist.h"
#include "common/communication/editconst.h"
#include "common/communication/editstub.h"
#include "common/communication/userauthor.h"
#include "common/ordale/objrecord.h"
#include "common/utils/environ.h"

namespace {

// States the readers leave when they refuse a call before any request.
constexpr int STATE_OBJECT_NOT_FOUND = 10;
constexpr int STATE_NOT_A_COLLECTION = 11;
constexpr int STATE_WRONG_LANGUAGE = 24;

const char* const kTitleTag = "<title>";

// The whole-text reading: every title line stores the section read so far
// and starts a new one in the base (or given) collection.
class WholeTextScanner : public TaggedTextScanner {
  public:
    // The parent is kept as a pointer, so the object it points to must outlive the scanner; null
    // means that the base collection stays in place.
    WholeTextScanner(EditStub& stub, TaggedDocument& document, MessageSink& sink,
                     const RString& language, const ObjectID* parent)
        : TaggedTextScanner(document, sink), stub_(stub), language_(language), parent_(parent) {}

    // Prepares the record for the next section.
    void startSection() {
        // The given parent is set last so that it replaces the choice made by useBaseCollection().
        // Collection name and language are filled in after clear(), so that they belong to the new
        // section.
        stub_.useBaseCollection();
        document_.clear();
        document_.collectionName = stub_.baseCollectionName();
        document_.language = language_;
        if (parent_) stub_.setParentCollection(*parent_);
    }

  protected:
    // The first title line finds nothing to store yet. Each later one stores the section before
    // it, so a text with three titles stores two here and leaves the third to readTaggedText,
    // which stores it after the scan. A failed store returns FAIL.
    TitleAction titleLine(bool titleSeen) override {
        if (titleSeen && !stub_.storeTaggedDocument(document_, &sink_)) return FAIL;
        startSection();
        return READ_TITLE;
    }
    bool collectionRead() override {
        // A name from an edited file goes into a key query only when it is
        // one plain term.
        const RString& name = document_.collectionName;
        // A name that is not a plain term yields an empty id instead of a query. The scan goes on
        // regardless, and storeTaggedDocument refuses to insert when the parent id is 0. A
        // collection entry also replaces a parent that was given to readTaggedText.
        stub_.setParentCollection(isPlainQueryValue(name) ? stub_.collectionByName(name)
                                                          : ObjectID());
        return true;
    }
    bool lowerCaseTimeMessages() const override { return true; }

  private:
    EditStub& stub_;
    RString language_;
    const ObjectID* parent_;
};

RString documentRecord(const TaggedDocument& document) {
    // The template has no line feed at its end, so what is added brings its own in front;
    // keywordLines is appended as it is and has to do the same.
    RString record = EditStub::documentTemplate();
    for (const RString& name : EditStub::documentNames()) record += RString("\nName=") + name;
    record += document.keywordLines;
    record += "\nTimeCreated=";
    // The section's own time wins, then the default, then the current time, so TimeCreated gets a
    // value in each case. TimeOpen and TimeExpire below have no such last resort and are left out
    // when both sources are empty.
    if (!document.timeCreated.isEmpty())
        record += document.timeCreated;
    else if (!EditStub::defaultTimeCreated().isEmpty())
        record += EditStub::defaultTimeCreated();
    else
        record += Environ::timeString();
    const RString& open =
        document.timeOpen.isEmpty() ? EditStub::defaultTimeOpen() : document.timeOpen;
    if (!open.isEmpty()) record += RString("\nTimeOpen=") + open;
    const RString& expire =
        document.timeExpire.isEmpty() ? EditStub::defaultTimeExpire() : document.timeExpire;
    if (!expire.isEmpty()) record += RString("\nTimeExpire=") + expire;
    // Language "en" and title "Report" give "Title=en:Report". Code that reads the title back
    // drops three characters, which fits a two-character language.
    record += RString("\nTitle=") + document.language + ":" + document.title;
    if (!document.sequence.isEmpty()) record += RString("\nSequence=") + document.sequence;
    if (!document.presentationHints.isEmpty())
        record += RString("\nPresentationHints=") + document.presentationHints;
    return record;
}

}  // namespace

bool EditStub::readTaggedSection(const RString& text, int& pos, TaggedDocument& document,
                                 MessageSink* sink) {
    return document.readSection(text, pos, sink ? *sink : messageSink());
}

// showMessages applies to this call: the routing object exists until the section has been read.
// The overload with a sink leaves the routing as it finds it.
bool EditStub::readTaggedSection(const RString& text, int& pos, TaggedDocument& document,
                                 bool showMessages) {
    MessageRouting routing(showMessages);
    return document.readSection(text, pos, messageSink());
}

// Has to run before sections are stored, since documentRecord starts from this template.
void EditStub::makeDocumentTemplate() {
    const RString author = authorOfUser(user());
    setDefaultAuthor(author);
    setDocumentTemplate(documentTemplateFor(author, defaultRights()));
}

RString EditStub::documentTemplateFor(const RString& author, const RString& rights) {
    RString record("Type=Document\nDocumentType=text\nAuthor=");
    record += author;
    if (!rights.isEmpty()) record += RString("\nRights=") + rights;
    return record;
}

bool EditStub::readTaggedText(std::istream& in, MessageSink* sink) {
    // Routing is set up when no sink was passed, and it has to live as long as messages is used,
    // hence the optional at function scope.
    std::optional<MessageRouting> routing;
    if (!sink) routing.emplace(showMessages_);
    MessageSink& messages = sink ? *sink : messageSink();
    TaggedDocument document;
    makeDocumentTemplate();
    WholeTextScanner scanner(*this, document, messages, language_, nullptr);
    scanner.startSection();
    if (!scanner.scan(in)) return false;
    // The scanner stores a section when the next title line arrives, so the last one is still
    // waiting in document here.
    return storeTaggedDocument(document, &messages);
}

bool EditStub::readTaggedText(const RString& text, ObjectID parent, const RString& language,
                              MessageSink* sink) {
    std::optional<MessageRouting> routing;
    if (!sink) routing.emplace(showMessages_);
    MessageSink& messages = sink ? *sink : messageSink();
    TaggedDocument document;
    makeDocumentTemplate();
    // Language and parent are checked before the scan, so a refused call stores nothing and leaves
    // its reason in the state.
    if (!EditConst::languages().contains(language)) {
        refuse(STATE_WRONG_LANGUAGE);
        return false;
    }
    if (!isCollection(parent)) {
        refuse(STATE_NOT_A_COLLECTION);
        return false;
    }
    // parent is a by-value parameter, so its address stays valid for as long as the scanner runs.
    WholeTextScanner scanner(*this, document, messages, language, &parent);
    scanner.startSection();
    int pos = 0;
    if (!scanner.scan(text, pos, false)) return false;
    return storeTaggedDocument(document, &messages);
}

// Inserts a new document when there is neither a reused document nor an object id, and otherwise
// replaces the text of an existing one; a reused document takes precedence over the id in the
// section. False can also come back after the text has been changed, when the work on its anchors
// fails.
bool EditStub::storeTaggedDocument(TaggedDocument& document, MessageSink* given) {
    std::optional<MessageRouting> routing;
    if (!given) routing.emplace(showMessages_);
    MessageSink& sink = given ? *given : messageSink();
    // The record reads the list of names that the next line empties, so the order matters: the
    // names serve one document and do not pass on to the next.
    const RString record = documentRecord(document);
    setDocumentNames(SortedArray<RString>());

    const ObjectID reuse = reuseDocument();
    if (reuse == 0 && document.objectId == 0) {
        const RString text = document.text();
        if (parentCollection_ == 0) {
            std::fprintf(stderr, "Error: ParentCollection %s not found!\n",
                         document.collectionName.c_str());
            refuse(STATE_OBJECT_NOT_FOUND);
            return false;
        }
        ObjectID newId;
        if (!insertDocument(record, parentCollection_, text, newId)) {
            sink.error(RString("Error ") + odErrorDescription(state()) +
                       ": couldn't insert document " + record);
            // Without a document the anchors cannot be inserted, so they are freed here.
            document.closedAnchors.deleteAll();
            return false;
        }
        lastDocument_ = newId;
        sink.info(RString("Document=") + newId.string());
        return insertAnchList(newId, document.closedAnchors, document.language, document.rights,
                              &sink);
    }

    // Replacing: of the section only the text, the keys, the title's length
    // and the anchors take effect.
    ObjectID id;
    RString path;
    RString stored;
    // The reuse mark is taken back before the document is locked, so it serves one section even
    // when the store fails. The path then comes from the locked record, while a document named by
    // the section brings its own.
    if (reuse != 0) {
        id = reuse;
        setReuseDocument(ObjectID());
    } else {
        id = document.objectId;
        path = document.path;
    }
    // From a successful lock up to the unlock after the keyword change, each early return has to
    // unlock the document first.
    if (!GetAndLock(id, stored)) {
        sink.error(RString("Error ") + odErrorDescription(state()) + ": couldn't access document " +
                   id.string());
        return false;
    }
    if (reuse != 0) path = recordValue(stored, "Path=");
    const RString type = recordValue(stored, "DocumentType=");
    if (type != "text") {
        sink.error(RString("Error: wrong document type '") + type + "' in " + id.string() +
                   ", 'text' expected");
        unlock(id);
        return false;
    }
    const RString mime = recordValue(stored, "MimeType=");
    if (!mime.isEmpty() && mime != "text/htf") {
        sink.error(RString("Error: wrong MIME type '") + mime + "' in " + id.string());
        unlock(id);
        return false;
    }

    // The stored title stays; anchors move by the difference in length. A
    // section without a title line keeps all of its text and moves by the
    // whole title line put in front of it.
    const RString storedTitle = recordValue(stored, "Title=").substring(3);
    // The tag has 7 characters. With a stored title of 6 and a title piece of 12 in the section,
    // the shift is 7 + 6 - 12 = 1; without a title piece it is 7 + 6 - 0 = 13.
    int readTitleLength = 0;
    TextChunk* first = static_cast<TextChunk*>(document.pieces.first());
    // The piece is taken out so that the text does not carry a second title behind the stored one.
    if (first && first->text().startsWith(RString(kTitleTag))) {
        readTitleLength = first->length();
        delete document.pieces.removeFirst();
    }
    const int shift = RString(kTitleTag).length() + storedTitle.length() - readTitleLength;
    const RString text = RString(kTitleTag) + storedTitle + document.text();

    const RString author = authorOfUser(user());
    setDefaultAuthor(author);
    if (!changeDocument(id, path, author, text)) {
        sink.error(RString("Error ") + odErrorDescription(state()) + ": couldn't change doc " +
                   id.string());
        unlock(id);
        return false;
    }
    // Keys are added and not removed: of "a" and "b", with "a" already stored, the command holds
    // just the line for "b". No request is sent when nothing is new.
    if (document.keys.count() > 0) {
        SortedArray<RString> storedKeys;
        findAllValues(stored, RString("Keyword="), storedKeys);
        RString command;
        for (const RString& key : document.keys)
            if (!storedKeys.contains(key)) command += RString("\nadd Keyword=") + key;
        if (!command.isEmpty()) changeObject(id, command);
    }
    unlock(id);

    ObjIdArray storedAnchors;
    if (!anchors(id, storedAnchors)) {
        // A sink that answers true ends the call here, with the new text already stored. Otherwise
        // the work goes on as if the document had no anchors.
        if (sink.error(RString("can't fetch anchors: ") + odErrorDescription(state())))
            return false;
        storedAnchors = ObjIdArray();
    }
    // Stored anchors are matched by id with those of the section. One without a match is no longer
    // in the text and is deleted; a match gets its new position and leaves the list, so that what
    // remains are the anchors to insert.
    for (const ObjectID& anchorId : storedAnchors) {
        TextAnchor* edited = AnchorRecordList::findById(document.closedAnchors, anchorId);
        if (!edited) {
            if (!deleteObject(anchorId)) return false;
            continue;
        }
        if (!updateAnchorPosition(anchorId, *edited, shift)) return false;
        document.closedAnchors.remove(edited);
        delete edited;
    }
    // Matched anchors were given the shift through updateAnchorPosition. The rest get it after the
    // loop, since shifting the whole list earlier would count it twice for the matched ones.
    if (shift != 0) {
        for (IntrusiveListItem* item = document.closedAnchors.first(); item; item = item->next())
            static_cast<TextAnchor*>(item)->shift(shift);
    }
    return insertAnchList(id, document.closedAnchors, document.language, document.rights, &sink);
}
