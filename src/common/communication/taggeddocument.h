#ifndef QD_COMMON_COMMUNICATION_TAGGEDDOCUMENT_H
#define QD_COMMON_COMMUNICATION_TAGGEDDOCUMENT_H

#include <cstdint>
#include <istream>

#include "common/communication/messagesink.h"
#include "common/ordale/objectid.h"
#include "common/server/textanchor.h"
#include "common/utils/intrusivelist.h"
#include "common/utils/sortedarray.h"
#include "common/utils/str.h"

// One document read from the tagged text form: the editable plain text of
// a text document with its title line, key lists, comment entries (object
// id, path, collection, sequence, presentation hints, three times,
// language) and anchor tags ("<as ...>", "<ae ...>", "<inline ...>").
//
// Title line, key lists and ordinary text make up the document's text
// (pieces); tags and entries are taken out and fill the fields. Positions
// count the characters of that text from the title line on, so an anchor's
// start is where its start tag stood in the text without tags.
//
// The record owns the items of its three lists.
class TaggedDocument {
  public:
    TaggedDocument() = default;
    ~TaggedDocument() = default;
    TaggedDocument(const TaggedDocument&) = delete;
    TaggedDocument& operator=(const TaggedDocument&) = delete;

    IntrusiveList closedAnchors;  // TextAnchor items whose end tag was read: stored
    RString collectionName;
    RString language;
    RString rights;        // handed to the anchor insertion; no entry fills it
    RString keywordLines;  // "\nKeyword=" + key for every key, in reading order
    RString timeCreated;
    RString timeOpen;
    RString timeExpire;
    RString sequence;  // with its "-" when negative
    RString presentationHints;
    RString title;
    RString path;
    ObjectID objectId;
    SortedArray<RString> keys;
    IntrusiveList pieces;       // TextChunk items, the text in reading order
    IntrusiveList openAnchors;  // TextAnchor items whose end tag is still to come

    // Reads the section that begins at pos: the first title line starts it,
    // the next one ends it (true, pos after that line's piece), as does the
    // end of the text. False at the first error, reported on the sink's
    // error channel; what was read before stays. The record is not cleared.
    bool readSection(const RString& text, int& pos, MessageSink& sink);

    // The pieces joined; the pieces are consumed.
    RString text();
    void clear();
    // Moves the first open anchor with the id to the closed ones, ending it
    // at position (never before its start). False when none is open.
    bool closeAnchor(uint32_t id, int position);

    // The element readers. Each reads the element at the front of piece and
    // leaves in piece what stays to be read next (see the table of the
    // form); position is the running text position.
    bool readTitle(RString& piece, int& position);
    bool readKeyList(RString& piece, int& position);
    bool readKeyListEnd(RString& piece, int& position);
    bool readObjectId(RString& piece);
    bool readPath(RString& piece);
    bool readCollection(RString& piece);
    bool readSequence(RString& piece);
    bool readPresentationHints(RString& piece);
    bool readTimeCreated(RString& piece);
    bool readTimeOpen(RString& piece);
    bool readTimeExpire(RString& piece);
    bool readLanguage(RString& piece);
    bool readStartAnchor(int position, RString& piece, MessageSink& sink);
    bool readInlineAnchor(int position, RString& piece, MessageSink& sink);
    bool readEndAnchor(int position, RString& piece, MessageSink& sink);
};

// Attribute syntax of the anchor tags. A name is one word before "="; a
// value is written between double quotes and has no escapes. Both skip
// blanks first and move position past what they read.
bool parseAttributeName(int& position, const RString& text, RString& name);
bool parseQuotedValue(int& position, const RString& text, RString& value);

// Whether the tagged form can hold a value between its double quotes so
// that it reads back unchanged: no double quote (there are no escapes), no
// line end or tab (the readers turn them into blanks) and no NUL byte. A
// link type, which is not the last value of its tag, may not hold ">"
// either.
bool taggedValueWritable(const RString& value);
bool taggedTypeWritable(const RString& type);

// Each appends a new TextAnchor (end 0) to the list: a key anchor (kind 0),
// a link anchor (kind 1) and a link anchor with a type.
void addKeyAnchor(IntrusiveList& list, const RString& key, uint32_t id, int start);
void addHintAnchor(IntrusiveList& list, const RString& hint, uint32_t id, int start);
void addTypedHintAnchor(IntrusiveList& list, const RString& hint, const RString& type, uint32_t id,
                        int start);

// Reads a text in the tagged form piece by piece and classifies each piece
// into a TaggedDocument. The section reader and the whole-text readers
// differ only in what a title line and a collection entry do and in how
// three messages are spelt; they override the hooks.
class TaggedTextScanner {
  public:
    TaggedTextScanner(TaggedDocument& document, MessageSink& sink)
        : document_(document), sink_(sink) {}
    virtual ~TaggedTextScanner() = default;
    TaggedTextScanner(const TaggedTextScanner&) = delete;
    TaggedTextScanner& operator=(const TaggedTextScanner&) = delete;

    // Cuts and classifies pieces from pos on. A piece runs from a "<" (at
    // first from pos) up to the next "<"; a one-character tail of the text
    // is read only when readLastCharacter is set (an input stream is read to
    // its end). True when the text is used up or a hook ended the reading.
    bool scan(const RString& text, int& pos, bool readLastCharacter);
    // The same over a stream read to its end, one piece at a time: a
    // section is handled (and stored) before the text after it is read.
    bool scan(std::istream& in);

    // The longest read of a piece's text from a stream; a piece is taken
    // in as many reads as it needs.
    static const int kStreamRead = 4094;
    // One character and what follows it up to, not including, the next "<"
    // or the end of input. False at the end of input.
    static bool readPiece(std::istream& in, RString& piece);

    int position() const { return position_; }

  protected:
    enum TitleAction { READ_TITLE, END_READING, FAIL };
    // A title line was met; titleSeen says whether one was read before.
    virtual TitleAction titleLine(bool titleSeen) = 0;
    // A collection entry was read into the document.
    virtual bool collectionRead() { return true; }
    // Whole-text readers spell the time messages with a lower-case key.
    virtual bool lowerCaseTimeMessages() const { return false; }

    TaggedDocument& document_;
    MessageSink& sink_;

  private:
    // False when reading must stop; result then holds its outcome.
    bool classify_(RString& piece, bool& result);
    bool fail_(const RString& message);

    int position_ = 0;
    bool keyListOpen_ = false;
    bool titleSeen_ = false;
};

#endif
