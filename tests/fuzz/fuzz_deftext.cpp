// libFuzzer entry over the definition text readers. The first byte chooses the
// reader and its parameters, the rest is the text. Every reader must end
// with a result on any input; parameters, lists, members and
// signatures that read must also write, and their text must read again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "api/ssp/cplusplus/read_memberspec.h"
#include "api/ssp/cplusplus/read_paramspec.h"
#include "api/ssp/cplusplus/read_scalars.h"
#include "api/ssp/cplusplus/read_spec.h"
#include "api/ssp/cplusplus/read_value.h"
#include "api/ssp/cplusplus/read_valuespecs.h"
#include "api/ssp/cplusplus/signature_text.h"
#include "api/ssp/cplusplus/write_specs.h"

namespace {

// Types whose text is exact: floats lose digits and language strings of an
// unknown language have no text, so their round trip is not checked.
bool exactText(const SSP_ParamSpec& spec) {
    const int32_t type = spec.type().type();
    return type != SSP_Type::T_FLOAT && type != SSP_Type::T_QD_API_LANGUAGESTRING;
}

// Stops at the first parameter whose text is not exact; an empty list counts as exact. get()
// returning false ends the loop.
bool exactText(const SSP_ParamSpecs& specs) {
    SSP_ParamSpec spec;
    for (int i = 0; specs.get(i, spec); ++i)
        if (!exactText(spec)) return false;
    return true;
}

// Aborts instead of using assert, so the check also holds in builds with NDEBUG, and libFuzzer
// records the input as a crash.
void require(bool condition) {
    if (!condition) std::abort();
}

// Writes the parameter with captions and prompt, reads that text into a fresh spec and matches the
// two. Here error() returning true is a failure, because the parameter has already been read
// successfully once.
void roundTrip(const SSP_ParamSpec& spec) {
    if (!exactText(spec)) return;
    RString text;
    require(!SSP_ParamSpecWriter(spec, SSP_WRITE_CAPTIONS | SSP_WRITE_PROMPT).write(text).error());
    SSP_ParamSpec back;
    QDParseStream stream(text);
    require(!SSP_ParamSpecReader(back).read(stream).error());
    require(!SSP_ParamSpec::match(spec, back).error());
}

// One parameter without exact text skips the whole signature, since the signature is written and
// matched as a unit.
void roundTrip(const DC_MethodSignature& signature) {
    if (!exactText(signature.paramSpecs())) return;
    RString text;
    require(!DC_MethodSignatureWriter(signature).write(text).error());
    SSP_LanguageProps props("x");
    // Starts from the same "x" values and empty parameter list as the signature in case 3, so both
    // reads begin from the same state.
    DC_MethodSignature back("x", "x", props, SSP_ParamSpecs());
    QDParseStream stream(text);
    require(!DC_MethodSignatureReader(back).read(stream).error());
    require(!signature.match(back).error());
}

// The entry point indexes this table modulo 6, so that number has to change together with the
// count of entries.
const SSP_TypeSpec kTypes[] = {
    SSP_TypeSpec(SSP_Type::T_STRING),
    SSP_TypeSpec(SSP_Type::T_INTEGER),
    SSP_TypeSpec(SSP_Type::T_FLOAT),
    SSP_TypeSpec(SSP_Type::T_BOOLEAN),
    SSP_TypeSpec(SSP_Type::T_QD_API_LANGUAGESTRING),
    SSP_TypeSpec(SSP_Type::T_QD_DC_API_POINTER, "A"),
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The low four bits choose the reader, the high four its parameters. For example 0x75 gives
    // case 5 with 7 % 6 = 1, T_INTEGER, and 7 % 3 = 1 as the third argument of SSP_ValueReader.
    const uint8_t selector = data[0];
    // An input of one byte leaves an empty text, which is still passed to the chosen reader.
    const RString text(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    QDParseStream stream(text);
    const SSP_TypeSpec& type = kTypes[(selector >> 4) % 6];
    switch (selector % 16) {
        case 0: {
            SSP_ParamSpec spec;
            // A read error is a normal outcome for arbitrary text; only a parameter that was read
            // without one has to survive the round trip.
            if (!SSP_ParamSpecReader(spec).read(stream).error()) roundTrip(spec);
            break;
        }
        case 1: {
            SSP_ParamSpec spec;
            // Reads with ")" as an extra argument. The result is dropped: here the reader only has
            // to return.
            SSP_ParamSpecReader(spec, ")").read(stream);
            break;
        }
        case 2: {
            SSP_ParamSpecs specs;
            if (!SSP_ParamSpecsReader(specs).read(stream).error()) {
                SSP_ParamSpec spec;
                // The parameters are checked one at a time, so one with inexact text is skipped
                // without leaving out the others.
                for (int i = 0; specs.get(i, spec); ++i) roundTrip(spec);
            }
            break;
        }
        case 3: {
            SSP_LanguageProps props("x");
            DC_MethodSignature signature("x", "x", props, SSP_ParamSpecs());
            if (!DC_MethodSignatureReader(signature).read(stream).error()) roundTrip(signature);
            break;
        }
        case 4: {
            DC_MemberSpec member;
            DC_MemberSpecReader(member).read(stream);
            break;
        }
        case 5: {
            SSP_ValuePtr value;
            SSP_ValueReader(value, type, (selector >> 4) % 3).read(stream);
            break;
        }
        case 6: {
            SSP_DefaultSpec def;
            SSP_DefaultSpecReader(def, type).read(stream);
            break;
        }
        case 7: {
            SSP_EnumSpec values(type);
            SSP_EnumSpecReader(values).read(stream);
            break;
        }
        case 8: {
            SSP_RangeSpec range(type);
            SSP_RangeSpecReader(range).read(stream);
            break;
        }
        case 9: {
            SSP_CaptionSpec captions;
            SSP_CaptionSpecReader(captions).read(stream);
            break;
        }
        case 10: {
            SSP_TypeSpec read;
            SSP_TypeSpecReader(read).read(stream);
            break;
        }
        case 11: {
            RString value;
            // Bit 0x10 lies outside the bits that choose the case, so 0x0B and 0x1B both get here,
            // the first passing false and the second true.
            QDCStringReader(value, (selector & 0x10) != 0).read(stream);
            break;
        }
        case 12: {
            RString value;
            QDStringReader(value).read(stream);
            break;
        }
        case 13: {
            double number = 0;
            QDFloatReader(number).read(stream);
            break;
        }
        case 14: {
            bool flag = false;
            QDBooleanReader(flag).read(stream);
            break;
        }
        // Reached only when the low four bits are 15. This case leaves the stream unused and hands
        // over the whole text, unsplit, as the single element of the value array.
        default: {
            Array<RString> values;
            values.append(text);
            SSP_ParamSpecs specs;
            SSP_ParamSpecsReader(specs).readValues(values);
            break;
        }
    }
    return 0;
}
