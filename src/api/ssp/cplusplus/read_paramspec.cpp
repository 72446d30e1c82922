#include "api/ssp/cplusplus/read_paramspec.h"

#include "api/ssp/cplusplus/read_spec.h"
#include "api/ssp/cplusplus/read_valuespecs.h"
#include "api/ssp/cplusplus/ssp_error.h"
#include "common/utils/verbose.h"

namespace {

enum Kind { NECESSITY, INOUT, DEFAULT, VALUES, RANGE, CAPTION, PROMPT, ORDER, KIND_COUNT };

const SSP_OptionalKind kKinds[KIND_COUNT] = {
    {"necessity", 3, SSP_NecessitySpecReader::kModule},
    {"inout", 4, SSP_InOutSpecReader::kModule},
    {"default", 5, SSP_DefaultSpecReader::kModule},
    {"enum", 6, SSP_EnumSpecReader::kModule},
    {"range", 7, SSP_RangeSpecReader::kModule},
    {"caption", 8, SSP_CaptionSpecReader::kModule},
    {"prompt", 9, SSP_PromptSpecReader::kModule},
    {"order", 13, SSP_OrderSpecReader::kModule},
};

template <typename Keep>
ErrorPrivate keepWhenParsed(const ErrorPrivate& said, bool store, Keep keep) {
    if (!said.error() && store) keep();
    return said;
}

}  // namespace

// One row a kind: the scratch item, the reader that fills it, and the
// target's setter that takes it when it parsed and is to be stored.
#define SSP_PARAM_KIND_(kind, item, reader, setter)                                          \
    case kind: {                                                                             \
        item;                                                                                \
        return keepWhenParsed(reader.read(stream), store, [&] { target_.setter(scratch); }); \
    }

ErrorPrivate SSP_ParamSpecReader::readKind_(int kind, QDParseStream& stream, bool store) {
    const SSP_TypeSpec& type = target_.type();
    switch (kind) {
        // clang-format off
        SSP_PARAM_KIND_(NECESSITY, SSP_NecessitySpec scratch, SSP_NecessitySpecReader(scratch), necessity)
        SSP_PARAM_KIND_(INOUT, SSP_InOutSpec scratch, SSP_InOutSpecReader(scratch), inout)
        SSP_PARAM_KIND_(DEFAULT, SSP_DefaultSpec scratch, SSP_DefaultSpecReader(scratch, type), def)
        SSP_PARAM_KIND_(VALUES, SSP_EnumSpec scratch(type), SSP_EnumSpecReader(scratch), values)
        SSP_PARAM_KIND_(RANGE, SSP_RangeSpec scratch(type), SSP_RangeSpecReader(scratch), range)
        SSP_PARAM_KIND_(CAPTION, SSP_CaptionSpec scratch, SSP_CaptionSpecReader(scratch), captions)
        SSP_PARAM_KIND_(PROMPT, bool scratch = true, SSP_PromptSpecReader(scratch), prompt)
        SSP_PARAM_KIND_(ORDER, int32_t scratch = 0, SSP_OrderSpecReader(scratch), order)
        // clang-format on
    }
    return ssp_error(kModule, 10);
}
#undef SSP_PARAM_KIND_

ErrorPrivate SSP_ParamSpecReader::read(QDParseStream& stream) {
    SSP_TypeSpec type;
    RString name;
    ErrorPrivate result = ssp_readTypeAndName(
        stream, kModule, "SSP_ParamSpecReader::read(): error reading <type-spec>",
        "SSP_ParamSpecReader::read(): error reading <name-spec>", type, name);
    if (result.error()) return result;
    target_ = SSP_ParamSpec();
    target_.type(type);
    target_.name(name);

    bool seen[KIND_COUNT] = {};
    for (;;) {
        QDWhiteReader().read(stream);
        const int c = stream.peek();
        if (c == '(') {
            const int kind = ssp_readOptionalItem(
                stream, kModule, 10, "SSP_ParamSpecReader::read()", kKinds, seen, KIND_COUNT,
                [this](int item, QDParseStream& at, bool store) {
                    return readKind_(item, at, store);
                },
                result);
            if (kind < 0) return result;
            continue;
        }
        if (c < 0) {
            if (delimiters_.length() != 0) {
                QD_VERBOSE_LINE("SSP_ParamSpecReader::read(QDParseStream&): unexpected eof");
                result.add(ssp_parse_error_at(kModule, 12, stream.position() + 1, delimiters_));
                return result;
            }
            QD_VERBOSE_LINE("SSP_ParamSpecReader::read(QDParseStream&): eof and ok");
            break;
        }
        if (delimiters_.index(static_cast<char>(c)) >= 0 && c != 0) {
            QD_VERBOSE_LINE(
                "SSP_ParamSpecReader::read(QDParseStream&): char %d is a valid delimiter, ok", c);
            break;
        }
        QD_VERBOSE_LINE("SSP_ParamSpecReader::read(QDParseStream&): char %d no valid delimiter", c);
        result.add(ssp_parse_error_at(kModule, 10, stream.position() + 1));
        return result;
    }
    result.add(target_.validate());
    return result;
}

bool SSP_ParamSpecsReader::readListByte_(QDParseStream& stream, char expected,
                                         ErrorPrivate& result) {
    QDWhiteReader().read(stream);
    const int c = stream.get();
    if (c < 0) {
        result.add(ssp_parse_error(kModule, 1, stream));
        return false;
    }
    if (c != expected) {
        const char byte = static_cast<char>(c);
        result.add(ssp_parse_error(kModule, 2, RString(&byte, 1), stream));
        return false;
    }
    return true;
}

ErrorPrivate SSP_ParamSpecsReader::read(QDParseStream& stream) {
    ErrorPrivate result;
    if (!readListByte_(stream, '(', result)) return result;
    for (;;) {
        QDWhiteReader().read(stream);
        // Anything but the next parameter must be the closing ")".
        if (stream.peek() == '(') {
            stream.get();
            SSP_ParamSpec spec;
            result.add(SSP_ParamSpecReader(spec, ")").read(stream));
            if (result.error()) {
                result.add(ssp_error(kModule, 3));
                return result;
            }
            if (!readListByte_(stream, ')', result)) return result;
            result.add(target_.add(spec).impl_());
            if (result.error()) return result;
            continue;
        }
        if (!readListByte_(stream, ')', result)) return result;
        target_.sort();
        return result;
    }
}

ErrorPrivate SSP_ParamSpecsReader::readValues(const Array<RString>& values) {
    ErrorPrivate result;
    for (int i = 0; i < values.count(); ++i) {
        SSP_ParamSpec spec;
        QDParseStream stream(values[i]);
        result.add(SSP_ParamSpecReader(spec).read(stream));
        if (result.error()) break;
        result.add(target_.add(spec).impl_());
        if (result.error()) break;
    }
    target_.sort();
    return result;
}
