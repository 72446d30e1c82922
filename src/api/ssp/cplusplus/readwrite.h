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

// A reader of one target it was made over and fills, with reasons of
// Module; the readers of single targets derive from it and add their read.
template <class Target, int Module>
class QDTargetReader : public QDReaderBase {
  public:
    enum { kModule = Module };
    explicit QDTargetReader(Target& target) : target_(target) {}

  protected:
    Target& target_;
};

// Declares the reader Name of one Target, with reasons of Module; its read
// is defined apart.
#define QD_TARGET_READER(Name, Target, Module)             \
    class Name : public QDTargetReader<Target, Module> {   \
      public:                                              \
        using QDTargetReader::QDTargetReader;              \
        ErrorPrivate read(QDParseStream& stream) override; \
    }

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

// Declares the writer Name of one Value written in a form chosen by an
// Option (quoted or not, which items), kept as option_; its write is
// defined apart.
#define QD_VALUE_WRITER_WITH(Name, Value, Option, option)                                    \
    class Name : public QDValueWriter<Value> {                                               \
      public:                                                                                \
        Name(const Value& value, Option option) : QDValueWriter(value), option##_(option) {} \
        ErrorPrivate write(RString& out) override;                                           \
                                                                                             \
      private:                                                                               \
        Option option##_;                                                                    \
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
QD_TARGET_READER(QDTagReader, RString, 50004);

#endif
