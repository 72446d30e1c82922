// The questions and reports of both interaction implementations, driven
// through a pseudo-terminal as a user at a terminal would meet them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <functional>
#include <sstream>
#include <string>

#include "support/peerprocess.h"
#include "tools/qdupload/apiuploaduser.h"

namespace {

struct Session {
    std::string terminal;  // what the terminal showed (standard output)
    std::string errors;    // standard error, kept apart through a pipe
    int answer = -1;
};

// Reads the descriptor to its end (or the terminal's hang-up).
std::string drain(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, kPeerWaitMs) <= 0) break;
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, size_t(n));
    }
    return text;
}

// Runs the call in a child whose standard input and output are the slave
// side of a pseudo-terminal (no echo, no output processing) and whose
// standard error is a pipe; typed is what the user types before the call
// asks. The call's result is the child's exit status.
Session runAtTerminal(const std::string& typed, const std::function<int()>& call) {
    Session session;
    int errors[2];
    EXPECT_EQ(pipe(errors), 0);
    // Line input without echo and output as written, set before the child
    // runs so that nothing typed early is echoed.
    termios mode = {};
    mode.c_iflag = ICRNL;
    mode.c_cflag = CS8 | CREAD;
    mode.c_lflag = ICANON;
    mode.c_cc[VEOF] = 4;
    mode.c_cc[VERASE] = 0x7f;
    cfsetispeed(&mode, B38400);
    cfsetospeed(&mode, B38400);
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, &mode, nullptr);
    if (child == 0) {
        dup2(errors[1], 2);
        close(errors[0]);
        close(errors[1]);
        _exit(call());
    }
    close(errors[1]);
    EXPECT_GT(child, 0);
    if (!typed.empty()) {
        EXPECT_EQ(write(master, typed.data(), typed.size()), ssize_t(typed.size()));
    }
    session.terminal = drain(master);
    session.errors = drain(errors[0]);
    close(master);
    close(errors[0]);
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    if (WIFEXITED(status)) session.answer = WEXITSTATUS(status);
    return session;
}

const std::string kEndOfInput = "\x04";  // the terminal's end-of-file key

struct QuestionCase {
    const char* what;
    bool qdupload;  // qdupload's implementation, else the default one
    int (APIUploadUser::*question)(const RString&);
    std::string typed;
    int answer;
    const char* prompt;
};

void PrintTo(const QuestionCase& c, std::ostream* out) {
    *out << c.what;
}

class QuestionTest : public testing::TestWithParam<QuestionCase> {};

TEST_P(QuestionTest, ShowsTextAndPromptAndReadsOneWholeLine) {
    const QuestionCase& c = GetParam();
    const Session session = runAtTerminal(c.typed, [&] {
        QdUploadUser qdupload;
        APIUploadUser& user = c.qdupload ? qdupload : APIUploadUser::defaultUser();
        return (user.*c.question)("object exists");
    });
    EXPECT_EQ(session.answer, c.answer) << c.what;
    EXPECT_EQ(session.terminal, std::string("object exists\n") + c.prompt + "\n") << c.what;
    EXPECT_EQ(session.errors, "") << c.what;
}

const char* const kRetryPrompt = "[[i]]gnore or  [r]etry ? ";
const char* const kReplacePrompt = "[[i]]gnore or [r]eplace ? ";
const char* const kFollowPrompt = "[[f]]ollow or [i]gnore ? ";

