/*
 * Each function returns a reference to a list that is built on the first call and kept by a
 * function-local static. The language runs such an initialisation once, even when several threads
 * make the first call together.
 */
#include "api/ssp/cplusplus/builtin_captions.h"

namespace {

// Leaked on purpose: the lists are read until the very end of the process,
// by static destructors too.
const SSP_CaptionSpec& twoLanguages(const char* english, const char* german) {
    SSP_CaptionSpec* made = new SSP_CaptionSpec;
    made->add(SSP_Caption(QDLanguage("en"), english));
    made->add(SSP_Caption(QDLanguage("de"), german));
    return *made;
}

}  // namespace

const SSP_CaptionSpec& DC_CAPTION_SHOW_MEMBERS() {
    // The static is a reference, not an object, so no destructor is run for the list at exit.
    static const SSP_CaptionSpec& made = twoLanguages("Show Members", "Member anzeigen");
    return made;
}

const SSP_CaptionSpec& DC_CAPTION_EDIT_MEMBERS() {
    static const SSP_CaptionSpec& made = twoLanguages("Edit Members", "Member bearbeiten");
    return made;
}

const SSP_CaptionSpec& DC_CAPTION_INTO_COLLECTION() {
    static const SSP_CaptionSpec& made = twoLanguages("Into Collection", "In Collection");
    return made;
}

const SSP_CaptionSpec& DC_CAPTION_TITLE() {
    static const SSP_CaptionSpec& made = twoLanguages("Title", "Titel");
    return made;
}

// Both entries are made although the texts are equal, so this list has the same two languages as
// the others.
const SSP_CaptionSpec& DC_CAPTION_NAME_URL() {
    static const SSP_CaptionSpec& made = twoLanguages("Name (URL)", "Name (URL)");
    return made;
}

const SSP_CaptionSpec& DC_CAPTION_FILE() {
    static const SSP_CaptionSpec& made = twoLanguages("File", "Datei");
    return made;
}
