/*
 * Holds one connection and answers questions about the server from tables filled on first use. The
 * constructor opens the stub and keeps a failure in error_, which later reads test before they
 * send anything. The getters for server information go through getinfos, which fills all tables in
 * one pass and marks them as read, so later calls cost no request.
 */
#include "api/cplusplus/private/server_private.h"

#include <iostream>

#include "common/ordale/objrecord.h"
#include "common/utils/verbose.h"

namespace {

const char* const FIELDINFO = "DEB_FIELDINFO";

// Attributes whose type the client knows whatever the server declares.
const char* const FIXED_TYPES[][2] = {
    {"Title", "LangKeyword"},        {"Keyword", "LangKeyword"}, {"TimeCreated", "Time"},
    {"TimeModified", "Time"},        {"Name", "NameKey"},        {"TimeOpen", "Time"},
    {"TimeExpire", "Time"},          {"Sequence", "Integer"},    {"QD_Version", "Float"},
    {"QD_BirthTimeCreated", "Time"},
};

const char* const SYSTEM_INDEXES[] = {
    "Title",
    "Keyword",
    "TimeCreated",
    "TimeModified",
    "Name",
    "Author",
    "Group",
    "QD_DC_ClassName",
    "QD_DC_InstanceOf",
    "QD_BirthPlaceHint",
    "QD_BirthTimeCreated",
    "QD_BirthPlaceID",
    "ROid",
    "QD_LockedObject",
    "QD_Subscriber",
    "Hint",
    "Host",
    "ObjectID",
    "RemoteID",
    "Repl",
    "UGroup",
    "UName",
    "UServer",
};

}  // namespace

QD_Server::QD_Server() : cache_(new QD_Private_API_Cache) {}

QD_Server::QD_Server(const RString& host, int port) : cache_(new QD_Private_API_Cache) {
    stub_ = new EditStub(host, port, true, true, false);
    const int state = stub_->state();
    // State 0 means the connection is open, and error_ stays empty.
    if (state == 0) return;
    if (verboseFlag) std::cerr << "QD_Server::connect() failed: " << state << std::endl;
    // The state alone ("server not responding") says neither where nor
    // what was met: the opening's own line does, as the uploaders print it.
    error_ = makeNativeError(state, stub_->openingProblem());
}

const SortedArray<RString>& QD_Server::languages() {
    QD_TRACE(FIELDINFO, "QD_Server::languages() called");
    getinfos();
    return languages_;
}

const Attributes& QD_Server::typeInfo() {
    QD_TRACE(FIELDINFO, "QD_Server::typeInfo() called");
    getinfos();
    return typeInfo_;
}

const SortedArray<RString>& QD_Server::customIdx() {
    QD_TRACE(FIELDINFO, "QD_Server::customIdx() called");
    getinfos();
    return customIdx_;
}

const SortedArray<RString>& QD_Server::systemIdx() {
    QD_TRACE(FIELDINFO, "QD_Server::systemIdx() called");
    getinfos();
    return systemIdx_;
}

RString QD_Server::attributeType(const RString& name) {
    // The tables must be filled first. Custom types have a table of their own because typeInfo_
    // can hold two types for one name.
    getinfos();
    RString type;
    if (customTypes_.value(name, type)) return type;
    return typeInfo_.value(name);
}

void QD_Server::getinfos() {
    if (infoRead_) return;
    QD_TRACE(FIELDINFO, "QD_Server::getinfos() retrieves values");
    typeInfo_.clear();
    customTypes_.clear();
    languages_.clear();
    customIdx_.clear();
    systemIdx_.clear();
    // A failed connection or an empty stub skips the request, and the fixed entries below are
    // still added.
    if (!error_.error() && stub_.ok()) {
        RString reply;
        stub_->command("stat", reply);
        SortedArray<RString> indexes;
        findAllValues(reply, "CustomIndex=", indexes);
        for (const RString& index : indexes) {
            // "name:type"; runs of ':' separate, leading ones are skipped.
            int position = 0;
            RString name;
            RString type;
            if (!index.nextToken(position, ':', name)) continue;
            // "Price:Integer" gives the name "Price" and the type "Integer". With "Price" alone
            // the type stays empty, and the index is registered all the same.
            index.nextToken(position, ':', type);
            AttributeEntry entry(name);
            entry.addValue(type);
            typeInfo_.insert(entry);
            customTypes_.insert(entry);
            customIdx_.insert(name);
        }
    }
    for (const auto& fixed : FIXED_TYPES) typeInfo_.add(fixed[0], fixed[1]);
    for (const char* name : SYSTEM_INDEXES) systemIdx_.insert(name);
    if (languages_.count() == 0) languages_.insert(EditConst::defaultLanguage());
    // Set even when no request was sent, so a stub put in place after the first call is not asked;
    // it has to be set before.
    infoRead_ = true;
}

const RString& QD_Server::ftstat() {
    // Here the flag is set only once the command has been sent, so a call without a connection
    // does not block a later one.
    if (!ftstatRead_ && !error_.error() && stub_.ok()) {
        stub_->command("ftstat", ftstatText_);
        ftstatRead_ = true;
    }
    return ftstatText_;
}
