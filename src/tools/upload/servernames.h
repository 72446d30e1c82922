#ifndef QD_TOOLS_UPLOAD_SERVERNAMES_H
#define QD_TOOLS_UPLOAD_SERVERNAMES_H

#include <map>

#include "common/utils/plainfile.h"
#include "common/utils/sortedarray.h"
#include "common/utils/str.h"

// The uploaders name each file on the server by its path below the base
// directory, with every blank written as "%20" and every control byte as
// its escape. These helpers keep such names apart and make them into URLs.

// A text with each control byte (below 0x20, and 0x7f) written as "%" and
// two upper-case hex digits.
RString controlBytesEscaped(const RString& text);

// The server name of a local name: its blanks written as "%20", its control
// bytes escaped. A local name may hold a line end: so written it stays on
// the line of the record or query it goes into, names differing in it stay
// apart, and a page's link names it with the same escape, which the link's
// Hint keeps.
RString serverNameOf(const RString& localName);

// A server name as the path of a URL that loads back to that name: "%"
// (except where it writes a blank as "%20"), "#", "?", ";" and "<" are
// escaped, so that the URL names the document and not a fragment, a query
// or params of it, and holds no byte the URL grammar refuses. Where an
// escaped ";" would be the first escape (which starts the params), the path
// begins with an escaped "." folder, which the load folds away.
RString urlPathOfServerName(const RString& serverName);

// The entries of one folder by their server names: "a b" and "a%20b" would
// be one object on the server. So would "x.h" and "X.h" on a server whose
// names do not tell letter case apart: the native protocol finds an object
// by Name without it. The first entry of a name keeps it.
class ServerNameOwners {
  public:
    // caseApart: whether the server tells names apart that differ only in
    // the letter case of A to Z.
    explicit ServerNameOwners(bool caseApart = true) : caseApart_(caseApart) {}

    // Empty when the entry's server name was free (it is the entry's now),
    // else the entry that has it.
    RString claim(const RString& entry);

  private:
    bool caseApart_;
    std::map<RString, RString> owners_;
};

// Whether two local names have server names that differ in letter case only.
bool differInLetterCaseOnly(const RString& one, const RString& other);

// Of an object's stored names, the one that differs from `name` only in
// letter case (an earlier upload's spelling, which the native protocol's
// look-up finds for `name`); empty when the object holds `name` itself or
// no such name.
RString otherCaseSpelling(const SortedArray<RString>& storedNames, const RString& name);
// The error of an entry that is not stored because the server holds it in
// another letter case and -replace was not given.
RString keptInOtherCaseText(const RString& stored, const RString& name);

// Whether a page of that file name is its folder's head (the page a folder
// shows as its own): index.html, welcome.htm and the like, in any case.
bool namesFolderHead(const RString& fileName);

// Why the file at path cannot be uploaded, empty when it can: it must be a
// regular file that opens for reading. Nothing else is opened (see
// openRegularFile), so a FIFO never stops the walk.
RString unreadableReason(const RString& path);
// The file at path opened as unreadableReason opens it, null with the
// reason when it cannot be uploaded. Its content is read through this
// descriptor, never through a second open of the name: another user who
// gives the name to a FIFO meanwhile would hold that open, and the run,
// for ever.
PlainFilePtr openForUpload(const RString& path, RString& reason);

#endif
