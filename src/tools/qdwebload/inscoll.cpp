/*
 * Writes a collection through the stub, as a new one under parent_ or as a change to the existing
 * one in replaced_. setParent looks up the parent before a new insertion; insert applies the side
 * file and chooses insertNew_ or replace_. Failures return false with a text in errorText_, and
 * fail_ adds the stub's state.
 */
#include "tools/qdwebload/inscoll.h"

#include <cstdio>

#include "common/communication/editconst.h"
#include "common/communication/oderror.h"
#include "common/communication/odstub.h"
#include "common/utils/verbose.h"
#include "tools/qdwebload/nativeinsert.h"

InsColl::InsColl(OdStub* stub) : NativeObjectWriter(stub) {}

InsColl::~InsColl() = default;

bool InsColl::fail_(const RString& text) {
    // Read at once, since a later request may change the stub's state.
    errorCode_ = stub_->state();
    errorText_ = text;
    return false;
}

bool InsColl::setParent(const RString& name) {
    clearError_();
    const ObjectID found = nativeinsert::lookup(*stub_, name);
    // A mapped id always replaces the parent; a name that matches nothing
    // leaves the one set before.
    if (found != 0 || name.startsWith("0x")) parent_ = found;
    if (parent_ == 0) {
        errorText_ = nativeinsert::parentMissingText(name);
        return false;
    }
    return true;
}

bool InsColl::insert() {
    clearError_();
    const AttributeEntry repl = nativeinsert::applySideFile(attributes_, side_);
    const bool systemUser = nativeinsert::systemUser(*stub_, keepAuthor_);
    // Only a new collection takes repl here; parent_, creationTime_ and cluster_ are likewise not
    // used for a replacement.
    return replaced_ == 0 ? insertNew_(repl, systemUser) : replace_(systemUser);
}

bool InsColl::insertNew_(const AttributeEntry& repl, bool systemUser) {
    // Filters first, so the entries added below, the type among them, do not pass through the
    // filter.
    attributes_.filterForUpdate(SortedArray<RString>(), false, keepAuthor_, systemUser, false);
    if (repl.count() > 0) attributes_.insert(repl);
    nativeinsert::addAuthorWhenMissing(attributes_, stub_->user());
    attributes_.add("Type", "Document");
    attributes_.add("DocumentType", "collection");
    if (creationTime_.length() > 0) attributes_.add("TimeCreated", creationTime_);
    if (cluster_) attributes_.add("CollectionType", "cluster");
    const RString record = attributes_.toRecord();
    if (verboseFlag) {
        std::fprintf(stderr, "InsColl::insert: DocumentTemplate:\nInsColl::insert: %s\n",
                     record.c_str());
        std::fflush(stderr);
    }
    if (!stub_->insertCollection(record, parent_, collection_))
        return fail_(nativeinsert::failureText(*stub_, "the collection was not inserted"));
    return true;
}

bool InsColl::replace_(bool systemUser) {
    // Set before the lock, so collection_ names the collection even when the replacement fails.
    collection_ = replaced_;
    RString record;
    if (!stub_->GetAndLock(replaced_, record))
        return fail_(RString("Error: ") +
                     nativeinsert::failureText(*stub_, "the collection could not be locked"));
    if (!Attributes::updateAttributes(*stub_, record, attributes_, SortedArray<RString>(), false,
                                      false, keepAuthor_, systemUser, false)) {
        // The failure is recorded before the unlock, whose own request could replace the stub's
        // state, and the unlock still follows so that the lock is not left behind.
        fail_(RString("Error: ") +
              nativeinsert::failureText(*stub_, "the attributes were not changed"));
        stub_->unlock(replaced_);
        return false;
    }
    stub_->unlock(replaced_);
    // The unlock is the replacement's last request: a server lost there
    // leaves the collection on its way, so that the rerun completes it.
    if (isLostServerState(stub_->state()))
        return fail_(RString("Error: ") +
                     nativeinsert::failureText(*stub_, "the collection was not unlocked"));
    return true;
}
