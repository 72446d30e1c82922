#include "api/ssp/cplusplus/read_spec.h"

#include "api/ssp/cplusplus/attribute_text.h"
#include "api/ssp/cplusplus/dc_names.h"
#include "api/ssp/cplusplus/read_scalars.h"
#include "api/ssp/cplusplus/ssp_error.h"
#include "common/utils/verbose.h"

bool ssp_lastReasonIs(const ErrorPrivate& error, int source, int code) {
    const UniversalError& reasons = error.reasons();
    if (reasons.count() == 0) return false;
    const UniversalErrorEntry& last = reasons[reasons.count() - 1];
    return last.source() == source && last.code() == code;
}

ErrorPrivate ssp_readExpected(QDParseStream& stream, int module, const SSP_ExpectedByte& expected) {
    const int c = stream.get();
    if (c == static_cast<unsigned char>(expected.byte)) return ssp_parse_ok();
    const bool atEnd = c < 0;
    QD_VERBOSE_LINE("%s", atEnd ? expected.endTrace : expected.otherTrace);
    return ssp_parse_error(module, atEnd ? expected.endReason : expected.otherReason, stream);
}

ErrorPrivate SSP_SpecReader::read(QDParseStream& stream) {
    ErrorPrivate result = ssp_readExpected(
        stream, kModule,
        {'(', 1, "SSP_SpecReader::read(): unexpected end right before the beginning", 2,
         "SSP_SpecReader::read(): '(' expected"});
    if (result.error()) return result;
    QDWhiteReader().read(stream);
    result = QDTagReader(tag_).read(stream);
    if (result.error()) {
        QD_VERBOSE_LINE("SSP_SpecReader::read(): error reading <tag>");
        result.add(ssp_parse_error(kModule, 6, stream));
        return result;
    }
    if (expected_.length() != 0 && tag_ != expected_) {
        result.add(ssp_parse_error_at(kModule, 5, stream.position(), tag_, expected_));
        return result;
    }
    QDWhiteReader().read(stream);
    result.add(ssp_readExpected(stream, kModule,
                                {':', 1, "SSP_SpecReader::read(): unexpected end (':' expected)", 3,
                                 "SSP_SpecReader::read(): ':' expected"}));
    if (result.error()) return result;
    QDWhiteReader().read(stream);
    result.add(valueReader_.read(stream));
    if (result.error()) {
        QD_VERBOSE_LINE("SSP_SpecReader::read(): failed reading value part");
        result.add(ssp_error(kModule, 7));
        return result;
    }
    QDWhiteReader().read(stream);
    result.add(ssp_readExpected(stream, kModule,
                                {')', 4, "SSP_SpecReader::read(): unexpected end (')' expected)", 4,
                                 "SSP_SpecReader::read(): ')' expected"}));
    return result;
}

ErrorPrivate SSP_SpecReader::readTagged(QDParseStream& stream, const RString& expected,
                                        QDReaderBase&& valueReader, bool& otherTag) {
    RString tag;
    ErrorPrivate result = SSP_SpecReader(tag, valueReader, expected).read(stream);
    otherTag = result.error() && ssp_lastReasonIs(result, kModule, 5);
    if (otherTag) {
        QD_VERBOSE_LINE("SSP_SpecReader::readTagged(): not a <%s-spec> (tag was: %s)",
                        expected.c_str(), tag.c_str());
    }
    return result;
}

namespace {
// The type code of a type name, 0 when there is none ("undefined" has no
// name in the text).
int32_t typeCode(const RString& name) {
    for (int32_t code = 1; code <= SSP_Type::kLastCode; ++code)
        if (SSP_Type::string(code) == name) return code;
    return SSP_Type::T_UNDEF;
}
}  // namespace

ErrorPrivate SSP_TypeNameReader::read(QDParseStream& stream) {
    RString name;
    ErrorPrivate result = QDTagReader(name).read(stream);
    if (result.error()) {
        result.add(ssp_parse_error(kModule, 1, stream));
        return result;
    }
    QDWhiteReader().read(stream);
    const int32_t code = typeCode(name);
    if (code == SSP_Type::T_UNDEF) {
        QD_VERBOSE_LINE("SSP_TypeNameReader::read(): unknown type \"%s\"", name.c_str());
        result.add(ssp_parse_error(kModule, 3, name, stream));
        return result;
    }
    RString className;
    const QDParseStream saved = stream;
    if (stream.get() == '(') {
        QDWhiteReader().read(stream);
        result.add(QDTagReader(className).read(stream));
        if (result.error()) {
            result.add(ssp_parse_error(kModule, 1, stream));
            return result;
        }
        QDWhiteReader().read(stream);
        if (stream.get() != ')') {
            QD_VERBOSE_LINE("SSP_TypeNameReader::read(): expecting ')'");
            result.add(ssp_parse_error(kModule, 2, stream));
            return result;
        }
    } else {
        stream = saved;
    }
    const SSP_TypeSpec read(code, className);
    result.add(read.validate());
    if (!result.error()) target_ = read;
    return result;
}

