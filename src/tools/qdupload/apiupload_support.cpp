/*
 * Supplies what the upload's other steps lean on: turning API errors into text, noticing a lost
 * server, finding directories, and reading the side files that describe a document. Every finding
 * of a lost server goes through noteServerLost_, which sets serverLost_ and errormessage_;
 * lookupLost_ and givesUp_ add the cut of progress_. Side files are read through readSideFile_,
 * for getQdmType when a type is chosen and for readQdm when the full record is needed. A refused
 * side file is therefore reported once, however often it is asked for.
 */
#include <unistd.h>

#include <cstdlib>
#include <iostream>

#include "common/ordale/objrecord.h"
#include "common/utils/stoprequest.h"
#include "common/utils/verbose.h"
#include "tools/qdupload/apiconvert.h"
#include "tools/qdupload/apiupload.h"
#include "tools/qdupload/serverlost.h"
#include "tools/upload/qdmfile.h"

namespace {

// A native reason of a lost server quotes where it was lost after the
// system's sentence ("Server not responding %q"): the run's last line says
// it as the opening's lines do, the sentence, a colon, and where.
RString lostServerText(const QD_API_Reason& reason, const RString& description) {
    const RString where = plainString(reason.quote());
    // Index of the blank before the quoted place. With "Server not responding alpha" it is 27 - 5
    // - 1 = 21, just behind the 21 characters of the sentence.
    const int head = description.length() - where.length() - 1;
    // The test of head comes before description[head], which keeps the index from being negative
    // when the quote is as long as the text or longer. A description that does not end in a blank
    // and the quote is returned unchanged.
    if (reason.source() != 1 || where.isEmpty() || head <= 0 || description[head] != ' ' ||
        !(description.substring(head + 1) == where))
        return description;
    return description.substring(0, head - 1) + ": " + where;
}

}  // namespace

// Joins the descriptions with line breaks between them and none at the end. An error without
// reasons gives an empty text, and with onlyLostServer so does one that has no reason of a lost
// server.
RString APIUpload::errorText(const QD_API_Error& error, bool onlyLostServer) const {
    RString text;
    for (int i = 0; i < error.count(); ++i) {
        QD_API_Reason reason;
        if (!error.reason(i, reason)) continue;
        if (onlyLostServer && !isServerLost(reason)) continue;
        if (!text.isEmpty()) text += "\n";
        const RString description = plainString(reason.description(apiString(language_)));
        text += onlyLostServer ? lostServerText(reason, description) : description;
    }
    return text;
}

// The fatal error of a lost server says why the run ends: the reasons that
// found it lost, without those of the reader that met the broken reply.
bool APIUpload::noteServerLost_(const QD_API_Error& error) {
    // Another error leaves serverLost_ as it is, so a loss once noted is not undone by a later
    // call; load resets it at the start of a run.
    if (!findsServerLost(error)) return false;
    serverLost_ = true;
    errormessage_ = errorText(error, true);
    return true;
}

// Judges the latest insBase_ call only, so it must be asked before insBase_ is used again.
bool APIUpload::lookupLost_() {
    if (!noteServerLost_(insBase_.error())) return false;
    progress_.cutByStop(true);
    return true;
}

// True for a lost server and also for a mere stop request. The progress is cut in either case and
// is told which of the two it was by the flag.
bool APIUpload::givesUp_(const QD_API_Error& error) {
    const bool lost = noteServerLost_(error);
    progress_.cutByStop(lost);
    return lost || stopRequested();
}

// Rights already in the list win over those of the collection. When false is returned, the list
// has not been changed.
bool APIUpload::inheritRights(const RString& collection, Attributes& list) {
    if (list.contains("Rights")) return true;
    QD_API_Object object;
    if (!insBase_.object(blanksEscaped(collection), object)) return false;
    const RString rights = objectValue(object, "Rights");
    if (rights.isEmpty()) return false;
    list.add("Rights", rights);
    return true;
}

namespace {

bool readable(const RString& path) {
    // access checks for the real user id, and here for reading, not for executing.
    return ::access(path.c_str(), R_OK) == 0;
}

RString withSlash(const RString& directory) {
    return directory.length() > 0 && directory[directory.length() - 1] == '/' ? directory
                                                                              : directory + "/";
}

}  // namespace

// Takes an absolute programPath_ as it stands, puts the working directory before one that holds a
// slash, and searches PATH for a bare name. From "/home/u", "bin/tool" gives "/home/u/bin/tool".
// The working directory is read first, so the search fails without it even for an absolute path.
bool APIUpload::findProgramDirectory(RString& directory) const {
    char buffer[500];
    if (!::getcwd(buffer, sizeof buffer)) return false;
    const RString cwd(buffer);
    RString candidate;
    if (programPath_.startsWith("/")) {
        candidate = programPath_;
    } else if (programPath_.index('/') >= 0) {
        candidate = withSlash(cwd) + programPath_;
    } else {
        const char* value = std::getenv("PATH");
        RString path = value ? value : "";
        const int equals = path.index('=');
        if (equals >= 0) path = path.substring(equals + 1);
        RString element;
        int position = 0;
        // Stops at the first directory with a readable file of that name, so the order of PATH
        // decides. Relative elements count from the working directory.
        while (candidate.isEmpty() && path.nextToken(position, ':', element)) {
            const RString absolute = element.startsWith("/") ? element : withSlash(cwd) + element;
            if (readable(withSlash(absolute) + programPath_))
                candidate = withSlash(absolute) + programPath_;
        }
    }
    // The only test of readability for the two cases that did not search PATH.
    if (candidate.isEmpty() || !readable(candidate)) return false;
    // A slash is always found: the candidate is absolute or was built with withSlash.
    int lastSlash = -1;
    for (int i = 0; i < candidate.length(); ++i)
        if (candidate[i] == '/') lastSlash = i;
    directory = candidate.substring(0, lastSlash);
    return true;
}

