#ifndef QD_API_SSP_CPLUSPLUS_WRITE_SPECS_H
#define QD_API_SSP_CPLUSPLUS_WRITE_SPECS_H

#include "api/ssp/cplusplus/captionspec.h"
#include "api/ssp/cplusplus/defaultspec.h"
#include "api/ssp/cplusplus/enumspec.h"
#include "api/ssp/cplusplus/paramspec.h"
#include "api/ssp/cplusplus/paramspecs.h"
#include "api/ssp/cplusplus/paramvocab.h"
#include "api/ssp/cplusplus/rangespec.h"
#include "api/ssp/cplusplus/readwrite.h"
#include "api/ssp/cplusplus/typespec.h"

// The writers of the definition text: one canonical form, "(" tag ": " value ")"
// with no other blanks. A writer that fails leaves out as it was.

// Frames any value: 50061/1 (quote: tag) when the tag is not a tag,
// 50061/2 when the value writer fails.
class SSP_SpecWriter : public QDWriterBase {
  public:
    enum { kModule = 50061 };
    SSP_SpecWriter(const RString& tag, QDWriterBase& valueWriter)
        : tag_(tag), valueWriter_(valueWriter) {}
    ErrorPrivate write(RString& out) override;

  private:
    RString tag_;
    QDWriterBase& valueWriter_;
};

class SSP_TypeSpecWriter : public QDWriterBase {
  public:
    explicit SSP_TypeSpecWriter(const SSP_TypeSpec& type) : type_(type.type(), type.className()) {}
    ErrorPrivate write(RString& out) override;

  private:
    SSP_TypeSpec type_;
};

class SSP_NameSpecWriter : public QDWriterBase {
  public:
    explicit SSP_NameSpecWriter(const RString& name) : name_(name) {}
    ErrorPrivate write(RString& out) override;

  private:
    RString name_;
};

// Writes nothing unless the necessity was stated.
class SSP_NecessitySpecWriter : public QDWriterBase {
  public:
    explicit SSP_NecessitySpecWriter(const SSP_NecessitySpec& necessity) : necessity_(necessity) {}
    ErrorPrivate write(RString& out) override;

  private:
    SSP_NecessitySpec necessity_;
};

class SSP_InOutSpecWriter : public QDWriterBase {
  public:
    explicit SSP_InOutSpecWriter(const SSP_InOutSpec& inout) : inout_(inout) {}
    ErrorPrivate write(RString& out) override;

  private:
    SSP_InOutSpec inout_;
};

// Writes only a literal default; fill defaults have no text here.
class SSP_DefaultSpecWriter : public QDWriterBase {
  public:
    explicit SSP_DefaultSpecWriter(const SSP_DefaultSpec& def) : def_(def) {}
    ErrorPrivate write(RString& out) override;

  private:
    SSP_DefaultSpec def_;
};

// Writes nothing for an empty enumeration.
class SSP_EnumSpecWriter : public QDWriterBase {
  public:
    explicit SSP_EnumSpecWriter(const SSP_EnumSpec& values) : values_(values) {}
    ErrorPrivate write(RString& out) override;

  private:
    SSP_EnumSpec values_;
};

// The items "(" value ")" one after the other; captions are not written.
class SSP_EnumWriter : public QDWriterBase {
  public:
    explicit SSP_EnumWriter(const SSP_EnumSpec& values) : values_(values) {}
    ErrorPrivate write(RString& out) override;

  private:
    SSP_EnumSpec values_;
};

class SSP_NamedValueWriter : public QDWriterBase {
  public:
    explicit SSP_NamedValueWriter(const SSP_NamedValue& entry) : entry_(entry) {}
    ErrorPrivate write(RString& out) override;

  private:
    SSP_NamedValue entry_;
};

// Writes nothing when neither bound is set.
class SSP_RangeSpecWriter : public QDWriterBase {
  public:
    explicit SSP_RangeSpecWriter(const SSP_RangeSpec& range) : range_(range) {}
    ErrorPrivate write(RString& out) override;

  private:
    SSP_RangeSpec range_;
};

// lower "-" upper, open bounds as "maxneg" and "maxpos".
class SSP_RangeWriter : public QDWriterBase {
  public:
    enum { kModule = 50063 };
    SSP_RangeWriter(const SSP_ValuePtr& lower, const SSP_ValuePtr& upper)
        : lower_(lower), upper_(upper) {}
    ErrorPrivate write(RString& out) override;

  private:
    SSP_ValuePtr lower_;
    SSP_ValuePtr upper_;
};

// Writes nothing without captions.
class SSP_CaptionSpecWriter : public QDWriterBase {
  public:
    explicit SSP_CaptionSpecWriter(const SSP_CaptionSpec& captions) : captions_(captions) {}
    ErrorPrivate write(RString& out) override;

  private:
    SSP_CaptionSpec captions_;
};

// The captions in language order, each (code: "text").
class SSP_CaptionListWriter : public QDWriterBase {
  public:
    explicit SSP_CaptionListWriter(const SSP_CaptionSpec& captions) : captions_(captions) {}
    ErrorPrivate write(RString& out) override;

  private:
    const SSP_CaptionSpec& captions_;
};

class SSP_CaptionWriter : public QDWriterBase {
  public:
    explicit SSP_CaptionWriter(const SSP_Caption& caption) : caption_(caption) {}
    ErrorPrivate write(RString& out) override;

  private:
    SSP_Caption caption_;
};

class SSP_PromptSpecWriter : public QDWriterBase {
  public:
    explicit SSP_PromptSpecWriter(const SSP_PromptSpec& prompt) : prompt_(prompt) {}
    ErrorPrivate write(RString& out) override;

  private:
    SSP_PromptSpec prompt_;
};

// Option bits of the parameter writers.
enum SSP_ParamSpecWriterOptions { SSP_WRITE_CAPTIONS = 1, SSP_WRITE_PROMPT = 2 };

// Type, name, stated necessity, direction, literal default, values, range,
// then captions and prompt as the options ask; never the order. 50065/1 for
// the undefined type.
class SSP_ParamSpecWriter : public QDWriterBase {
  public:
    enum { kModule = 50065 };
    SSP_ParamSpecWriter(const SSP_ParamSpec& spec, int options) : spec_(spec), options_(options) {}
    ErrorPrivate write(RString& out) override;

  private:
    SSP_ParamSpec spec_;
    int options_;
};

// "(" then "(" items ")" for each parameter in list order, then ")".
class SSP_ParamSpecsWriter : public QDWriterBase {
  public:
    SSP_ParamSpecsWriter(const SSP_ParamSpecs& specs, int options)
        : specs_(specs), options_(options) {}
    ErrorPrivate write(RString& out) override;

  private:
    SSP_ParamSpecs specs_;
    int options_;
};

#endif