ErrorPrivate SSP_TypeSpecReader::read(QDParseStream& stream) {
    bool otherTag = false;
    ErrorPrivate result =
        SSP_SpecReader::readTagged(stream, dc_kwType, SSP_TypeNameReader(target_), otherTag);
    if (!result.error()) return result;
    result.add(ssp_parse_error(kModule, otherTag ? 1 : 2, stream));
    return result;
}

ErrorPrivate SSP_NameSpecReader::read(QDParseStream& stream) {
    RString name;
    bool otherTag = false;
    ErrorPrivate result =
        SSP_SpecReader::readTagged(stream, dc_kwName, QDTagReader(name), otherTag);
    if (!result.error()) {
        target_ = name;
        return result;
    }
    if (otherTag) return ssp_parse_error(kModule, 1, stream);
    result.add(ssp_error(kModule, 2));
    return result;
}

ErrorPrivate SSP_InOutSpecReader::read(QDParseStream& stream) {
    RString word;
    bool otherTag = false;
    ErrorPrivate result =
        SSP_SpecReader::readTagged(stream, dc_kwInOut, QDTagReader(word), otherTag);
    if (result.error()) {
        if (otherTag) result.add(ssp_parse_error(kModule, 1, stream));
        return result;
    }
    const RString keyword = ssp_lowered(word);
    if (keyword == dc_in) {
        target_.direction = SSP_InOutSpec::S_IN;
    } else if (keyword == dc_out) {
        target_.direction = SSP_InOutSpec::S_OUT;
    } else if (keyword == dc_inout) {
        target_.direction = SSP_InOutSpec::S_INOUT;
    } else {
        QD_VERBOSE_LINE(
            "SSP_InOutSpecReader::read(): possible values are: \"in\", \"out\", \"inout\" (was: "
            "%s)",
            keyword.c_str());
        result.add(ssp_parse_error(kModule, 2, stream));
    }
    return result;
}

ErrorPrivate SSP_NecessitySpecReader::read(QDParseStream& stream) {
    RString word;
    bool otherTag = false;
    ErrorPrivate result =
        SSP_SpecReader::readTagged(stream, dc_kwNecessity, QDTagReader(word), otherTag);
    if (result.error()) {
        if (otherTag) return ssp_parse_error(kModule, 1, stream);
        return result;
    }
    const RString keyword = ssp_lowered(word);
    if (keyword == dc_required) {
        target_.necessity = SSP_NecessitySpec::REQUIRED;
    } else if (keyword == dc_optional) {
        target_.necessity = SSP_NecessitySpec::OPTIONAL;
    } else {
        QD_VERBOSE_LINE("SSP_NecessitySpecReader::read(): invalid necessity \"%s)",
                        keyword.c_str());
        result.add(ssp_parse_error(kModule, 2, stream));
        return result;
    }
    target_.given = true;
    return result;
}

ErrorPrivate SSP_PromptSpecReader::read(QDParseStream& stream) {
    bool prompt = true;
    bool otherTag = false;
    ErrorPrivate result =
        SSP_SpecReader::readTagged(stream, dc_kwPrompt, QDBooleanReader(prompt), otherTag);
    if (!result.error()) {
        target_ = prompt;
        return result;
    }
    if (otherTag) return ssp_parse_error(kModule, 1, stream);
    return result;
}

ErrorPrivate SSP_OrderSpecReader::read(QDParseStream& stream) {
    bool otherTag = false;
    ErrorPrivate result =
        SSP_SpecReader::readTagged(stream, dc_kwOrder, QDIntegerReader(target_), otherTag);
    if (!result.error()) return result;
    if (otherTag) return ssp_parse_error(kModule, 1, stream);
    result.add(ssp_error(kModule, 2));
    return result;
}

ErrorPrivate ssp_readTypeAndName(QDParseStream& stream, int module, const char* typeTrace,
                                 const char* nameTrace, SSP_TypeSpec& type, RString& name) {
    ErrorPrivate result = SSP_TypeSpecReader(type).read(stream);
    if (result.error()) {
        QD_VERBOSE_LINE("%s", typeTrace);
        result.add(ssp_error(module, 1));
        return result;
    }
    result.add(SSP_NameSpecReader(name).read(stream));
    if (result.error()) {
        QD_VERBOSE_LINE("%s", nameTrace);
        result.add(ssp_error(module, 2));
    }
    return result;
}
