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
    // The value writer's text framed under the tag, appended to out.
    static ErrorPrivate frame(const RString& tag, QDWriterBase&& valueWriter, RString& out) {
        return SSP_SpecWriter(tag, valueWriter).write(out);
    }

  private:
    RString tag_;
    QDWriterBase& valueWriter_;
};

QD_VALUE_WRITER(SSP_TypeSpecWriter, SSP_TypeSpec);

QD_VALUE_WRITER(SSP_NameSpecWriter, RString);

// Writes nothing unless the necessity was stated.
QD_VALUE_WRITER(SSP_NecessitySpecWriter, SSP_NecessitySpec);

QD_VALUE_WRITER(SSP_InOutSpecWriter, SSP_InOutSpec);

// Writes only a literal default; fill defaults have no text here.
QD_VALUE_WRITER(SSP_DefaultSpecWriter, SSP_DefaultSpec);

// Writes nothing for an empty enumeration.
QD_VALUE_WRITER(SSP_EnumSpecWriter, SSP_EnumSpec);

// The items "(" value ")" one after the other; captions are not written.
QD_VALUE_WRITER(SSP_EnumWriter, SSP_EnumSpec);

QD_VALUE_WRITER(SSP_NamedValueWriter, SSP_NamedValue);

// Writes nothing when neither bound is set.
QD_VALUE_WRITER(SSP_RangeSpecWriter, SSP_RangeSpec);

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
QD_VALUE_WRITER(SSP_CaptionSpecWriter, SSP_CaptionSpec);

// The captions in language order, each (code: "text").
class SSP_CaptionListWriter : public QDWriterBase {
  public:
    explicit SSP_CaptionListWriter(const SSP_CaptionSpec& captions) : captions_(captions) {}
    ErrorPrivate write(RString& out) override;

  private:
    const SSP_CaptionSpec& captions_;
};

QD_VALUE_WRITER(SSP_CaptionWriter, SSP_Caption);

QD_VALUE_WRITER(SSP_PromptSpecWriter, SSP_PromptSpec);

// Option bits of the parameter writers.
enum SSP_ParamSpecWriterOptions { SSP_WRITE_CAPTIONS = 1, SSP_WRITE_PROMPT = 2 };

// Type, name, stated necessity, direction, literal default, values, range,
// then captions and prompt as the options ask; never the order. 50065/1 for
// the undefined type.
class SSP_ParamSpecWriter : public QDValueWriter<SSP_ParamSpec> {
  public:
    enum { kModule = 50065 };
    SSP_ParamSpecWriter(const SSP_ParamSpec& spec, int options)
        : QDValueWriter(spec), options_(options) {}
    ErrorPrivate write(RString& out) override;

  private:
    int options_;
};

// "(" then "(" items ")" for each parameter in list order, then ")".
QD_VALUE_WRITER_WITH(SSP_ParamSpecsWriter, SSP_ParamSpecs, int, options);

#endif
