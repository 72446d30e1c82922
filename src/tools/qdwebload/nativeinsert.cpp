#include "tools/qdwebload/nativeinsert.h"

#include "common/communication/editconst.h"
#include "common/communication/editstub.h"
#include "common/communication/oderror.h"
#include "common/communication/odstub.h"
#include "common/communication/userauthor.h"
#include "common/ordale/objrecord.h"
#include "tools/upload/servernames.h"

namespace nativeinsert {

ObjectID lookup(OdStub& stub, const RString& name) {
    // Nothing is asked of a lost server.
    if (isLostServerState(stub.state())) return ObjectID(uint32_t(0));
    if (name.length() >= 2 && name[0] == '0' && name[1] == 'x')
        return stub.mapId(0, ObjectID(name).id());
    // A name that holds a query operator cannot be found by name: the query
    // would ask for something else.
    const RString serverName = serverNameOf(name);
    if (!isPlainQueryValue(serverName)) return ObjectID(uint32_t(0));
    ObjIdArray ids;
    if (stub.countByQuery(RString("Name=") + serverName, ids) > 0)
        return namedExactly(stub, ids, serverName);
    return ObjectID(uint32_t(0));
}

ObjectID namedExactly(OdStub& stub, const ObjIdArray& ids, const RString& name) {
    for (int i = 0; ids.count() > 1 && i < ids.count(); ++i) {
        RString record;
        if (!stub.GetObject(ids[i], record)) break;
        if (otherCaseName(record, name).isEmpty()) return ids[i];
    }
    return ids[0];
}

RString otherCaseName(const RString& record, const RString& name) {
    const Attributes attributes = Attributes::parse(record);
    const AttributeEntry* names = attributes.get(RString("Name"));
    return names ? otherCaseSpelling(names->values(), name) : RString();
}

RString parentMissingText(const RString& parent) {
    return "Error: Parent does not exist: " + parent;
}

RString failureText(const OdStub& stub, const RString& what) {
    return stub.state() != 0 ? stub.stateText() : what;
}

RString titleValue(const RString& language, const RString& title) {
    const int colon = title.index(':');
    const RString code = colon < 0 ? title : title.substring(0, colon - 1);
    if (code.length() > 0 && EditConst::languages().contains(code)) return title;
    return language + ":" + title;
}

RString authorOf(const RString& userText) {
    return authorOfUser(userText);
}

bool systemUser(OdStub& stub, bool& keepAuthor) {
    if (!keepAuthor) return false;
    if (stub.user().findEnd("(system)") >= 0) return true;
    keepAuthor = false;
    return false;
}

AttributeEntry applySideFile(Attributes& attributes, const Attributes& side) {
    const AttributeEntry title = side.attribute("Title");
    if (title.count() > 0) {
        attributes.remove("Title");
        attributes.insert(title);
    }
    attributes.mergeForUpdate(side, false);
    return side.attribute("Repl");
}

void addAuthorWhenMissing(Attributes& attributes, const RString& userText) {
    if (!attributes.contains("Author")) attributes.add("Author", authorOf(userText));
}

void addRecord(Attributes& attributes, const RString& record) {
    int position = 0;
    RString name, value;
    while (nextKeyValue(record, position, name, value)) attributes.add(name, value);
}

}  // namespace nativeinsert

NativeObjectWriter::NativeObjectWriter(OdStub* stub)
    : stub_(stub), language_(EditConst::defaultLanguage()) {}

NativeObjectWriter::~NativeObjectWriter() = default;

void NativeObjectWriter::addAttributes(const Attributes& attributes) {
    for (const AttributeEntry& entry : attributes) attributes_.insert(entry);
}

void NativeObjectWriter::addAttributes(const RString& record) {
    nativeinsert::addRecord(attributes_, record);
}

void NativeObjectWriter::addSideAttributes(const Attributes& attributes) {
    for (const AttributeEntry& entry : attributes) side_.insert(entry);
}

void NativeObjectWriter::addSideAttributes(const RString& record) {
    nativeinsert::addRecord(side_, record);
}

void NativeObjectWriter::setTitle(const RString& title) {
    attributes_.add("Title", nativeinsert::titleValue(language_, title));
}

void NativeObjectWriter::clearError_() {
    errorText_ = RString();
    errorCode_ = 0;
}
