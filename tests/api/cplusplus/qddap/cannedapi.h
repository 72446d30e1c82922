#ifndef QD_TESTS_API_CPLUSPLUS_QDDAP_CANNEDAPI_H
#define QD_TESTS_API_CPLUSPLUS_QDDAP_CANNEDAPI_H

// A client API connection whose qddap operation records each request message
// and answers with the next canned text: as a string content, or as a
// content of unknown length that hands out a few bytes per read.

#include <algorithm>
#include <string>
#include <vector>

#include "api/cplusplus/private/content_private.h"
#include "api/cplusplus/unimplemented_api.h"

// Unknown length (-1), at most `piece` bytes a read.
class TrickleContent : public ContentImpl_Passive {
  public:
    TrickleContent(std::string text, int piece) : text_(std::move(text)), piece_(piece) {}

    int length() override { return -1; }
    int consumed() override { return int(position_); }
    bool eof() override { return position_ >= text_.size(); }
    int read(char* buffer, int n) override {
        const size_t k = std::min({size_t(n), size_t(piece_), text_.size() - position_});
        text_.copy(buffer, k, position_);
        position_ += k;
        return int(k);
    }
    void putback(const char*, int n) override { position_ -= size_t(n); }
    void cleanup() override {}
    void catchupLength() override {}

  private:
    std::string text_;
    int piece_;
    size_t position_ = 0;
};

class CannedAPI : public UnimplementedAPI {
  public:
    std::vector<std::string> answers;
    std::vector<std::string> requests;
    int piece = 0;               // > 0: answers trickle in, of unknown length
    bool failCall = false;       // the operation itself fails
    bool brokenContent = false;  // the answer content carries an error
    bool noContent = false;      // success, but no answer content at all
    bool* destroyed = nullptr;   // set when the connection is deleted

    ~CannedAPI() override {
        if (destroyed) *destroyed = true;
    }

    QD_API_qddap_Out qddap(const QD_API_qddap_In& in) override {
        calls.push_back("qddap");
        QD_API_Content request(in.content);
        std::string message;
        char buffer[512];
        for (int n; (n = request.read(buffer, int(sizeof buffer))) > 0;) message.append(buffer, n);
        requests.push_back(message);
        QD_API_qddap_Out out;
        if (failCall) {
            out.error = QD_API_Error(QD_API_String("connection lost"));
            return out;
        }
        if (noContent) return out;
        if (brokenContent) {
            out.content =
                QD_API_Content(ContentPrivate(ContentImplPtr(new ContentImpl_Error()), nullptr));
            return out;
        }
        const std::string answer =
            requests.size() <= answers.size() ? answers[requests.size() - 1] : "";
        if (piece > 0) {
            out.content = QD_API_Content(
                ContentPrivate(ContentImplPtr(new TrickleContent(answer, piece)), nullptr));
        } else {
            out.content = QD_API_Content(QD_API_String(answer.data(), int(answer.size())));
        }
        return out;
    }
};

#endif
