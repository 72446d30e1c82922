#include "common/http/httpmessage.h"

#include <string>

#include "common/utils/qdassert.h"

HttpMessageHead::HttpMessageHead(int headerState, int doneState, int errorState)
    : state_(0),
      lineBytes_(0),
      headerState_(headerState),
      doneState_(doneState),
      errorState_(errorState) {}

HttpMessageHead::~HttpMessageHead() = default;

void HttpMessageHead::restartHead_() {
    header_.restart();
    state_ = 0;
    pending_.drop();
    lineBytes_ = 0;
}

PendingLine& HttpMessageHead::pending() {
    pending_.active = true;
    return pending_;
}

int HttpMessageHead::addHeaderBytes(const char* data, int count) {
    const int accepted = header_.add(data, count);
    headerMoved_();
    return accepted;
}

void HttpMessageHead::addFirstLineRun(const char* data, int run) {
    pending_.buffer.append(data, static_cast<size_t>(run));
    lineBytes_ += run;
}

void HttpMessageHead::dropPendingWhenFinished() {
    if (complete() || !ok()) pending_.drop();
}

RString writeHttpMessage(const RString* const (&firstLine)[6], const HeaderFields& fields,
                         const RString& fieldSep, const RString& fieldEnd, const RString& headerEnd,
                         const char* assertionText) {
    int total = fields.All(fieldSep, fieldEnd, headerEnd);
    for (const RString* piece : firstLine) total += piece->length();

    std::string text;
    text.reserve(static_cast<size_t>(total));
    for (const RString* piece : firstLine)
        text.append(piece->c_str(), static_cast<size_t>(piece->length()));
    const RString block = fields.all(fieldSep, fieldEnd, headerEnd);
    text.append(block.c_str(), static_cast<size_t>(block.length()));
    QD_ASSERT(static_cast<int>(text.size()) == total, assertionText);
    return RString(text.data(), total);
}
