#ifndef QD_COMMON_ERRORHANDLER_UNIVERSALERRORHANDLER_H
#define QD_COMMON_ERRORHANDLER_UNIVERSALERRORHANDLER_H

#include <map>
#include <vector>

#include "common/errorhandler/universalerror.h"

class ErrorListener {
  public:
    virtual ~ErrorListener() = default;
    virtual void error(const UniversalErrorEntry& entry) = 0;
    // Called instead of error() for trace entries (unrolled set).
    virtual void trace(const UniversalErrorEntry& entry) = 0;
};

class WarningListener {
  public:
    virtual ~WarningListener() = default;
    virtual void warning(const UniversalErrorEntry& entry) = 0;
};

class MessageListener {
  public:
    virtual ~MessageListener() = default;
    virtual void message(const UniversalErrorEntry& entry) = 0;
};

// The unit that addHandler registers: all three facets at once.
class ReasonListener : public ErrorListener, public WarningListener, public MessageListener {};

// The process-wide recorder of reasons. Modules below the client API report
// each reason here and return a plain failure value; the recorder marks the
// process failed, keeps the reasons when asked to and passes them to the
// listeners registered for the reporting module (then to those registered
// under module 0). It does not own its listeners: remove one before
// destroying it.
class UniversalErrorHandler {
  public:
    UniversalErrorHandler() = default;
    virtual ~UniversalErrorHandler() = default;

    // The recorder, created on first use and never destroyed.
    static UniversalErrorHandler& instance();
    // Installs another recorder; the previous one is not destroyed.
    static void setInstance(UniversalErrorHandler* handler);

    // File a reason. An entry without a source (0) takes the given source
    // and name. error() and trace() always return false, so that a module
    // can return their result as its own failure.
    static bool error(const UniversalErrorEntry& entry, int source, const RString& sourceName);
    static void warning(const UniversalErrorEntry& entry, int source, const RString& sourceName);
    static void notice(const UniversalErrorEntry& entry, int source, const RString& sourceName);
    static bool trace(int source, const RString& sourceName);
    // Adds a trace entry when an error is pending; returns ok().
    static bool check(int source, const RString& sourceName);
    static bool ok();
    static bool firstError(UniversalErrorEntry& out);
    static bool lastError(UniversalErrorEntry& out);
    static bool hasWarnings();
    static bool hasMessages();

    void clearErrors();
    void clearWarnings() { warnings.clear(); }
    void clearMessages() { messages.clear(); }
    void clearAllReasons() { allReasons.clear(); }
    void clear();

    void addHandler(ReasonListener* listener, int source);
    void removeHandler(ReasonListener* listener, int source);
    void addErrorListener(ErrorListener* listener, int source);
    void addWarningListener(WarningListener* listener, int source);
    void addMessageListener(MessageListener* listener, int source);
    void removeErrorListener(ErrorListener* listener, int source);
    void removeWarningListener(WarningListener* listener, int source);
    void removeMessageListener(MessageListener* listener, int source);

    void fileError(const UniversalErrorEntry& entry);
    void fileWarning(const UniversalErrorEntry& entry);
    void fileMessage(const UniversalErrorEntry& entry);

    bool failed = false;
    UniversalError errors;
    UniversalError warnings;
    UniversalError messages;
    UniversalError allReasons;
    bool keepErrors = false;
    bool keepWarnings = false;
    bool keepMessages = false;
    bool keepTrace = false;

  private:
    template <class L>
    using ListenerMap = std::map<int, std::vector<L*>>;

    template <class L>
    static void addListener_(ListenerMap<L>& map, L* listener, int source);
    template <class L>
    static void removeListener_(ListenerMap<L>& map, L* listener, int source);
    // A copy of entry of the given type, appended to kept and allReasons when
    // keep is set.
    UniversalErrorEntry keep_(const UniversalErrorEntry& entry, int32_t type, bool keep,
                              UniversalError& kept);
    template <class L, class Call, class Stop>
    void notify_(const ListenerMap<L>& map, const UniversalErrorEntry& entry, Call call, Stop stop);

    ListenerMap<ErrorListener> errorListeners_;
    ListenerMap<WarningListener> warningListeners_;
    ListenerMap<MessageListener> messageListeners_;
};

#endif
