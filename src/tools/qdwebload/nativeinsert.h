#ifndef QD_TOOLS_QDWEBLOAD_NATIVEINSERT_H
#define QD_TOOLS_QDWEBLOAD_NATIVEINSERT_H

#include <cstdint>

#include "common/ordale/objectid.h"
#include "common/server/attributes.h"
#include "common/utils/str.h"

class OdStub;

// Steps the collection and the document inserter share.
namespace nativeinsert {

// The object a name stands for: "0x..." is a global id mapped to the local
// one (MAPID with the halves 0 and the id), any other text the first object
// whose "Name" is the text with every blank written "%20".  0 when none is
// found or the request fails, and without a request for a name that holds
// a query operator ("&&", "||", "&!"), which cannot be found by name.
ObjectID lookup(OdStub& stub, const RString& name);

// Of the objects a server name finds (ids, at least one), the one that
// holds it in this very spelling: the native protocol finds names without
// their letter case, so "sub" finds "Sub" too. The first when none does;
// only then is an object asked for.
ObjectID namedExactly(OdStub& stub, const ObjIdArray& ids, const RString& name);

// The name of an object record that differs from `name` only in letter
// case; empty when the record holds `name` itself (whichever of its names
// comes first) or no such name.
RString otherCaseName(const RString& record, const RString& name);

// The error of an object whose parent collection is not found: the text
// names the parent, so that a line shows which collection is missing.
RString parentMissingText(const RString& parent);

// Why a request of the stub failed: the text of the stub's error code, or
// `what` (the step that failed, in words) when the stub holds no code, so
// that a failure never reads "no error".
RString failureText(const OdStub& stub, const RString& what);

// The title as sent: unchanged when its part before the first ":" is one of
// the stub's language codes, else the language, ":" and the title.
RString titleValue(const RString& language, const RString& title);

// The author a new object gets from the identified user's text, as
// authorOfUser gives it.
RString authorOf(const RString& userText);

// Whether the user counts as a system user for keeping the author: only
// when keepAuthor is asked for, and then only when the user text holds
// "(system)"; otherwise keepAuthor is cleared.
bool systemUser(OdStub& stub, bool& keepAuthor);

// A side file's "Title" replaces the given titles; then the side file's
// attributes are merged in.  Returns the side file's "Repl" entry, which a
// new object keeps although the insertion filter drops it.
AttributeEntry applySideFile(Attributes& attributes, const Attributes& side);

// Adds "Author" from the user text when the attributes have none.
void addAuthorWhenMissing(Attributes& attributes, const RString& userText);

// Adds every line of an object record ("name=value"), stopping at the first
// line without "=".
void addRecord(Attributes& attributes, const RString& record);

}  // namespace nativeinsert

// What the collection and the document inserter hold alike: the stub, the
// object's attributes and side attributes, the language of its title and
// the error of the last step.
class NativeObjectWriter {
  public:
    NativeObjectWriter(const NativeObjectWriter&) = delete;
    NativeObjectWriter& operator=(const NativeObjectWriter&) = delete;

    void setLanguage(const RString& language) { language_ = language; }
    void addName(const RString& name) { attributes_.add("Name", name); }
    void addAttributes(const Attributes& attributes);
    void addAttributes(const RString& record);
    void addSideAttributes(const Attributes& attributes);
    void addSideAttributes(const RString& record);
    void setTitle(const RString& title);

    int errorCode() const { return errorCode_; }
    RString errorMessage() const { return errorText_; }
    const Attributes& attributes() const { return attributes_; }

  protected:
    explicit NativeObjectWriter(OdStub* stub);
    ~NativeObjectWriter();

    void clearError_();

    OdStub* stub_;
    RString language_;
    int32_t errorCode_ = 0;
    RString errorText_;
    Attributes attributes_;
    Attributes side_;
};

#endif
