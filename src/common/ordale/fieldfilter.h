#ifndef QD_COMMON_ORDALE_FIELDFILTER_H
#define QD_COMMON_ORDALE_FIELDFILTER_H

#include "common/utils/array.h"
#include "common/utils/smartptr.h"
#include "common/utils/sortedarray.h"
#include "common/utils/str.h"

// Text filters that normalise attribute values into index terms.
class FieldFilter : public RefCountedMTSafe {
  public:
    virtual bool doIt(const RString& input, RString& output) = 0;
    virtual const char* className() const = 0;
};

typedef SmartPtr<FieldFilter> FieldFilterPtr;

// Decodes HTML character references to Latin-1.
class SGMLToISOFilter : public FieldFilter {
  public:
    bool doIt(const RString& input, RString& output) override;
    const char* className() const override { return "SGMLToISOFilter"; }
};

// Lower case, with references and Latin-1 letters transliterated to ASCII.
class SGMLISOToLowerASCIIFilter : public FieldFilter {
  public:
    bool doIt(const RString& input, RString& output) override;
    const char* className() const override { return "SGMLISOToLowerASCIIFilter"; }
};

// The input's words joined by single blanks; a word of pure ASCII is
// lower-cased, any other word is kept as it is.
class ASCIILowerFilter : public FieldFilter {
  public:
    bool doIt(const RString& input, RString& output) override;
    const char* className() const override { return "ASCIILowerFilter"; }
};

// Filters applied in order, each reading the output of the one before.
class FieldFilterList : public Array<FieldFilterPtr> {
  public:
    bool doIt(const RString& input, RString& output) const;
};

// One indexed attribute: how its values become index terms.
class FieldType {
  public:
    virtual const RString& name() const = 0;
    // Adds the terms of one value to terms (not cleared first); returns the
    // set's count.
    virtual int IndexPrepValue(const RString& value, SortedArray<RString>& terms) const;
    // The terms under which a query value is looked up.
    virtual int QueryPrepValue(const RString& value, SortedArray<RString>& terms) const {
        return IndexPrepValue(value, terms);
    }
    // The index that receives the terms.
    virtual const RString& indexName() const { return name(); }

  protected:
    ~FieldType() = default;
};

// Multilanguage text: values carry an optional two-letter prefix and a colon
// ("ge:Haus"); the prefix (this system's numbered-language codes) selects the
// filter list, and every term is the lower-cased prefix followed by a word.
class FMultiLanguageText : public FieldType {
  public:
    explicit FMultiLanguageText(const RString& name) : name_(name) {}
    virtual ~FMultiLanguageText() = default;

    const RString& name() const override { return name_; }
    int IndexPrepValue(const RString& value, SortedArray<RString>& terms) const override;

    static void addFilter(int languageNumber, const FieldFilterPtr& filter);
    static void setFilters(int languageNumber, const FieldFilterList& filters);
    static const FieldFilterList& filters(int languageNumber);

  private:
    RString name_;
};

#endif
