#ifndef QD_API_CPLUSPLUS_PUBLIC_QD_API_CONTENT_H
#define QD_API_CPLUSPLUS_PUBLIC_QD_API_CONTENT_H

#include "api/cplusplus/public/qd_api_error.h"
#include "api/cplusplus/public/qd_api_string.h"

class ContentPrivate;

// A document's content as a readable byte stream. Copies share the stream:
// reading through one advances all of them.
class QD_API_Content {
  public:
    // A handle without stream.
    QD_API_Content();
    // A stream over the text.
    explicit QD_API_Content(const QD_API_String& text);
    // A stream over a local file.
    struct File {};
    QD_API_Content(File, const QD_API_String& path);
    // A stream over a local file the caller opened for reading, from its
    // start. The content reads through a duplicate of the descriptor, so
    // the caller's stays open; what it reads is the file that was opened,
    // whatever its name has been given to since.
    struct Descriptor {};
    QD_API_Content(Descriptor, int fd);
    QD_API_Content(const QD_API_Content& other);
    ~QD_API_Content();
    QD_API_Content& operator=(const QD_API_Content& other);

    // -1 when unknown.
    int length() const;
    int consumed() const;
    bool eof() const;
    bool ok() const;
    QD_API_Error error() const;
    // The count, 0 at the end, -1 on failure.
    int read(char* buffer, int n);

    // For the implementations.
    explicit QD_API_Content(const ContentPrivate& impl);
    ContentPrivate& impl_() const { return *impl__; }
    bool hasStream_() const;

  private:
    ContentPrivate* impl__;
};

#endif
