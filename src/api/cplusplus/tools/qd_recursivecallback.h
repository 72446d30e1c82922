#ifndef QD_API_CPLUSPLUS_TOOLS_QD_RECURSIVECALLBACK_H
#define QD_API_CPLUSPLUS_TOOLS_QD_RECURSIVECALLBACK_H

#include "api/cplusplus/public/qd_api.h"

// Walks a collection tree through any client API connection, depth first:
// the sub-collections of a collection are walked before its members are
// handed to execute. Derived classes supply the work.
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
    QD_API* api_;
    QD_API_String query_;
};

#endif
