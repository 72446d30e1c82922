#ifndef QD_TOOLS_QDUPLOAD_APIUPLOADUSER_H
#define QD_TOOLS_QDUPLOAD_APIUPLOADUSER_H

#include <iosfwd>

#include "common/utils/str.h"

// Every question an upload puts to its user and every line it reports goes
// through this interface; the uploader never prompts or prints itself.
// These bodies are the interactive default: questions and messages on
// standard output, answers from standard input, errors on standard error.
class APIUploadUser {
  public:
    enum Answer { Retry = 0, Ignore = 1, Follow = 2, Replace = 3 };

    virtual ~APIUploadUser() = default;

    // After a failed insert or replace: "r" retries, anything else ignores.
    virtual int askOnFailure(const RString& text);
    // Before an existing object is replaced: "r" replaces.
    virtual int askReplace(const RString& text);
    // A symbolic link that leaves the base directory: "i" ignores it,
    // anything else follows it.
    virtual int askFollowLink(const RString& text);
    virtual void message(const RString& text);
    virtual void error(const RString& text);
    virtual void fatal(const RString& text);

    // The process-wide default object.
    static APIUploadUser& defaultUser();

  protected:
    // Shows the text and the prompt and reads one line: true when the whole
    // line is the letter (in either case). False without a question once a
    // stop was requested, and when a stop now ends the wait for the line.
    bool ask(const RString& text, const char* prompt, char letter);

    // Where questions are shown and answered: standard output and input
    // unless an implementation points them elsewhere.
    std::istream* answers_;
    std::ostream* questions_;

  public:
    APIUploadUser();
};

// The questions of qdupload: a failure is either ignored or tried again as
// a replacement, links are always followed without a word, and messages go
// to standard error.
//
// When the run writes a log file, no question may wait unseen: they are then
// asked on the terminal when there is one (useTerminal), or not at all, the
// answer being Ignore (answerNothing).
class QdUploadUser : public APIUploadUser {
  public:
    void useTerminal(std::istream& answers, std::ostream& questions);
    // Every question is shown with "* ignored *" and answered Ignore.
    void answerNothing() { answerNothing_ = true; }

    int askOnFailure(const RString& text) override;
    int askReplace(const RString& text) override;
    int askFollowLink(const RString& text) override;
    void message(const RString& text) override;

  private:
    bool answerNothing_ = false;
};

#endif
