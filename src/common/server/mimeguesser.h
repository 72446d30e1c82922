#ifndef QD_COMMON_SERVER_MIMEGUESSER_H
#define QD_COMMON_SERVER_MIMEGUESSER_H

#include "common/utils/data.h"
#include "common/utils/str.h"

// Turns one of the server's older document types ("Image", "PostScript",
// "Scene", "Sound", "Movie") and the first bytes of the content into a MIME
// type and, for compressed content, a content encoding. Anything it cannot
// tell is "application/octet-stream".
class MimeGuesser {
  public:
    virtual ~MimeGuesser() = default;

    // The process-wide guesser, made on first use.
    static MimeGuesser& instance();
    // Deletes the current guesser and installs this one (owned from now on).
    static void setInstance(MimeGuesser* guesser);

    // Always true. Only the first twelve bytes are looked at; a test that
    // needs bytes beyond the content fails.
    virtual bool guess(const char* data, int length, const RString& typeName, RString& mimeType,
                       RString& encoding);
    bool guess(const DataPtr& data, const RString& typeName, RString& mimeType, RString& encoding);
    bool guess(const RString& data, const RString& typeName, RString& mimeType, RString& encoding);
};

#endif
