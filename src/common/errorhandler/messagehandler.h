#ifndef QD_COMMON_ERRORHANDLER_MESSAGEHANDLER_H
#define QD_COMMON_ERRORHANDLER_MESSAGEHANDLER_H

#include "common/errorhandler/universalerror.h"
#include "common/ordale/qdlanguage.h"
#include "common/utils/str.h"

// Turns a reason into text: its message from the message resource file of a
// language, else the English one, else a built-in text that lists the
// reason's fields; then the %-escapes are expanded with the reason's fields:
//   %c source  %r code  %n source name  %q quote  %f file  %l line
//   %x %y %z positions  %. line feed; "\%" is a literal percent sign and a
//   percent sign before any other character is dropped with it.
class MessageHandler {
  public:
    MessageHandler() = default;
    // Points the message files at the program's own directory.
    explicit MessageHandler(const char* argv0);
    MessageHandler(const RString& directory, const RString& name);
    virtual ~MessageHandler() = default;

    virtual int source() const { return 10000; }
    virtual const char* sourceName() const { return "MessageFile"; }

    bool setLanguage(const QDLanguage& language);
    const QDLanguage& language() const { return language_; }

    // The formatted text, valid until the next formatting call.
    const RString& message(const UniversalErrorEntry& entry, const QDLanguage& language);
    const RString& message(const UniversalErrorEntry& entry) { return message(entry, language_); }

    // The message files live beside the program: locate_binary(argv0), or
    // the running program's directory when that fails.
    static bool setBinary(const char* argv0);
    static bool setDirectory(const RString& directory);
    static bool setMessageFileName(const RString& name);

    // The directory the QD_MESSAGE_DIR setting names; empty when unset. It
    // wins over every place a program would look by itself.
    static RString configuredDirectory();
    // Moves the message files to `directory` when neither the setting nor
    // the current directory provides the default language's file and
    // `directory` does: a program whose own folder holds no message file
    // then finds the one in its resource root.
    static bool useWhenMissing(const RString& directory);

    // The directory of the program argv0 names: an absolute path, a path
    // relative to the working directory, or a name searched in PATH.
    // "." when the working directory or the program cannot be found, the
    // empty string when no PATH entry holds it or it lies in "/".
    static RString locate_binary(const RString& argv0);

    // Expands the escapes of text with the fields of entry.
    static RString expand(const RString& text, const UniversalErrorEntry& entry);

  private:
    QDLanguage language_;
    RString text_;
};

#endif
