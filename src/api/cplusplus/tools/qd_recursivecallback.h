#ifndef QD_API_CPLUSPLUS_TOOLS_QD_RECURSIVECALLBACK_H
#define QD_API_CPLUSPLUS_TOOLS_QD_RECURSIVECALLBACK_H

#include <set>
#include <string>

#include "api/cplusplus/public/qd_api.h"

// Walks a collection tree through any client API connection, depth first:
// the sub-collections of a collection are walked before its members are
// handed to execute. Derived classes supply the work. A walk descends into
// each collection once: a sub-collection it has entered before (its
// collections form a cycle, or a second way leads to it) is handed to
// handleError as a warning of source 20000 that names its GOid, once, and
// not descended into; handleError's answer is not asked then.
class QD_RecursiveCallback {
  public:
    // query selects the members that execute receives.
    QD_RecursiveCallback(QD_API* api, const QD_API_String& query) : api_(api), query_(query) {}
    virtual ~QD_RecursiveCallback() = default;

    // 0: descend into sub, 1: do not.
    virtual int prepareCollection(const QD_API_Object& collection, const QD_API_Object& sub);
    // Must return 0.
    virtual int finishCollection(const QD_API_Object& collection, const QD_API_Object& sub);
    // 0: next member; 1: stop the walk at this level.
    virtual int execute(const QD_API_Object& collection, const QD_API_Object& member);
    // A failed children request: true stops the walk at this level.
    virtual bool handleError(const QD_API_Error& error);

    // Walks the tree rooted at id; parent is what execute receives when the
    // root is no collection. The result of the last execute at this level,
    // 0 when there was none.
    int recurse(const QD_API_String& id, const QD_API_Object& parent);

  private:
    int walk_(const QD_API_String& id, const QD_API_Object& parent);
    // False (and the warning the first time) when the walk has entered the
    // sub-collection before.
    bool firstEntry_(const std::string& goid);

    QD_API* api_;
    QD_API_String query_;
    // The GOids of the collections the running walk has entered, and of
    // those reported as met again.
    std::set<std::string> entered_;
    std::set<std::string> reported_;
    int depth_ = 0;
};

#endif
