#ifndef QD_COMMON_SERVER_LINKEDITOR_H
#define QD_COMMON_SERVER_LINKEDITOR_H

#include <string_view>
#include <vector>

#include "common/ordale/objectid.h"
#include "common/server/attributes.h"
#include "common/server/parser.h"
#include "common/utils/str.h"

// Finds where a selected text occurs in a document, and when it occurs more
// than once writes the document again as the body of a form in which every
// occurrence carries a choice field, so that the user can say which one a
// new link starts or ends at.
//
// Positions are byte offsets into the document; an occurrence is a start
// (inclusive) and an end (exclusive). Problems are reported to the
// process-wide reason recorder under the source 30004 "LinkEditor".
class LinkEditor {
  public:
    static constexpr int SOURCE = 30004;
    // Reason codes.
    static constexpr int NO_WORD = 1;             // the selection holds no word
    static constexpr int NO_POSITION = 2;         // an occurrence has no document position
    static constexpr int BAD_PATTERN = 3;         // the selection gives no usable pattern
    static constexpr int UNTERMINATED_VALUE = 4;  // warning: the document ends in a quoted value

    LinkEditor(const RString& sourceId, const RString& destinationId);
    virtual ~LinkEditor() = default;
    LinkEditor(const LinkEditor&) = delete;
    LinkEditor& operator=(const LinkEditor&) = delete;

    // Inserts the start and end of every occurrence of selection. An HTML
    // document is searched in its text without tags, comments, scripts and
    // style sheets; words may be separated by any white space or "&nbsp;"
    // and characters may be written as references. One call per object.
    bool parse(const RString& document, const RString& selection, ObjIdArray& starts,
               ObjIdArray& ends, bool isHTML);

    // Appends the form text: hidden fields with both objects and the other
    // side's selection, then the document with every occurrence underlined
    // behind a check box (source page) or radio button (destination page).
    bool writeForm(const RString& document, RString& out, const ObjIdArray& starts,
                   const ObjIdArray& ends, const AttributesArray& otherSide,
                   const AttributesArray& anchors, Attributes sourceAttributes,
                   Attributes destinationAttributes, bool sourcePage, bool isHTML);

    // The first list without its selection attributes.
    static Attributes attributesWithoutSelection(const AttributesArray& lists);

    // The regular expression that finds a selection; empty when it holds no
    // word.
    static RString searchPattern(const RString& selection);

    const RString& plainText() const { return plainText_; }

  private:
    bool handleEvent(const ParserEvent& event);
    void addPlain(std::string_view plain, int consumedBefore);
    // The document position of a plain position counted from 1, or -1.
    int documentPosition(int plainPosition) const;

    Parser parser_;
    RString sourceId_;
    RString destinationId_;
    RString plainText_;
    int consumedLength_ = 0;  // the source texts of the events handled, joined
    // Entry i - 1: the document position (from 1) of the i-th plain
    // character.
    std::vector<int> positionTable_;
    bool inScript_ = false;
    int lastLine_ = 0;
};

#endif
