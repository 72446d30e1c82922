#ifndef QD_API_SSP_CPLUSPLUS_READ_SPEC_H
#define QD_API_SSP_CPLUSPLUS_READ_SPEC_H

#include <cstdint>

#include "api/ssp/cplusplus/paramvocab.h"
#include "api/ssp/cplusplus/readwrite.h"
#include "api/ssp/cplusplus/typespec.h"

// Whether the error's last reason is source/code: how a caller recognises
// "an item with another tag stands here" and tries the next kind.
bool ssp_lastReasonIs(const ErrorPrivate& error, int source, int code);

// One item, "(" tag ":" value ")", with white space allowed inside but not
// before the "("; the value is read by the given reader. With an expected
// tag, another tag fails with 50006/5 (quote: the tag read, file: the one
// expected) before anything further is read.
class SSP_SpecReader : public QDReaderBase {
  public:
    enum { kModule = 50006 };
    SSP_SpecReader(RString& tag, QDReaderBase& valueReader, const RString& expected = RString())
        : tag_(tag), valueReader_(valueReader), expected_(expected) {}
    ErrorPrivate read(QDParseStream& stream) override;
    // Reads the item of the expected tag with the value reader; otherTag
    // tells whether it failed because the item has another tag (the reason
    // 50006/5 that lets a caller try the next kind).
    static ErrorPrivate readTagged(QDParseStream& stream, const RString& expected,
                                   QDReaderBase&& valueReader, bool& otherTag);

  private:
    RString& tag_;
    QDReaderBase& valueReader_;
    RString expected_;
};

// A type name, optionally with a "(class)" qualifier; validated before it
// is stored.
class SSP_TypeNameReader : public QDReaderBase {
  public:
    enum { kModule = 50500 };
    explicit SSP_TypeNameReader(SSP_TypeSpec& target) : target_(target) {}
    ErrorPrivate read(QDParseStream& stream) override;

  private:
    SSP_TypeSpec& target_;
};

// (Type: name)
class SSP_TypeSpecReader : public QDReaderBase {
  public:
    enum { kModule = 50007 };
    explicit SSP_TypeSpecReader(SSP_TypeSpec& target) : target_(target) {}
    ErrorPrivate read(QDParseStream& stream) override;

  private:
    SSP_TypeSpec& target_;
};

// (Name: tag)
class SSP_NameSpecReader : public QDReaderBase {
  public:
    enum { kModule = 50008 };
    explicit SSP_NameSpecReader(RString& name) : name_(name) {}
    ErrorPrivate read(QDParseStream& stream) override;

  private:
    RString& name_;
};

// (InOut: in|out|inout), the keyword in any case.
class SSP_InOutSpecReader : public QDReaderBase {
  public:
    enum { kModule = 50009 };
    explicit SSP_InOutSpecReader(SSP_InOutSpec& target) : target_(target) {}
    ErrorPrivate read(QDParseStream& stream) override;

  private:
    SSP_InOutSpec& target_;
};

// (Necessity: required|optional), the keyword in any case; marks the
// necessity as stated.
class SSP_NecessitySpecReader : public QDReaderBase {
  public:
    enum { kModule = 50011 };
    explicit SSP_NecessitySpecReader(SSP_NecessitySpec& target) : target_(target) {}
    ErrorPrivate read(QDParseStream& stream) override;

  private:
    SSP_NecessitySpec& target_;
};

// (Prompt: boolean)
class SSP_PromptSpecReader : public QDReaderBase {
  public:
    enum { kModule = 50011 };
    explicit SSP_PromptSpecReader(bool& target) : target_(target) {}
    ErrorPrivate read(QDParseStream& stream) override;

  private:
    bool& target_;
};

// (Order: integer); the number is stored as soon as it is read.
class SSP_OrderSpecReader : public QDReaderBase {
  public:
    enum { kModule = 20020 };
    explicit SSP_OrderSpecReader(int32_t& target) : target_(target) {}
    ErrorPrivate read(QDParseStream& stream) override;

  private:
    int32_t& target_;
};

#endif
