#include "api/ssp/cplusplus/read_valuespecs.h"

#include "api/ssp/cplusplus/dc_names.h"
#include "api/ssp/cplusplus/read_scalars.h"
#include "api/ssp/cplusplus/read_spec.h"
#include "api/ssp/cplusplus/read_value.h"
#include "api/ssp/cplusplus/ssp_error.h"
#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

namespace {
// Zero or more items, each after optional white space, up to the first byte
// that is not "(": each is read by the reader made over a fresh item and
// appended to the list.
template <class Item, class MakeReader>
ErrorPrivate readItemList(QDParseStream& stream, Array<Item>& list, MakeReader makeReader) {
    for (;;) {
        QDWhiteReader().read(stream);
        if (stream.peek() != '(') return ssp_parse_ok();
        Item item;
        ErrorPrivate result = makeReader(item).read(stream);
        if (result.error()) return result;
        list.append(item);
    }
}

// Reads the item of the expected tag with the value reader. An item of
// another tag fails with module/1 alone, after the trace line "<reader>::
// read(): not a <<item>-spec> (..)" where a reader is named.
ErrorPrivate readItem(QDParseStream& stream, const RString& expected, QDReaderBase& valueReader,
                      int module, const char* reader = nullptr, const char* item = nullptr) {
    RString tag;
    ErrorPrivate result = SSP_SpecReader(tag, valueReader, expected).read(stream);
    if (!result.error() || !ssp_lastReasonIs(result, SSP_SpecReader::kModule, 5)) return result;
    if (reader != nullptr)
        QD_VERBOSE_LINE("%s::read(): not a <%s-spec> (tag was: %s)", reader, item, tag.c_str());
    return ssp_parse_error(module, 1, stream);
}

// Adds the items to the target in order, up to the first one it refuses.
template <class Target, class Item>
void addEach(Target& target, const Array<Item>& items, ErrorPrivate& result) {
    for (int i = 0; i < items.count(); ++i) {
        result.add(target.add(items[i]));
        if (result.error()) return;
    }
}

// Items whose values are read with the target's type need a defined type
// (a fatal assertion after the text otherwise).
void assertTypeDefined(const SSP_TypeSpec& type, const char* text) {
    if (type.type() != SSP_Type::T_UNDEF) return;
    RString message(text);
    message += SSP_Type::string(type.type());
    QD_FAIL(message.c_str());
}

}  // namespace

ErrorPrivate SSP_CaptionReader::read(QDParseStream& stream) {
    RString tag;
    RString text;
    QDStringReader valueReader(text);
    ErrorPrivate result = SSP_SpecReader(tag, valueReader).read(stream);
    if (result.error()) return result;
    const QDLanguage language(tag);
    if (language.isEmpty()) return ssp_parse_error(kModule, 1, tag, stream);
    target_ = SSP_Caption(language, text);
    return result;
}

ErrorPrivate SSP_CaptionListReader::read(QDParseStream& stream) {
    return readItemList(stream, captions_,
                        [](SSP_Caption& item) { return SSP_CaptionReader(item); });
}

ErrorPrivate SSP_CaptionSpecReader::read(QDParseStream& stream) {
    Array<SSP_Caption> captions;
    SSP_CaptionListReader listReader(captions);
    ErrorPrivate result =
        readItem(stream, dc_kwCaption, listReader, kModule, "SSP_CaptionSpecReader", "caption");
    if (result.error()) return result;
    addEach(target_, captions, result);
    return result;
}

ErrorPrivate ssp_readCaptionText(const RString& text, int module, int reason,
                                 SSP_CaptionSpec& captions) {
    Array<SSP_Caption> items;
    QDParseStream stream(text);
    ErrorPrivate result = SSP_CaptionListReader(items).read(stream);
    if (result.error()) {
        result.add(ssp_reason(module, reason, text));
        return result;
    }
    addEach(captions, items, result);
    return result;
}

