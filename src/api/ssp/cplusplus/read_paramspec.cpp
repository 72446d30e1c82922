#include "api/ssp/cplusplus/read_paramspec.h"

#include "api/ssp/cplusplus/read_spec.h"
#include "api/ssp/cplusplus/read_valuespecs.h"
#include "api/ssp/cplusplus/ssp_error.h"
#include "common/utils/verbose.h"

namespace {

enum Kind { NECESSITY, INOUT, DEFAULT, VALUES, RANGE, CAPTION, PROMPT, ORDER, KIND_COUNT };

const char* const kKindNames[KIND_COUNT] = {"necessity", "inout",   "default", "enum",
                                            "range",     "caption", "prompt",  "order"};
const int kDuplicateReasons[KIND_COUNT] = {3, 4, 5, 6, 7, 8, 9, 13};

}  // namespace

int SSP_ParamSpecReader::readOptional_(QDParseStream& stream, ErrorPrivate& result) {
    const QDParseStream saved = stream;
    const ErrorPrivate savedResult = result;
    const SSP_TypeSpec& type = target_.type();
    for (int kind = 0; kind < KIND_COUNT; ++kind) {
        stream = saved;
        result = savedResult;
        ErrorPrivate attempt;
        int otherTag = 0;
        switch (kind) {
            case NECESSITY: {
                SSP_NecessitySpec necessity;
                attempt = SSP_NecessitySpecReader(necessity).read(stream);
                otherTag = SSP_NecessitySpecReader::kModule;
                if (!attempt.error()) target_.necessity(necessity);
                break;
            }
            case INOUT: {
                SSP_InOutSpec inout;
                attempt = SSP_InOutSpecReader(inout).read(stream);
                otherTag = SSP_InOutSpecReader::kModule;
                if (!attempt.error()) target_.inout(inout);
                break;
            }
            case DEFAULT: {
                SSP_DefaultSpec def;
                attempt = SSP_DefaultSpecReader(def, type).read(stream);
                otherTag = SSP_DefaultSpecReader::kModule;
                if (!attempt.error()) target_.def(def);
                break;
            }
            case VALUES: {
                SSP_EnumSpec values(type);
                attempt = SSP_EnumSpecReader(values).read(stream);
                otherTag = SSP_EnumSpecReader::kModule;
                if (!attempt.error()) target_.values(values);
                break;
            }
            case RANGE: {
                SSP_RangeSpec range(type);
                attempt = SSP_RangeSpecReader(range).read(stream);
                otherTag = SSP_RangeSpecReader::kModule;
                if (!attempt.error()) target_.range(range);
                break;
            }
            case CAPTION: {
                SSP_CaptionSpec captions;
                attempt = SSP_CaptionSpecReader(captions).read(stream);
                otherTag = SSP_CaptionSpecReader::kModule;
                if (!attempt.error()) target_.captions(captions);
                break;
            }
            case PROMPT: {
                bool prompt = true;
                attempt = SSP_PromptSpecReader(prompt).read(stream);
                otherTag = SSP_PromptSpecReader::kModule;
                if (!attempt.error()) target_.prompt(prompt);
                break;
            }
            case ORDER: {
                int32_t order = 0;
                attempt = SSP_OrderSpecReader(order).read(stream);
                otherTag = SSP_OrderSpecReader::kModule;
                if (!attempt.error()) target_.order(order);
                break;
            }
        }
        if (attempt.error() && ssp_lastReasonIs(attempt, otherTag, 1)) continue;
        result.add(attempt);
        return attempt.error() ? -1 : kind;
    }
    stream = saved;
    result = savedResult;
    result.add(ssp_parse_error(kModule, 10, stream));
    return -1;
}

ErrorPrivate SSP_ParamSpecReader::read(QDParseStream& stream) {
    SSP_TypeSpec type;
    ErrorPrivate result = SSP_TypeSpecReader(type).read(stream);
    if (result.error()) {
        QD_VERBOSE_LINE("SSP_ParamSpecReader::read(): error reading <type-spec>");
        result.add(ssp_error(kModule, 1));
        return result;
    }
    RString name;
    result.add(SSP_NameSpecReader(name).read(stream));
    if (result.error()) {
        QD_VERBOSE_LINE("SSP_ParamSpecReader::read(): error reading <name-spec>");
        result.add(ssp_error(kModule, 2));
        return result;
    }
    target_ = SSP_ParamSpec();
    target_.type(type);
    target_.name(name);

    bool seen[KIND_COUNT] = {};
    for (;;) {
        QDWhiteReader().read(stream);
        const int c = stream.peek();
        if (c == '(') {
            // A duplicate must not overwrite the first item of its kind, so
            // the item is read into a scratch copy of the target.
            const int32_t savedPosition = stream.position();
            const SSP_ParamSpec before = target_;
            const int kind = readOptional_(stream, result);
            if (kind < 0) return result;
            if (seen[kind]) {
                target_ = before;
                QD_VERBOSE_LINE("SSP_ParamSpecReader::read(): duplicate <%s-spec> at pos %d",
                                kKindNames[kind], savedPosition);
                result.add(ssp_parse_error_at(kModule, kDuplicateReasons[kind], savedPosition));
                return result;
            }
            seen[kind] = true;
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

ErrorPrivate SSP_ParamSpecsReader::read(QDParseStream& stream) {
    QDWhiteReader().read(stream);
    int c = stream.get();
    if (c < 0) return ssp_parse_error(kModule, 1, stream);
    if (c != '(') {
        const char byte = static_cast<char>(c);
        return ssp_parse_error(kModule, 2, RString(&byte, 1), stream);
    }
    ErrorPrivate result;
    for (;;) {
        QDWhiteReader().read(stream);
        c = stream.peek();
        if (c < 0) {
            stream.get();
            result.add(ssp_parse_error(kModule, 1, stream));
            return result;
        }
        if (c == '(') {
            stream.get();
            SSP_ParamSpec spec;
            result.add(SSP_ParamSpecReader(spec, ")").read(stream));
            if (result.error()) {
                result.add(ssp_error(kModule, 3));
                return result;
            }
            QDWhiteReader().read(stream);
            c = stream.get();
            if (c < 0) {
                result.add(ssp_parse_error(kModule, 1, stream));
                return result;
            }
            if (c != ')') {
                const char byte = static_cast<char>(c);
                result.add(ssp_parse_error(kModule, 2, RString(&byte, 1), stream));
                return result;
            }
            result.add(target_.add(spec).impl_());
            if (result.error()) return result;
            continue;
        }
        QDWhiteReader().read(stream);
        c = stream.get();
        if (c < 0) {
            result.add(ssp_parse_error(kModule, 1, stream));
            return result;
        }
        if (c != ')') {
            const char byte = static_cast<char>(c);
            result.add(ssp_parse_error(kModule, 2, RString(&byte, 1), stream));
            return result;
        }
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
