#ifndef QD_TOOLS_QDUPLOAD_APICONVERT_H
#define QD_TOOLS_QDUPLOAD_APICONVERT_H

#include "api/cplusplus/private/error_private.h"
#include "api/cplusplus/public/qd_api_error.h"
#include "api/cplusplus/public/qd_api_object.h"
#include "api/cplusplus/public/qd_api_string.h"
#include "common/server/attributes.h"
#include "common/utils/str.h"

// The small conversions between the uploader's own types and the client
// API's that every inserter and pass of qdupload needs.

// The module of the uploader's own reasons.
enum { kUploadSource = 80001 };
// The module of the content streams' reasons.
enum { kContentSource = 50002 };

inline QD_API_String apiString(const RString& text) {
    return QD_API_String(text);
}
inline RString plainString(const QD_API_String& text) {
    return text.impl_();
}

QD_API_Object apiObject(const Attributes& attributes);
const Attributes& objectAttributes(const QD_API_Object& object);
// The first value of the attribute, empty when absent.
RString objectValue(const QD_API_Object& object, const char* key);
// The object's stored name that differs from `name` only in letter case;
// empty when it holds `name` itself or no such name (see otherCaseSpelling).
RString otherCaseName(const QD_API_Object& object, const RString& name);

// The object holding just "strictreplace" = "true".
QD_API_Object strictReplaceParameters();

// An error reason of the uploader's module: the quote or the file set, all
// other fields at their defaults.
UniversalErrorEntry uploadReasonQuoting(int code, const RString& quote);
UniversalErrorEntry uploadReasonNaming(int code, const RString& file);

// The reasons of the result followed by one of the uploader's.
QD_API_Error errorWithReason(const QD_API_Error& result, const UniversalErrorEntry& reason);

// Every blank written "%20", as server names of local paths are.
RString blanksEscaped(const RString& text);

// One of the native stub's language codes ("ge" is German, "de" is not).
bool isLanguageCode(const RString& code);

// The title rule: a title whose part before its first ":" is a language code
// stays as it is; any other gets the language and ":" in front.
RString titleWithLanguage(const RString& title, const RString& language);

// Adds the lines of an object record to the list, up to the first line
// without "=".
void addRecordLines(Attributes& list, const RString& record);

// The text split at its first "=" (a text without one is a name with the
// empty value), added to the list.
void addNameValueText(Attributes& list, const RString& text);

// Removes from list every name that other holds.
void removeNamesOf(Attributes& list, const Attributes& other);

// When the side file gives a title, it replaces every title of the list.
void takeSideTitle(Attributes& list, const Attributes& side);

#endif