// After the first marker: the second one, a name, and two closing markers.
// The reasons name the marker: 2 to 5 for "%", 6 to 9 for "@".
ErrorPrivate SSP_DefaultValueReader::readFillName_(QDParseStream& stream, char marker,
                                                   RString& name) {
    const int base = marker == '%' ? 0 : 4;
    stream.get();
    int c = stream.get();
    if (c < 0) {
        QD_VERBOSE_LINE("SSP_DefaultValueReader::read(): unexpected end after first leadin '%c'",
                        marker);
        return ssp_parse_error(kModule, 1, stream);
    }
    if (c != marker) {
        QD_VERBOSE_LINE("SSP_DefaultValueReader::read(): second leadin '%c' expected", marker);
        return ssp_parse_error(kModule, base + 3, stream);
    }
    RString read;
    ErrorPrivate result = QDTagReader(read).read(stream);
    if (result.error()) {
        QD_VERBOSE_LINE("SSP_DefaultValueReader::read(): error reading fill-in name");
        result.add(ssp_error(kModule, base + 2));
        return result;
    }
    const char* const which[] = {"first", "second"};
    const int reasons[] = {base + 4, base + 5};
    for (int i = 0; i < 2; ++i) {
        c = stream.get();
        if (c < 0) {
            QD_VERBOSE_LINE(
                "SSP_DefaultValueReader::read(): unexpected end before %s leadout "
                "'%c'",
                which[i], marker);
            return ssp_parse_error(kModule, 1, stream);
        }
        if (c != marker) {
            QD_VERBOSE_LINE("SSP_DefaultValueReader::read(): %s leadout '%c' expected", which[i],
                            marker);
            return ssp_parse_error(kModule, reasons[i], stream);
        }
    }
    name = read;
    return result;
}

ErrorPrivate SSP_DefaultValueReader::read(QDParseStream& stream) {
    const int c = stream.peek();
    if (c < 0) {
        QD_VERBOSE_LINE("SSP_DefaultValueReader::read(): unexpected end");
        return ssp_parse_error(kModule, 1, stream);
    }
    if (c == '%') return readFillName_(stream, '%', memberName_);
    if (c == '@') return readFillName_(stream, '@', systemName_);
    return SSP_ValueReader(value_, type_, stringForm_).read(stream);
}

ErrorPrivate SSP_DefaultSpecReader::read(QDParseStream& stream) {
    SSP_ValuePtr value;
    RString memberName;
    RString systemName;
    SSP_DefaultValueReader valueReader(value, type_, memberName, systemName, 0);
    ErrorPrivate result = readItem(stream, dc_kwDefault, valueReader, kModule);
    if (result.error()) return result;
    if (value.ok()) {
        target_ = SSP_DefaultSpec(value);
        return result;
    }
    QD_ASSERT(memberName.length() != 0 || systemName.length() != 0,
              "SSP_DefaultSpecReader::read(): neither fill-member nor fill-system nor a real "
              "value read");
    target_ = SSP_DefaultSpec();
    if (memberName.length() != 0)
        target_.fill_member(memberName);
    else
        target_.fill_system(systemName);
    return result;
}

ErrorPrivate SSP_NamedValueReader::read(QDParseStream& stream) {
    ErrorPrivate result = ssp_readExpected(
        stream, kModule,
        {'(', 1, "SSP_NamedValueReader::read(): unexpected end right at the beginning", 2,
         "SSP_NamedValueReader::read(): '(' expected"});
    if (result.error()) return result;
    QDWhiteReader().read(stream);
    SSP_ValuePtr value;
    result = SSP_ValueReader(value, type_, 0).read(stream);
    if (result.error()) return result;
    QD_ASSERT(value.ok(), "SSP_NamedValueReader::read(): read nil value of type");
    QDWhiteReader().read(stream);

    // Captions are optional: an item that does not read as captions is left
    // for the closing parenthesis to refuse.
    const QDParseStream saved = stream;
    SSP_CaptionSpec captions;
    if (SSP_CaptionSpecReader(captions).read(stream).error()) {
        stream = saved;
        captions = SSP_CaptionSpec();
    }
    QDWhiteReader().read(stream);
    ErrorPrivate closing = ssp_readExpected(
        stream, kModule,
        {')', 1, "SSP_NamedValueReader::read(): unexpected end right before the end", 3,
         "SSP_NamedValueReader::read(): ')' expected"});
    if (closing.error()) return closing;
    target_ = SSP_NamedValue(value, captions);
    return result;
}

