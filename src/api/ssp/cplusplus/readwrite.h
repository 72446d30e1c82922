#ifndef QD_API_SSP_CPLUSPLUS_READWRITE_H
#define QD_API_SSP_CPLUSPLUS_READWRITE_H

#include "api/cplusplus/private/error_private.h"
#include "api/ssp/cplusplus/parsestream.h"
#include "common/utils/str.h"

// The bases of the definition text readers and writers. A reader is made over
// what it fills, reads once and is dropped; a writer appends its text.
class QDReaderBase {
  public:
    virtual ~QDReaderBase() = default;
    virtual ErrorPrivate read(QDParseStream& stream) = 0;
};

class QDWriterBase {
  public:
    virtual ~QDWriterBase() = default;
    virtual ErrorPrivate write(RString& out) = 0;
};

// Skips white space (C locale), collecting it into the sink when given.
class QDWhiteReader : public QDReaderBase {
  public:
    QDWhiteReader() = default;
    explicit QDWhiteReader(RString* sink) : sink_(sink) {}
    ErrorPrivate read(QDParseStream& stream) override;

  private:
    RString* sink_ = nullptr;
};

// A tag: a letter or "_", then letters, digits and "_". Appends the tag.
class QDTagReader : public QDReaderBase {
  public:
    enum { kModule = 50004 };
    explicit QDTagReader(RString& tag) : tag_(tag) {}
    ErrorPrivate read(QDParseStream& stream) override;

  private:
    RString& tag_;
};

// Appends the text after checking with the tag reader that it is a tag.
class QDTagWriter : public QDWriterBase {
  public:
    explicit QDTagWriter(const RString& tag) : tag_(tag) {}
    ErrorPrivate write(RString& out) override;

  private:
    RString tag_;
};

#endif
