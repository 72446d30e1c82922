/*
 * Turns the -identify and -user settings into requests on a server connection and builds the error
 * texts the tools print. toolIdentify first identifies, then goes by the name the connection
 * reports, not the one typed; only a reported name that ends in "(system)" lets it shift to
 * another user. toolIdentifyCannotAsk splits the -identify text in the same way, so a run can end
 * before its question meets an input that cannot answer. Both read the shared settings, so the
 * command line must have been parsed before.
 */
#include "tools/upload/toolident.h"

#include <unistd.h>

#include <string>

#include "common/errorhandler/programerror.h"
#include "common/utils/charset.h"
#include "common/utils/environ.h"
#include "tools/upload/tooloptions.h"

namespace {

const char kSystem[] = "(system)";

bool endsWithSystem(const RString& user) {
    // sizeof counts the terminating zero: 9 - 1 = 8 characters are compared.
    const int n = int(sizeof kSystem) - 1;
    // The length test comes first, since a shorter name would put the pointer before the text's
    // start.
    return user.length() >= n && RString(user.c_str() + user.length() - n) == kSystem;
}

// The first run of characters that are neither '(' nor ')'.
RString bareName(const RString& user) {
    // Leading parentheses are skipped, so "(system)" alone gives "system", not an empty name.
    int start = 0;
    while (start < user.length() && (user[start] == '(' || user[start] == ')')) ++start;
    int end = start;
    while (end < user.length() && user[end] != '(' && user[end] != ')') ++end;
    // The second index is that of the last character kept: for "ann(system)" start is 0 and end is
    // 3, and substring(0, 2) gives "ann".
    return user.substring(start, end - 1);
}

}  // namespace

RString toolErrorText(int code) {
    // The text of code -n stands at index n - 1, so the order is fixed. The nullptr holds the
    // place of -16, which has no text; without it, every later code would give its neighbour's
    // text.
    static const char* const kTexts[] = {
        "Error in command-line arguments\nTry -help!",
        "Language not supported",
        "User not identified",
        "No object found",
        "More than one object found and option -mult not used",
        "Requested attribute not found in current object",
        "One of the collections not found",
        "Parent not found",
        "Document to replace not found",
        "File not found",
        "inserting document",
        "Attributes file not found",
        "Error in attributes file",
        "Object to replace is not a document",
        "qdupload failed",
        nullptr,
        "More than one parent exist (Specifiy a parent or use multiple)",
        "no local IP address found",
        "Command contwrite failed",
        "Command stopwrite failed",
        "Command stopserver failed",
        "qdmirror failed",
        "No parent specified",
        "qdcheckin failed",
        "qdcheckout failed",
        "qdrevert failed",
        "Document is already version-controlled",
    };
    const int count = int(sizeof kTexts / sizeof kTexts[0]);
    // The range is tested before the table is indexed: -27 reads the last entry, while 0, -28 and
    // the empty -16 get the general text.
    if (code <= -1 && code >= -count && kTexts[-code - 1]) return kTexts[-code - 1];
    return "no description for this error available";
}

RString unsupportedLanguageText(const RString& code, const SortedArray<RString>& codes) {
    RString text = toolErrorText(-2) + ": " + (code.isEmpty() ? RString("an empty code") : code) +
                   " (the language codes:";
    for (int i = 0; i < codes.count(); ++i) text += " " + codes[i];
    return text + ")";
}

void requireLanguage(const RString& code, const SortedArray<RString>& codes) {
    if (!codes.contains(code)) fatalError(unsupportedLanguageText(code, codes).c_str(), -2);
}

RString toolShiftPassword() {
    RString password = "WINDLOCK";
    Environ::getenv("QD_SHIFT_PASSWORD", password);
    return password;
}

void toolIdentifyWords(const RString& text, RString& name, RString& password) {
    CharSet blanks;
    blanks.set(" \t", 2);
    int position = 0;
    // Both are emptied first, so that a text with fewer than two words leaves no value of the
    // caller's behind.
    name = password = RString();
    // The first call moves position past the name, and the second goes on from there.
    text.nextToken(position, blanks, name);
    text.nextToken(position, blanks, password);
}

RString identifyWithoutTerminalText(const RString& name) {
    // A closed standard input is opened on /dev/null at the start, so
    // standard input is always there: it is a file, a pipe or a device
    // other than a terminal.
    const RString tail = " on a terminal, and standard input is not a terminal: -identify '" +
                         (name.isEmpty() ? RString("user") : name) +
                         " password' gives both without one";
    if (name.isEmpty()) return "-identify asks for the user name and the password" + tail;
    return "-identify " + name + " asks for the password" + tail;
}

bool toolIdentifyCannotAsk() {
    const ToolSettings& settings = toolSettings();
    if (!settings.flag(kOptIdentify)) return false;
    RString name, password;
    toolIdentifyWords(settings.string(kOptIdentify), name, password);
    // One missing word is enough to need a question: "-identify ann" read from a pipe gets the
    // line and true, while "ann" with a password gets false.
    if ((!name.isEmpty() && !password.isEmpty()) || ::isatty(STDIN_FILENO)) return false;
    printMessage(identifyWithoutTerminalText(name).c_str());
    return true;
}

RString toolIdentify(ToolStub& stub, std::istream& in, std::ostream& err, bool ask) {
    const ToolSettings& settings = toolSettings();
    const bool identify = ask && settings.flag(kOptIdentify);
    RString name, password;
    if (identify) {
        toolIdentifyWords(settings.string(kOptIdentify), name, password);
        if (name.isEmpty()) {
            err << "Username:" << std::flush;
            name.getline(in);
        }
        // An empty password is passed on as it is, because the connection asks for it itself.
        stub.identify_(false, name, password);
    }
    RString current = stub.user();
    // A failed identification is only reported. The run goes on as the user the server names, with
    // or without system rights.
    if (identify && current != name && current != name + kSystem)
        err << "Identification as user " << name << " not sucessful" << std::endl;
    const RString& shiftTo = settings.string(kOptUser);
    if (!shiftTo.isEmpty()) {
        if (endsWithSystem(current)) {
            // The shift uses the password of toolShiftPassword, not the one given with -identify.
            stub.identify_(false, shiftTo, toolShiftPassword());
            current = stub.user();
            const RString bare = endsWithSystem(current) ? bareName(current) : current;
            // After the shift the name is read again: "anonymous" is how a failed one shows.
            if (bare == "anonymous")
                err << "Error: cannot change identity to " << shiftTo << std::endl;
        } else {
            err << "user " << current
                << " has no system rights (no shifting of identification possible)" << std::endl;
        }
    }
    err << "You are identified as user " << current << std::endl << std::endl;
    return endsWithSystem(current) ? bareName(current) : current;
}

ObjectID toolObjectByNameOrId(ToolStub& stub, const RString& text) {
    // A "0x" text goes in as the second half with a first half of 0. An object whose name begins
    // with "0x" is therefore not looked up by name.
    if (text.startsWith("0x")) return stub.mapId(ObjectID(uint32_t(0)), ObjectID(text));
    ObjIdArray ids;
    stub.idsByQuery(RString("Name=") + text, ids);
    // Where several objects have the name, the first id of the answer is taken.
    return ids.count() > 0 ? ids[0] : ObjectID(uint32_t(0));
}
