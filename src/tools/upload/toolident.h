#ifndef QD_TOOLS_UPLOAD_TOOLIDENT_H
#define QD_TOOLS_UPLOAD_TOOLIDENT_H

#include <iostream>

#include "common/ordale/objectid.h"
#include "common/utils/sortedarray.h"
#include "common/utils/str.h"

// What the tools' front end needs of a native server connection: the
// identification requests and the object look-ups. The connection class of
// the native protocol implements it.
class ToolStub {
  public:
    virtual ~ToolStub() = default;
    // Identifies as user; an empty password is asked for on the terminal
    // ("Password:", echo off) by the connection itself.
    virtual void identify_(bool flag, const RString& user, const RString& password) = 0;
    // The user the server reports: the name, with "(system)" appended for a
    // user with system rights.
    virtual RString user() const = 0;
    // The ids of a key query such as "Name=..." (empty when none matches).
    virtual bool idsByQuery(const RString& query, ObjIdArray& ids) = 0;
    // The local id of a global id (its two halves in order); 0 when unknown.
    virtual ObjectID mapId(ObjectID first, ObjectID second) = 0;
};

// The fixed text of a tool error code (-1 to -27), which is also an
// uploader's exit status; "no description for this error available" for any
// other code.
RString toolErrorText(int code);

// The line of a -language code that is none of the codes the titles may
// have: tool error -2's text, the code and every code there is, so that a
// user who typed "de" finds "ge".
RString unsupportedLanguageText(const RString& code, const SortedArray<RString>& codes);
// Ends the run with that line and tool error -2 unless the -language code
// is one of the codes: every title would be stored in a language the
// server does not have.
void requireLanguage(const RString& code, const SortedArray<RString>& codes);

// The password of the identification shift, from QD_SHIFT_PASSWORD
// ("WINDLOCK" when unset). It is never written anywhere.
RString toolShiftPassword();

// The user name and the password an -identify text gives, split at blanks
// and tabs (either may be empty; further words are ignored).
void toolIdentifyWords(const RString& text, RString& name, RString& password);
// The line of an -identify that leaves something to ask while standard
// input is no terminal: what is missing (the password alone where the user
// name is given), and how to give both on the command line.
RString identifyWithoutTerminalText(const RString& name);
// Whether -identify was given and leaves the user name or the password to
// be asked while standard input is no terminal (a cron job, a pipe, a
// file): the question could get no answer. That line is then printed.
bool toolIdentifyCannotAsk();

// Identifies the connection as the -identify setting asks (prompting for
// what is missing on in and err), shifts to the -user setting for a user
// with system rights, and returns the identified user's name without
// "(system)". Messages go to err. Without ask, -identify is not acted on
// (the run goes on as the user the connection is).
RString toolIdentify(ToolStub& stub, std::istream& in = std::cin, std::ostream& err = std::cerr,
                     bool ask = true);

// The object of a "0x..." id text (mapped as a global id) or of a name; 0
// when none.
ObjectID toolObjectByNameOrId(ToolStub& stub, const RString& text);

#endif
