/*
 * Builds one table with the default language, the language codes and the attribute keys, and hands
 * out references into it. Every accessor goes through get(), whose first call runs build(); later
 * calls return the same table. Nothing changes or frees it afterwards, so the references stay
 * valid until the program ends.
 */
#include "common/communication/editconst.h"

#include "common/ordale/attributenames.h"

namespace {

struct Constants {
    RString defaultLanguage;
    SortedArray<RString> languages;
    RString titleKey;
    RString authorKey;
    RString timeCreatedKey;
    RString timeOpenKey;
    RString timeExpireKey;
    RString rightsKey;
    RString parentKey;
    RString keywordKey;
    RString positionKey;
};

// The order here does not matter, since the sorted array puts the codes in order as they are
// inserted.
const char* const LANGUAGE_CODES[] = {
    "en", "af", "bg", "cs", "cy", "da", "el", "eo", "eu", "fi", "fr", "ga", "gd", "ge",
    "hr", "hu", "it", "km", "kn", "kr", "jp", "mk", "nl", "no", "pl", "pt", "ro", "ru",
    "sh", "sk", "sl", "sp", "sq", "sr", "st", "sv", "th", "tr", "uk", "vi", "zh"};

// The names are pointers and are read when the table is built, so they must be set by then. The
// "=" belongs to the key that the record lookups search for.
RString key(const RString* name) {
    return *name + "=";
}

const Constants* build() {
    auto* c = new Constants;
    c->defaultLanguage = "en";
    for (const char* code : LANGUAGE_CODES) c->languages.insert(RString(code));
    c->titleKey = key(NAME_TITLE);
    c->authorKey = key(NAME_AUTHOR);
    c->timeCreatedKey = key(NAME_TIMECREATED);
    c->timeOpenKey = key(NAME_TIMEOPEN);
    c->timeExpireKey = key(NAME_TIMEEXPIRE);
    c->rightsKey = key(NAME_RIGHTS);
    c->parentKey = key(NAME_PARENT);
    c->keywordKey = key(NAME_KEYWORD);
    // Written out as a literal, with its "=", rather than made by key().
    c->positionKey = "Position=";
    return c;
}

// Built on first use, once, whichever thread or static constructor asks
// first: a program that never uses them does not pay for them at start.
const Constants& get() {
    static const Constants* const constants = build();
    return *constants;
}

}  // namespace

const RString& EditConst::defaultLanguage() {
    return get().defaultLanguage;
}
const SortedArray<RString>& EditConst::languages() {
    return get().languages;
}
const RString& EditConst::titleKey() {
    return get().titleKey;
}
const RString& EditConst::authorKey() {
    return get().authorKey;
}
const RString& EditConst::timeCreatedKey() {
    return get().timeCreatedKey;
}
const RString& EditConst::timeOpenKey() {
    return get().timeOpenKey;
}
const RString& EditConst::timeExpireKey() {
    return get().timeExpireKey;
}
const RString& EditConst::rightsKey() {
    return get().rightsKey;
}
const RString& EditConst::parentKey() {
    return get().parentKey;
}
const RString& EditConst::keywordKey() {
    return get().keywordKey;
}
const RString& EditConst::positionKey() {
    return get().positionKey;
}
