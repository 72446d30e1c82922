#ifndef QD_API_SSP_CPLUSPLUS_READ_SPEC_H
#define QD_API_SSP_CPLUSPLUS_READ_SPEC_H

#include <cstdint>

#include "api/ssp/cplusplus/paramvocab.h"
#include "api/ssp/cplusplus/parsestream.h"
#include "api/ssp/cplusplus/readwrite.h"
#include "api/ssp/cplusplus/typespec.h"
#include "common/utils/verbose.h"

// Whether the error's last reason is source/code: how a caller recognises
// "an item with another tag stands here" and tries the next kind.
bool ssp_lastReasonIs(const ErrorPrivate& error, int source, int code);

// A byte that must come next in the text: the reason at the end of the
// text and the one for another byte, each with its trace line.
struct SSP_ExpectedByte {
    char byte;
    int endReason;
    const char* endTrace;
    int otherReason;
    const char* otherTrace;
};
// Reads the expected byte; a failure is a reason of the module at the
// stream's position.
ErrorPrivate ssp_readExpected(QDParseStream& stream, int module, const SSP_ExpectedByte& expected);

// One item, "(" tag ":" value ")", with white space allowed inside but not
// before the "("; the value is read by the given reader. With an expected
// tag, another tag fails with 50006/5 (quote: the tag read, file: the one
// expected) before anything further is read.
class SSP_SpecReader : public QDReaderBase {
  public:
    enum { kModule = 50006 };
    SSP_SpecReader(RString& tag, QDReaderBase& valueReader, const RString& expected = RString())
        : tag_(tag), valueReader_(valueReader), expected_(expected) {}
    ErrorPrivate read(QDParseStream& stream) override;
    // Reads the item of the expected tag with the value reader; otherTag
    // tells whether it failed because the item has another tag (the reason
    // 50006/5 that lets a caller try the next kind).
    static ErrorPrivate readTagged(QDParseStream& stream, const RString& expected,
                                   QDReaderBase&& valueReader, bool& otherTag);

  private:
    RString& tag_;
    QDReaderBase& valueReader_;
    RString expected_;
};

// A type name, optionally with a "(class)" qualifier; validated before it
// is stored.
QD_TARGET_READER(SSP_TypeNameReader, SSP_TypeSpec, 50500);

// (Type: name)
QD_TARGET_READER(SSP_TypeSpecReader, SSP_TypeSpec, 50007);

// (Name: tag)
QD_TARGET_READER(SSP_NameSpecReader, RString, 50008);

// (InOut: in|out|inout), the keyword in any case.
QD_TARGET_READER(SSP_InOutSpecReader, SSP_InOutSpec, 50009);

// (Necessity: required|optional), the keyword in any case; marks the
// necessity as stated.
QD_TARGET_READER(SSP_NecessitySpecReader, SSP_NecessitySpec, 50011);

// (Prompt: boolean)
QD_TARGET_READER(SSP_PromptSpecReader, bool, 50011);

// (Order: integer); the number is stored as soon as it is read.
QD_TARGET_READER(SSP_OrderSpecReader, int32_t, 20020);

// A kind of the optional items that follow the head of a parameter or a
// member (each kind at most once): its name in trace lines, the reason of
// its reader's module for a second item of the kind, and the module of the
// reader of the kind, whose reason 1 says "an item of another kind".
struct SSP_OptionalKind {
    const char* name;
    int duplicateReason;
    int otherTagModule;
};
// Reads the optional item at the stream with readKind, trying each kind in
// turn from the same place and passing over a kind whose reader says "an
// item of another kind". `seen` marks the kinds read before: readKind(int
// kind, QDParseStream& stream, bool store) returns the kind reader's
// ErrorPrivate and stores the item when it parsed and `store` is set (its
// kind is new), so that a second item of a kind never overwrites the first.
// Returns the kind read, or -1 with the reasons in result: the item's own,
// module/unknownReason at the item's position when no kind takes it, or the
// kind's module/duplicateReason there for a second item of the kind (after
// the trace line "<reader>: duplicate <<kind>-spec> at pos <position>").
template <typename ReadKind>
int ssp_readOptionalItem(QDParseStream& stream, int module, int unknownReason, const char* reader,
                         const SSP_OptionalKind* kinds, bool* seen, int count, ReadKind&& readKind,
                         ErrorPrivate& result) {
    const QDParseStream saved = stream;
    const ErrorPrivate savedResult = result;
    for (int kind = 0; kind < count; ++kind) {
        stream = saved;
        result = savedResult;
        const ErrorPrivate attempt = readKind(kind, stream, !seen[kind]);
        if (attempt.error() && ssp_lastReasonIs(attempt, kinds[kind].otherTagModule, 1)) continue;
        result.add(attempt);
        if (result.error()) return -1;
        if (seen[kind]) {
            QD_VERBOSE_LINE("%s: duplicate <%s-spec> at pos %d", reader, kinds[kind].name,
                            saved.position());
            result.add(ssp_parse_error_at(module, kinds[kind].duplicateReason, saved.position()));
            return -1;
        }
        seen[kind] = true;
        return kind;
    }
    stream = saved;
    result = savedResult;
    result.add(ssp_parse_error(module, unknownReason, stream));
    return -1;
}

// The head of a parameter or a member: (Type: ..) directly followed by
// (Name: ..). A failure adds module/1 (the type) or module/2 (the name),
// after the trace line given for that item.
ErrorPrivate ssp_readTypeAndName(QDParseStream& stream, int module, const char* typeTrace,
                                 const char* nameTrace, SSP_TypeSpec& type, RString& name);

#endif
