#ifndef QD_API_SSP_CPLUSPLUS_BUILTIN_RECURSION_H
#define QD_API_SSP_CPLUSPLUS_BUILTIN_RECURSION_H

#include <set>
#include <string>

#include "api/cplusplus/private/error_private.h"
#include "api/cplusplus/tools/qd_recursivecallback.h"
#include "api/ssp/cplusplus/dc_api_private.h"
#include "api/ssp/cplusplus/params.h"

// The walks of Base's recursive operations over a collection's members.
// The walk lists sub-collections and members on the real connection; each
// of them gets the operation's own method, through its own class, with the
// caller's parameter list, so that a sub-collection handles its members in
// its own method (and walk). The walk itself never descends. Every failure
// is collected in error(); a member that fails does not stop the walk, a
// listing that fails does.

// Marks a collection as walked for the length of the outermost operation
// of an engine: a collection that a link cycle leads back to, or that is
// reached twice, is walked once, and the operation tells so once.
class DC_WalkGuard {
  public:
    DC_WalkGuard(const DC_API_Private& engine, const QD_API_String& collection);
    ~DC_WalkGuard();
    DC_WalkGuard(const DC_WalkGuard&) = delete;
    DC_WalkGuard& operator=(const DC_WalkGuard&) = delete;

    // False when the collection was walked already in this operation.
    bool first() const { return first_; }
    // The warning of a collection met again (source 20000) the first time
    // the operation meets it again; else no reason.
    ErrorPrivate metAgain() const;
    // reasons without the warnings of collections met again when the
    // running operation of the engine has told of one: the walks below it
    // (the client's own removal) meet the same cycle.
    static ErrorPrivate toldOnce(const DC_API_Private& engine, const ErrorPrivate& reasons);

  private:
    const DC_API_Private* engine_;
    QD_API_String collection_;
    bool first_;
    bool report_ = false;
};

// Lock, unlock, checkIn, checkOut and revert: "qd_api_<operation>" on every
// sub-collection and on every member that matches the object query and is
// no collection.
class DC_ApiRecursion : public QD_RecursiveCallback {
  public:
    DC_ApiRecursion(DC_API_Private& engine, const RString& operation,
                    const SSP_ParametersPtr& parameters, const RString& objectQuery);

    int prepareCollection(const QD_API_Object& parent, const QD_API_Object& sub) override;
    int execute(const QD_API_Object& parent, const QD_API_Object& member) override;
    bool handleError(const QD_API_Error& error) override;

    const ErrorPrivate& error() const { return error_; }

  private:
    // Reads the object as an instance and runs the method on it.
    void callOn_(const QD_API_Object& object, bool skipCollections);

    DC_API_Private& engine_;
    RString method_;
    SSP_ParametersPtr parameters_;
    ErrorPrivate error_;
};

// Remove: "qd_api_remove" on every sub-collection and every member that
// matches the object query, with "parentidentifier" set to the collection
// being emptied for the call; each object once, also a cluster that is
// listed both as a sub-collection and as a member.
class DC_RemoveRecursion : public QD_RecursiveCallback {
  public:
    DC_RemoveRecursion(DC_API_Private& engine, const SSP_ParametersPtr& parameters,
                       const RString& objectQuery);

    int prepareCollection(const QD_API_Object& parent, const QD_API_Object& sub) override;
    int execute(const QD_API_Object& parent, const QD_API_Object& member) override;
    bool handleError(const QD_API_Error& error) override;

    // Makes identifier (or the parent's "GOid") the value of
    // "parentidentifier" in the shared list; returns the value before (empty
    // when the list had none).
    QD_API_String setParentIdentifier(const QD_API_String& identifier);
    QD_API_String setParentIdentifier(const QD_API_Object& parent);

    const ErrorPrivate& error() const { return error_; }

  private:
    void removeFrom_(const QD_API_Object& parent, const QD_API_Object& object, bool isSub);

    DC_API_Private& engine_;
    SSP_ParametersPtr parameters_;
    ErrorPrivate error_;
    std::set<std::string> handled_;
};

#endif
