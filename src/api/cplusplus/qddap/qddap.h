#ifndef QD_API_CPLUSPLUS_QDDAP_QDDAP_H
#define QD_API_CPLUSPLUS_QDDAP_QDDAP_H

// The directory interface: users and groups of the document server's
// directory, read and managed one operation at a time. Each operation takes
// one input record and returns one output record whose error tells whether
// it worked; nothing is thrown.

#include "api/cplusplus/qddap/qddapinargs.h"
#include "api/cplusplus/qddap/qddapoutargs.h"

// The directory operations in interface order.
#define QD_DAP_OPERATIONS(X) \
    X(bind)                  \
    X(search)                \
    X(getUsers)              \
    X(getGroups)             \
    X(navigate)              \
    X(getUser)               \
    X(getGroup)              \
    X(userInGroups)          \
    X(getParentGroups)       \
    X(addUser)               \
    X(addGroup)              \
    X(changeUser)            \
    X(changeGroup)           \
    X(deleteUser)            \
    X(deleteGroup)           \
    X(addUserToGroup)        \
    X(addGroupToGroup)       \
    X(removeUserFromGroup)   \
    X(removeGroupFromGroup)  \
    X(stat)

#define QD_DAP_SIGNATURE(name) QD_DAP_##name##_Out name(const QD_DAP_##name##_In& in)

class QD_DAP {
  public:
    virtual ~QD_DAP();
    // The directory-protocol version the implementation speaks.
    virtual int version() = 0;
    // No implementation identifies through the directory; calling it ends
    // the process.
    virtual void identify();

#define QD_DAP_DECLARE_(name) virtual QD_DAP_SIGNATURE(name) = 0;
    QD_DAP_OPERATIONS(QD_DAP_DECLARE_)
#undef QD_DAP_DECLARE_
};

#endif
