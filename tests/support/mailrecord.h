#ifndef QD_TESTS_SUPPORT_MAILRECORD_H
#define QD_TESTS_SUPPORT_MAILRECORD_H

// The messages that the recording SMTP server of the tests
// (tests/common/smtp/aiosmtpd_recorder.py) accepted, read back from its
// file: per message a "FROM <sender>" line, one "TO <recipient>" line a
// recipient, "CONTENT <n>", the n bytes of the content and a line end.

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qdtest {

struct AcceptedMail {
    std::string from;
    std::vector<std::string> to;
    std::string content;
};

inline std::vector<AcceptedMail> readAcceptedMail(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    std::vector<AcceptedMail> messages;
    size_t pos = 0;
    while (pos < text.size()) {
        AcceptedMail message;
        for (;;) {
            const size_t end = text.find('\n', pos);
            if (end == std::string::npos) return messages;
            const std::string line = text.substr(pos, end - pos);
            pos = end + 1;
            if (line.rfind("FROM ", 0) == 0) {
                message.from = line.substr(5);
            } else if (line.rfind("TO ", 0) == 0) {
                message.to.push_back(line.substr(3));
            } else if (line.rfind("CONTENT ", 0) == 0) {
                const size_t length = std::strtoul(line.c_str() + 8, nullptr, 10);
                message.content = text.substr(pos, length);
                pos += length + 1;
                break;
            }
        }
        messages.push_back(message);
    }
    return messages;
}

}  // namespace qdtest

#endif
