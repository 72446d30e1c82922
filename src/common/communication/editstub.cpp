/*
 * Keeps two kinds of state in step: what belongs to one connection, such as its language and its
 * base and parent collections, and one process-wide set of defaults and message channels shared by
 * every connection. Choosing a base collection leaves the parent collection alone until
 * resetDefaults() copies it over. Message routing swaps the shared sink's receivers for the life
 * of a guard object, while warnings and errors go to the process-wide handler under this class's
 * source number and name.
 */
#include "common/communication/editstub.h"

#include <cstdio>

#include "common/errorhandler/universalerrorhandler.h"
#include "common/server/textanchor.h"
#include "common/utils/verbose.h"

EditStub::EditStub(const RString& host, int port, bool binaryMode, bool distributed, bool compress)
    : OdStub(host, port, binaryMode, distributed, compress, CLIENT_VERSION, 0),
      language_(EditConst::defaultLanguage()) {}

EditStub::EditStub(const RString& host, int port, const RString& clientString, bool binaryMode,
                   bool distributed, bool compress)
    : OdStub(host, port, clientString, binaryMode, distributed, compress, CLIENT_VERSION, 0),
      language_(EditConst::defaultLanguage()) {}

EditStub::EditStub(const RString& user, const RString& password, const RString& host, int port,
                   bool binaryMode, bool distributed, bool compress)
    : OdStub(user, password, host, port, binaryMode, distributed, compress, CLIENT_VERSION, 0),
      language_(EditConst::defaultLanguage()) {}

void EditStub::setBaseCollection(const RString& name) {
    baseCollectionName_ = name;
    if (!isPlainQueryValue(name)) {
        QD_VERBOSE_LINE("EditStub::setBaseCollection(): name holds query operators, not asked for");
        // Clearing the id keeps a base collection found earlier from staying paired with the
        // refused name, which baseCollectionName_ already holds.
        baseCollection_ = ObjectID();
        return;
    }
    baseCollection_ = collectionByName(name);
}

bool EditStub::setLanguage(const RString& code) {
    if (EditConst::languages().contains(code)) {
        language_ = code;
        return true;
    }
    language_ = EditConst::defaultLanguage();
    return false;
}

bool EditStub::parentsOf(const ObjIdArray& ids, ObjIdArray& result) {
    ObjIdArray all;
    for (const ObjectID& id : ids) {
        ObjIdArray parents;
        if (this->parents(id, parents) && parents.count() > 0) all.unite(parents);
    }
    if (all.count() == 0) return false;
    // The parents are gathered in a separate list and assigned only here, so a caller may pass the
    // same list as ids and result.
    result = all;
    return true;
}

bool EditStub::moveTextAnchor(IntrusiveList& from, IntrusiveList& to, ObjectID id, int position) {
    for (IntrusiveListItem* item = from.first(); item; item = item->next()) {
        TextAnchor* anchor = static_cast<TextAnchor*>(item);
        if (anchor->anchorId() != id) continue;
        // The item leaves its old list before it joins the new one, as its links serve one list at
        // a time. The loop must end after the move, because next() would then follow the other
        // list.
        from.remove(anchor);
        anchor->setEnd(position);
        to.append(anchor);
        return true;
    }
    return false;
}

EditStub::Defaults& EditStub::defaults_() {
    // Made on first use and never destroyed, so static destructors of other
    // units can still reach it.
    static Defaults* defaults = new Defaults;
    return *defaults;
}

void EditStub::resetDefaults() {
    Defaults& d = defaults_();
    // The rights have to be emptied before the template is built from them further down.
    d.rights = RString();
    d.timeCreated = RString();
    d.timeOpen = RString();
    d.timeExpire = RString();
    d.names.clear();
    d.reuseDocument = ObjectID();
    // The kept author with no rights: what the next document starts from.
    d.documentTemplate = documentTemplateFor(d.author, d.rights);
    parentCollection_ = baseCollection_;
}

MessageSink& EditStub::messageSink() {
    return editMessageSink();
}

MessageReceiver& EditStub::discardReceiver() {
    // The delegate holds a bare pointer to the discarder, so both are made once and never freed.
    static MessageDiscarder* discarder = new MessageDiscarder;
    static MessageDelegate<MessageDiscarder>* receiver =
        new MessageDelegate<MessageDiscarder>(discarder, &MessageDiscarder::discard);
    return *receiver;
}

EditStub::MessageRouting::MessageRouting(bool show) {
    MessageReceiver* receiver = show ? nullptr : &discardReceiver();
    MessageSink& sink = messageSink();
    // Each setter hands back the receiver it replaces, which the destructor puts back. Nested
    // guards must therefore end in reverse order, or an outer routing is restored too early.
    error_ = sink.setErrorReceiver(receiver);
    warning_ = sink.setWarningReceiver(receiver);
    info_ = sink.setInfoReceiver(receiver);
}

EditStub::MessageRouting::~MessageRouting() {
    MessageSink& sink = messageSink();
    sink.setErrorReceiver(error_);
    sink.setWarningReceiver(warning_);
    sink.setInfoReceiver(info_);
}

void EditStub::reportWarning(const UniversalErrorEntry& entry) {
    UniversalErrorHandler::warning(entry, ERROR_SOURCE, ERROR_SOURCE_NAME);
}

bool EditStub::reportError(const UniversalErrorEntry& entry) {
    return UniversalErrorHandler::error(entry, ERROR_SOURCE, ERROR_SOURCE_NAME);
}

RString objectIdText(uint32_t value) {
    // Ten characters and the closing NUL fit with room to spare: 255 gives 0x000000ff.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return RString(text);
}

bool isPlainQueryValue(const RString& value) {
    // Only the two-character tokens are refused: "R&D" passes, "R&&D" does not.
    for (const char* token : {"&&", "||", "&!"})
        if (value.findEnd(token) >= 0) return false;
    return value.index('\0') < 0;
}