ErrorPrivate SSP_NamedValueListReader::read(QDParseStream& stream) {
    return readItemList(stream, list_,
                        [this](SSP_NamedValue& item) { return SSP_NamedValueReader(item, type_); });
}

SSP_EnumSpecReader::SSP_EnumSpecReader(SSP_EnumSpec& target) : QDTargetReader(target) {
    assertTypeDefined(target,
                      "SSP_EnumSpecReader::SSP_EnumSpecReader(): cannot read an enum of type ");
}

ErrorPrivate SSP_EnumSpecReader::read(QDParseStream& stream) {
    Array<SSP_NamedValue> entries;
    SSP_NamedValueListReader listReader(entries, target_);
    ErrorPrivate result = readItem(stream, dc_kwValues, listReader, kModule);
    if (result.error()) return result;
    addEach(target_, entries, result);
    return result;
}

ErrorPrivate SSP_RangeReader::readBound_(QDParseStream& stream, const RString& keyword, int reason,
                                         SSP_ValuePtr& bound) {
    const QDParseStream saved = stream;
    RString word;
    if (!QDTagReader(word).read(stream).error()) {
        word.toLower();
        if (word == keyword) {
            bound = SSP_ValuePtr();
            return ssp_parse_ok();
        }
        QD_VERBOSE_LINE("SSP_RangeReader::read(): read tag %s, ok, but expected \"%s\"",
                        word.c_str(), keyword.c_str());
        return ssp_error(kModule, reason, word, keyword);
    }
    stream = saved;
    ErrorPrivate result = SSP_ValueReader(bound, type_, 0).read(stream);
    if (result.error())
        QD_VERBOSE_LINE("SSP_RangeReader::read(): %s bound neither %s nor a correct value",
                        reason == 1 ? "lower" : "upper", keyword.c_str());
    return result;
}

ErrorPrivate SSP_RangeReader::read(QDParseStream& stream) {
    QDWhiteReader().read(stream);
    SSP_ValuePtr lower;
    SSP_ValuePtr upper;
    ErrorPrivate result = readBound_(stream, dc_maxneg, 1, lower);
    if (result.error()) return result;
    QDWhiteReader().read(stream);
    const int c = stream.get();
    if (c < 0) {
        QD_VERBOSE_LINE("SSP_RangeReader::read(): premature end after lower bound");
        return ssp_error(kModule, 2);
    }
    if (c != '-') {
        QD_VERBOSE_LINE("SSP_RangeReader::read(): '-' expected");
        return ssp_error(kModule, 3);
    }
    QDWhiteReader().read(stream);
    result = readBound_(stream, dc_maxpos, 4, upper);
    if (result.error()) return result;
    lower_ = lower;
    upper_ = upper;
    return result;
}

SSP_RangeSpecReader::SSP_RangeSpecReader(SSP_RangeSpec& target) : QDTargetReader(target) {
    assertTypeDefined(target, "SSP_RangeSpecReader::SSP_RangeSpecReader(): type is ");
}

ErrorPrivate SSP_RangeSpecReader::read(QDParseStream& stream) {
    SSP_ValuePtr lower;
    SSP_ValuePtr upper;
    SSP_RangeReader boundsReader(lower, upper, target_);
    ErrorPrivate result =
        readItem(stream, dc_kwRange, boundsReader, kModule, "SSP_RangeSpecReader", "range");
    if (result.error()) return result;
    if (lower.ok()) result.add(target_.setLower(lower));
    if (!result.error() && upper.ok()) result.add(target_.setUpper(upper));
    if (!result.error()) result.add(target_.validate());
    return result;
}
