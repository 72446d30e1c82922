#include "api/ssp/cplusplus/read_memberspec.h"

#include "api/ssp/cplusplus/dc_names.h"
#include "api/ssp/cplusplus/read_spec.h"
#include "api/ssp/cplusplus/read_valuespecs.h"
#include "api/ssp/cplusplus/ssp_error.h"
#include "common/utils/verbose.h"

ErrorPrivate DC_AccessSpecReader::access(const RString& value, int32_t& out) {
    RString keyword(value.c_str(), value.length());
    keyword.toLower();
    for (int32_t code : {DC_AccessSpec::PUBLIC, DC_AccessSpec::PROTECTED, DC_AccessSpec::PRIVATE}) {
        if (keyword == DC_AccessSpec::string(code)) {
            out = code;
            return ssp_no_error();
        }
    }
    QD_VERBOSE_LINE(
        "DC_AccessSpecReader::access(): possible values are: \"public\", \"protected\", "
        "\"private\" (was: %s)",
        value.c_str());
    return ssp_error(kModule, 2, value);
}

ErrorPrivate DC_AccessSpecReader::read(QDParseStream& stream) {
    static const RString kAccess(RString::Constant, "Access");
    RString tag;
    RString word;
    QDTagReader valueReader(word);
    ErrorPrivate result = SSP_SpecReader(tag, valueReader, kAccess).read(stream);
    if (result.error()) {
        if (ssp_lastReasonIs(result, SSP_SpecReader::kModule, 5)) {
            QD_VERBOSE_LINE("DC_AccessSpecReader::read(): not a <access-spec> (tag was: %s)",
                            tag.c_str());
            result.add(ssp_parse_error(kModule, 1, stream));
        }
        return result;
    }
    return access(word, target_);
}

namespace {
enum Kind { ACCESS, DEFAULT, CAPTION, ORDER, KIND_COUNT };
const SSP_OptionalKind kKinds[KIND_COUNT] = {
    {"access", 3, DC_AccessSpecReader::kModule},
    {"default", 4, SSP_DefaultSpecReader::kModule},
    {"caption", 5, SSP_CaptionSpecReader::kModule},
    {"order", 7, SSP_OrderSpecReader::kModule},
};
}  // namespace

ErrorPrivate DC_MemberSpecReader::read(QDParseStream& stream) {
    SSP_TypeSpec type;
    RString name;
    ErrorPrivate result = ssp_readTypeAndName(
        stream, kModule, "DC_MemberSpecReader::read(): error reading first spec, <type-spec>",
        "DC_MemberSpecReader::read(): error reading second spec, <name-spec>", type, name);
    if (result.error()) return result;
    target_ = DC_MemberSpec(type, name);

    const auto readKind = [&](int kind, QDParseStream& at, bool store) {
        ErrorPrivate attempt;
        if (kind == ACCESS) {
            int32_t access = DC_AccessSpec::PRIVATE;
            attempt = DC_AccessSpecReader(access).read(at);
            if (!attempt.error() && store) target_.access(access);
        } else if (kind == DEFAULT) {
            SSP_DefaultSpec def;
            attempt = SSP_DefaultSpecReader(def, type).read(at);
            if (!attempt.error() && store) target_.def(def);
        } else if (kind == CAPTION) {
            SSP_CaptionSpec captions;
            attempt = SSP_CaptionSpecReader(captions).read(at);
            if (!attempt.error() && store) target_.captions(captions);
        } else {
            int32_t order = 0;
            attempt = SSP_OrderSpecReader(order).read(at);
            if (!attempt.error() && store) target_.order(order);
        }
        return attempt;
    };
    bool seen[KIND_COUNT] = {};
    for (;;) {
        QDWhiteReader().read(stream);
        if (stream.peek() < 0) {
            result.add(target_.validate());
            return result;
        }
        const int32_t position = stream.position();
        const int kind = ssp_readOptionalItem(stream, kModule, 6, "DC_MemberSpecReader::read()",
                                              kKinds, seen, KIND_COUNT, readKind, result);
        if (kind < 0) return result;
        QD_VERBOSE_LINE("DC_MemberSpecReader::read(): found a <%s-spec> at pos %d",
                        kKinds[kind].name, position);
    }
}