INSTANTIATE_TEST_SUITE_P(
    Answers, QuestionTest,
    testing::Values(
        QuestionCase{"default failure r", false, &APIUploadUser::askOnFailure, "r\n",
                     APIUploadUser::Retry, kRetryPrompt},
        QuestionCase{"default failure R", false, &APIUploadUser::askOnFailure, "R\n",
                     APIUploadUser::Retry, kRetryPrompt},
        QuestionCase{"default failure yes", false, &APIUploadUser::askOnFailure, "yes\n",
                     APIUploadUser::Ignore, kRetryPrompt},
        QuestionCase{"default failure retry", false, &APIUploadUser::askOnFailure, "retry\n",
                     APIUploadUser::Ignore, kRetryPrompt},
        QuestionCase{"default failure blank r", false, &APIUploadUser::askOnFailure, " r\n",
                     APIUploadUser::Ignore, kRetryPrompt},
        QuestionCase{"default failure empty line", false, &APIUploadUser::askOnFailure, "\n",
                     APIUploadUser::Ignore, kRetryPrompt},
        QuestionCase{"default failure end of input", false, &APIUploadUser::askOnFailure,
                     kEndOfInput, APIUploadUser::Ignore, kRetryPrompt},
        QuestionCase{"default replace r", false, &APIUploadUser::askReplace, "r\n",
                     APIUploadUser::Replace, kReplacePrompt},
        QuestionCase{"default replace r blank", false, &APIUploadUser::askReplace, "r \n",
                     APIUploadUser::Ignore, kReplacePrompt},
        QuestionCase{"default replace end of input", false, &APIUploadUser::askReplace, kEndOfInput,
                     APIUploadUser::Ignore, kReplacePrompt},
        QuestionCase{"default follow i", false, &APIUploadUser::askFollowLink, "i\n",
                     APIUploadUser::Ignore, kFollowPrompt},
        QuestionCase{"default follow I", false, &APIUploadUser::askFollowLink, "I\n",
                     APIUploadUser::Ignore, kFollowPrompt},
        QuestionCase{"default follow x", false, &APIUploadUser::askFollowLink, "x\n",
                     APIUploadUser::Follow, kFollowPrompt},
        QuestionCase{"default follow f", false, &APIUploadUser::askFollowLink, "f\n",
                     APIUploadUser::Follow, kFollowPrompt},
        QuestionCase{"default follow empty line", false, &APIUploadUser::askFollowLink, "\n",
                     APIUploadUser::Follow, kFollowPrompt},
        QuestionCase{"default follow end of input", false, &APIUploadUser::askFollowLink,
                     kEndOfInput, APIUploadUser::Follow, kFollowPrompt},
        QuestionCase{"qdupload failure r replaces", true, &APIUploadUser::askOnFailure, "r\n",
                     APIUploadUser::Replace, kReplacePrompt},
        QuestionCase{"qdupload failure R replaces", true, &APIUploadUser::askOnFailure, "R\n",
                     APIUploadUser::Replace, kReplacePrompt},
        QuestionCase{"qdupload failure empty line", true, &APIUploadUser::askOnFailure, "\n",
                     APIUploadUser::Ignore, kReplacePrompt},
        QuestionCase{"qdupload failure end of input", true, &APIUploadUser::askOnFailure,
                     kEndOfInput, APIUploadUser::Ignore, kReplacePrompt},
        QuestionCase{"qdupload replace r", true, &APIUploadUser::askReplace, "r\n",
                     APIUploadUser::Replace, kReplacePrompt},
        QuestionCase{"qdupload replace x", true, &APIUploadUser::askReplace, "x\n",
                     APIUploadUser::Ignore, kReplacePrompt}));

TEST(QdUploadUser, FollowsEveryLinkWithoutAWord) {
    const Session session = runAtTerminal("i\n", [] {
        QdUploadUser user;
        return user.askFollowLink("link outside");
    });
    EXPECT_EQ(session.answer, APIUploadUser::Follow);
    EXPECT_EQ(session.terminal, "");
    EXPECT_EQ(session.errors, "");
}

// Each report line on its stream: the default implementation's messages on
// standard output, qdupload's on standard error between the error and fatal
// lines; questions stay on standard output. An error text that says
// "Error: " itself (as the inserters' texts do) says it once.
TEST(Reports, GoToTheirStreams) {
    const Session standard = runAtTerminal("", [] {
        APIUploadUser& user = APIUploadUser::defaultUser();
        user.error("e1");
        user.error("Error: e2");
        user.error("Error:e3");
        user.message("m1");
        user.fatal("f1");
        return 0;
    });
    EXPECT_EQ(standard.terminal, "m1\n");
    EXPECT_EQ(standard.errors, "Error: e1\nError: e2\nError: Error:e3\nFatalError: f1\n");

    const Session qdupload = runAtTerminal("r\n", [] {
        QdUploadUser user;
        user.error("e1");
        user.message("m1");
        user.fatal("f1");
        return user.askOnFailure("failed");
    });
    EXPECT_EQ(qdupload.answer, APIUploadUser::Replace);
    EXPECT_EQ(qdupload.terminal, std::string("failed\n") + kReplacePrompt + "\n");
    EXPECT_EQ(qdupload.errors, "Error: e1\nm1\nFatalError: f1\n");
}

// With a log file the questions go to the terminal the caller opened, or,
// without one, are answered Ignore without reading anything.
TEST(QdUploadUser, AsksOnTheGivenTerminalOrNotAtAll) {
    std::istringstream typed("r\n");
    std::ostringstream shown;
    QdUploadUser user;
    user.useTerminal(typed, shown);
    EXPECT_EQ(user.askReplace("exists"), APIUploadUser::Replace);
    EXPECT_EQ(shown.str(), std::string("exists\n") + kReplacePrompt + "\n");

    const Session session = runAtTerminal("r\n", [] {
        QdUploadUser silent;
        silent.answerNothing();
        return silent.askOnFailure("failed") * 10 + silent.askReplace("exists");
    });
    EXPECT_EQ(session.answer, APIUploadUser::Ignore * 10 + APIUploadUser::Ignore);
    EXPECT_EQ(session.terminal, "failed\n* ignored *\nexists\n* ignored *\n");
}

}  // namespace