bool APIUpload::currentDirectory(RString& directory) {
    char buffer[1000];
    if (!::getcwd(buffer, sizeof buffer)) return false;
    directory = buffer;
    return true;
}

bool APIUpload::getQdmType(const RString& path, RString& documentType, RString& mimeType) {
    const RString qdm = path + ".qdm";
    auto trace = [](const RString& text) {
        if (verboseFlag) std::cerr << text << "\n" << std::flush;
    };
    trace("APIUpload::getQdmType - filename: " + qdm);
    RString record;
    if (!readSideFile_(qdm, record)) {
        trace("APIUpload::getQdmType - failure");
        return false;
    }
    trace("APIUpload::getQdmType - qdm_obj " + record);
    // Emptied only once the record is there, so after a failed read the caller's strings keep
    // their old values.
    documentType = RString();
    mimeType = RString();
    findValue(record, "DocumentType=", documentType);
    findValue(record, "MimeType=", mimeType);
    // The document type is required, the MIME type is not: true can come with an empty mimeType,
    // and loadFiles allows for that.
    if (documentType.isEmpty()) {
        trace("APIUpload::getQdmType - no Type in qdm file ?!");
        return false;
    }
    trace("APIUpload::getQdmType - type: " + documentType);
    trace("APIUpload::getQdmType - mimetype: " + mimeType);
    return true;
}

namespace {

bool isNotFound(const QD_API_Reason& reason) {
    // Source and code count only as a pair: code 8 is taken for "not found" from source 1, but not
    // from source 70015.
    const int source = reason.source(), code = reason.code();
    return (source == 50001 && code == 2) || (source == 1 && code == 8) ||
           (source == 70015 && code == 11);
}

}  // namespace

bool APIUpload::readSideFile_(const RString& qdm, RString& record) {
    RString refusal;
    if (::readQdm(qdm, record, files_->archive(), &refusal)) return true;
    // Without a refusal text the failure is passed on silently; only a refused file is reported.
    if (refusal.isEmpty()) return false;
    RString shown = qdm;
    if (!qdm.startsWith("/")) {
        files_->getcwd(shown);
        // The full path is the key below, so that a relative and an absolute path to one file
        // match. The root is kept apart to avoid a doubled slash: "/" and "a.qdm" give "/a.qdm".
        shown = (shown == "/" ? shown : shown + "/") + qdm;
    }
    if (!refusedSideFiles_.insert(shown.c_str()).second) return false;
    const RString line =
        "The side file cannot be read; it is not used: " + shown + " (" + refusal + ")";
    const std::string name = qdm.c_str();
    // Counted under the bare file name. Without a slash rfind gives npos, and npos + 1 wraps to 0,
    // which keeps the whole name.
    countFailure_("ErrorsDocuments", name.substr(name.rfind('/') + 1).c_str(), line);
    user->error(line);
    return false;
}

bool APIUpload::readQdm(const RString& path, RString& record, const RString& collection) {
    if (!readSideFile_(path + ".qdm", record)) return false;
    SortedArray<RString> names;
    findAllValues(record, "Name=", names);

    // The prefix is wanted only when every name is taken by an object
    // outside the target collection: a single free name, or one already in
    // that collection, means the side file's names can stay as they are.
    bool taken = true;
    for (int i = 0; i < names.count() && taken; ++i) {
        QD_API_parents_In in;
        in.objectIdentifier = apiString(names[i]);
        QD_API_parents_Out result = connection_->parents(in);
        bool free = false;
        // One matching reason anywhere in the error is enough, so the whole list is searched and
        // not just its first reason.
        for (int r = result.error.count() - 1; r >= 0 && !free; --r) {
            QD_API_Reason reason;
            if (result.error.reason(r, reason) && isNotFound(reason)) free = true;
        }
        if (free) {
            taken = false;
        } else if (result.error.error()) {
            QD_API_Reason first;
            result.error.reason(0, first);
            const RString description = plainString(first.description(apiString(language_)));
            QD_TRACE("DEB_APIUPLOAD", "APIUpload::readQdm errordescr: " << description);
            user->fatal(description);
        } else {
            for (int p = 0; p < result.objects.count() && taken; ++p) {
                QD_API_Object parentObject;
                result.objects.object(p, parentObject);
                const AttributeEntry* parentNames =
                    objectAttributes(parentObject).get(RString("Name"));
                // The name is in use, but by an object that already has the target collection as a
                // parent, so this upload meets its own object and needs no prefix.
                if (parentNames && parentNames->values().contains(collection)) taken = false;
            }
        }
    }
    QD_TRACE("DEB_APIUPLOAD", "APIUpload::readQdm faddPrefix: " << (taken ? 1 : 0));

    RString type, firstName;
    findValue(record, "Type=", type);
    findValue(record, "Name=", firstName);
    // With no names in the record the loop above leaves taken true; the test of firstName keeps
    // such a record as it was read.
    const bool prefixWanted = !(type == "Anchor") && !firstName.isEmpty() && !prefix.isEmpty();
    if (prefixWanted && taken) {
        Attributes list = Attributes::parse(record);
        // Held by value, because the entry is removed from the list before its values are read.
        // With the prefix "/new/", the names "a" and "b" become "/new/a" and "/new/b".
        const AttributeEntry old = list.attribute("Name");
        list.remove("Name");
        for (int i = 0; i < old.count(); ++i) list.add("Name", prefix + old.value(i));
        record = list.toRecord();
    }
    return true;
}
