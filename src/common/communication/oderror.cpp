/*
 * Turns numeric error codes into English text and tells which states mean a lost server. Plain
 * codes are looked up in one table; the description function uses that table only for 0 to 511 and
 * otherwise picks a text by the class it extracts from the code. Both share one fallback text, so
 * a caller gets a printable string for an unknown code too.
 */
#include "common/communication/oderror.h"

#include "common/ordale/dcerror.h"
#include "common/ordale/ordale_error.h"

namespace {

const char NO_DESCRIPTION[] = "no description for this error available";

struct CodeText {
    int code;
    const char* text;
};

// Searched from the top by code, not indexed, so gaps are allowed: 32, 33 and 42 have no entry and
// yield the fallback text.
const CodeText CODE_TEXTS[] = {
    {0, "no error"},
    {1, "access denied"},
    {2, "no documents received"},
    {3, "no name-field in collection-object"},
    {4, "object is not a document"},
    {5, "no object received"},
    {6, "no collections received"},
    {7, "server not responding"},
    {8, "object not found"},
    {9, "attribute value not unique on server"},
    {10, "object not found, perhaps deleted"},
    {11, "object is not a collection"},
    {12, "collection not empty"},
    {13, "destination is not a collection"},
    {14, "source equal destination"},
    {15, "prior request not finished"},
    {16, "connection timed out"},
    {17, "entry in name-field not unique"},
    {18, "database is write-locked"},
    {19, "object locked"},
    {20, "change of basefield"},
    {21, "field not removed"},
    {22, "field exists"},
    {23, "syntax error in command"},
    {24, "no or wrong language specified"},
    {25, "wrong type in object"},
    {26, "wrong version"},
    {27, "no connection"},
    {28, "synchronisation error"},
    {29, "no path entry"},
    {30, "wrong path entry"},
    {31, "wrong password"},
    {34, "remote server not responding"},
    {35, "query overflow"},
    {36, "user break"},
    {37, "sorry not implemented"},
    {38, "wrong value"},
    {39, "insufficient funds"},
    {40, "reorganization in progress, try again later"},
    {41, "user limit exceeded"},
    {43, "object is user-locked by someone else"},
    {511, "undefined error"},
    {512, "error in fulltext server"},
    {1024, "error in document server"},
};

constexpr int FULLTEXT_CLASS = 2;
constexpr int DOCCACHE_CLASS = 4;

}  // namespace

bool isLostServerState(int state) {
    // Matches 7, 16 and 27 only. Code 34, a remote server not responding, does not count as lost.
    return state == OD_SERVER_NOT_RESPONDING || state == OD_CONNECTION_TIMED_OUT ||
           state == OD_NO_CONNECTION;
}

RString odErrorText(int code) {
    for (const CodeText& entry : CODE_TEXTS)
        if (entry.code == code) return entry.text;
    return NO_DESCRIPTION;
}

RString odErrorDescription(int code) {
    // The range check comes first, so 512 and 1024 never reach the table from here:
    // odErrorText(512) finds its entry, while this function goes by the class of 512.
    if (code >= 0 && code <= 511) return odErrorText(code);
    switch (Error::classId(code)) {
        case FULLTEXT_CLASS:
            // The full-text module has no texts of its own yet.
            return RString("Fulltext error: ") + "no descriptions yet";
        case DOCCACHE_CLASS:
            // The whole code is passed on, not just its class, so the document-cache text can
            // depend on the particular error.
            return RString("Document Cache error: ") + DcError(int32_t(code)).description(0);
        default:
            return NO_DESCRIPTION;
    }
}
