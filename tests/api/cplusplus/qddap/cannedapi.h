#ifndef QD_TESTS_API_CPLUSPLUS_QDDAP_CANNEDAPI_H
#define QD_TESTS_API_CPLUSPLUS_QDDAP_CANNEDAPI_H

// A client API connection whose qddap operation records each request message
// and answers with the next canned text, read as a stream reads: whole and
// of known length, or of unknown length a few bytes per read.

#include <algorithm>
#include <string>
#include <vector>

#include "api/cplusplus/private/content_private.h"
#include "api/cplusplus/unimplemented_api.h"

// A content that reads like a stream from the network: at most `piece`
// bytes a read, of unknown length (-1) unless told, and what a reader hands
// back is what it reads next, byte for byte as handed back (not the text's
// own bytes at that place), as a stream that cannot seek keeps it.
class StreamLikeContent : public ContentImpl_Passive {
  public:
    StreamLikeContent(std::string text, int piece, bool lengthKnown)
        : text_(std::move(text)), piece_(piece), lengthKnown_(lengthKnown) {}

    int length() override { return lengthKnown_ ? int(text_.size()) : -1; }
    int consumed() override { return consumed_; }
    bool eof() override { return handedBack_.empty() && position_ >= text_.size(); }
    int read(char* buffer, int n) override {
        size_t k = std::min(size_t(n), size_t(piece_));
        if (!handedBack_.empty()) {
            k = std::min(k, handedBack_.size());
            handedBack_.copy(buffer, k);
            handedBack_.erase(0, k);
        } else {
            k = std::min(k, text_.size() - position_);
            text_.copy(buffer, k, position_);
            position_ += k;
        }
        consumed_ += int(k);
        return int(k);
    }
    void putback(const char* data, int n) override {
        handedBack_.insert(0, data, size_t(n));
        consumed_ -= n;
    }
    void cleanup() override {}
    void catchupLength() override {}

  private:
    std::string text_;
    int piece_;
    bool lengthKnown_;
    size_t position_ = 0;
    std::string handedBack_;
    int consumed_ = 0;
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
        // Without a piece size the answer comes whole, of known length.
        out.content = QD_API_Content(ContentPrivate(
            ContentImplPtr(new StreamLikeContent(answer, piece > 0 ? piece : 1 << 30, piece <= 0)),
            nullptr));
        return out;
    }
};

#endif
