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

// A writer of one value, kept as a copy; the writers of single values
// derive from it and add only their write.
template <class Value>
class QDValueWriter : public QDWriterBase {
  public:
    explicit QDValueWriter(const Value& value) : value_(value) {}

  protected:
    Value value_;
};

// Declares the writer Name of one Value; its write is defined apart.
#define QD_VALUE_WRITER(Name, Value)               \
    class Name : public QDValueWriter<Value> {     \
      public:                                      \
        using QDValueWriter::QDValueWriter;        \
        ErrorPrivate write(RString& out) override; \
    }

// Appends the text after checking with the tag reader that it is a tag.
QD_VALUE_WRITER(QDTagWriter, RString);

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

#endif
