#ifndef QD_API_SSP_CPLUSPLUS_BUILTIN_CAPTIONS_H
#define QD_API_SSP_CPLUSPLUS_BUILTIN_CAPTIONS_H

#include "api/ssp/cplusplus/captionspec.h"

// The captions of what the program builds itself: the generated show and
// edit methods and the parameters of the built-in constructors. Each list
// holds one English and one German text and is made at its first use (the
// language table they need is itself made on first use), then never
// changed: users copy it.
const SSP_CaptionSpec& DC_CAPTION_SHOW_MEMBERS();     // "Show Members" / "Member anzeigen"
const SSP_CaptionSpec& DC_CAPTION_EDIT_MEMBERS();     // "Edit Members" / "Member bearbeiten"
const SSP_CaptionSpec& DC_CAPTION_INTO_COLLECTION();  // "Into Collection" / "In Collection"
const SSP_CaptionSpec& DC_CAPTION_TITLE();            // "Title" / "Titel"
const SSP_CaptionSpec& DC_CAPTION_NAME_URL();         // "Name (URL)" in both languages
const SSP_CaptionSpec& DC_CAPTION_FILE();             // "File" / "Datei"

#endif
