#include "api/cplusplus/private/author_title.h"

#include "common/utils/verbose.h"

RString split_name_qualifier(const RString& text, bool& qualified) {
    const int parenthesis = text.index('(');
    qualified = parenthesis >= 0;
    return qualified ? RString(text.c_str(), parenthesis) : text;
}

ErrorPrivate author_bug(const OdStub& stub, Attributes& templ) {
    if (templ.contains(RString("Author"))) return ErrorPrivate();
    bool qualified = false;
    const RString head = split_name_qualifier(stub.user(), qualified);
    if (qualified) {
        QD_VERBOSE_TEXT("author_bug(): setting \"Author\" to \"" + head + "\"");
        templ.add(RString("Author"), head);
    }
    return ErrorPrivate();
}

ErrorPrivate make_title(const OdStub&, const Attributes& templ) {
    ErrorPrivate warnings;
    const AttributeEntry* titles = templ.get(RString("Title"));
    if (!titles) {
        QD_VERBOSE_TEXT("make_title(): no title in template");
        warnings.add(makeApiWarning(QD_API_NO_TITLE));
        return warnings;
    }
    for (int i = 0; i < titles->count(); ++i) {
        const RString& value = titles->value(i);
        if (value.index(':') != 2) {
            QD_VERBOSE_TEXT("make_title(): no language in title: " + value);
            warnings.add(makeApiWarning(QD_API_TITLE_WITHOUT_LANGUAGE, value));
        }
    }
    return warnings;
}
