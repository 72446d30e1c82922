#ifndef QD_API_SSP_CPLUSPLUS_DC_API_PRIVATE_H
#define QD_API_SSP_CPLUSPLUS_DC_API_PRIVATE_H

#include "api/cplusplus/private/error_private.h"
#include "api/cplusplus/public/qd_api.h"
#include "api/ssp/cplusplus/classdef.h"
#include "api/ssp/cplusplus/function.h"
#include "api/ssp/cplusplus/method.h"
#include "api/ssp/cplusplus/params.h"
#include "api/ssp/cplusplus/signature.h"
#include "common/utils/array.h"
#include "common/utils/smartptr.h"
#include "common/utils/sortedmap.h"
#include "common/utils/str.h"

class DC_ClassRepositoryManager;
class DC_MethodLookup;
class SSP_Value_Ptr;

// One running construction or instance call: the instance (a pointer value
// sharing the instance's pointer) and the superclasses whose constructors
// construct_super started on it, in the order started.
class DC_ThisEntry : public RefCountedMTSafe {
  public:
    SSP_ValuePtr instance;
    Array<RString> superClasses;
};

typedef SmartPtr<DC_ThisEntry> DC_ThisEntryPtr;

// The call context every function receives: the connection holder through
// which the class system reaches the server, the classes, and the stacks of
// the calls in progress (the class whose constructor, destructor or method
// runs, innermost last, and the instance of the innermost construction or
// instance call). A set-uid function swaps the holder for the length of
// its run.
//
// Every push is matched by a pop in the same operation, on success and on
// failure; between top-level operations both stacks are empty. The
// parameter list a caller hands in is the one the method's function sees;
// "qd_this" and "qd_class" are put in for the call and the caller's own
// entries (or none) are back afterwards, so one list can be used for
// several calls. Out parameters stay in it.
//
// Reasons of module 70015: 1 no class of that name (quote: the name), 2 no
// constructor found, 3 the constructor failed, 4 no storage after the
// constructors ran, 5 construct_super outside a constructor body, 6 the
// new instance could not be written (quote for 2..6: the class), 7
// "constructor" and 17 "destructor" called by name (quote: the class), 8
// the method failed (quote: the method, file: the class), 9 a call in
// context outside any method, 10 the instance is not of the named class,
// 11 the object could not be fetched (quote: its identifier), 13 the
// object could not be read as an instance (quote: its "GOid", file: the
// class), 16 no method matches the signature (quote: its text), 18 a
// destructor look-up failed, 19 a destructor failed (quote: the class), 20
// no method found (quote: the method, file: the class), 22 "SUPER" of a
// class without superclass, 23 "SUPER" outside any method, 24 an empty
// method name, 25 an instance method on an instance without storage
// (quote: the method, file: the class), 26 destructors run outside any
// method, 27 an instance call without instance (quote: the method), 28 a
// stored method refused because it would nest too deep (quote: the method,
// file: its class, line: the depth it would have run at).
class DC_API_Private : public RefCountedMTSafe {
  public:
    // Methods that are not built in (a stored method runs through the
    // interpreter of its language, and each nested run costs the
    // interpreter stack and memory) nest at most this deep: a method that
    // would run as the next one inside that many is not run, and its call
    // fails with 70015/28. Built-in methods do not count.
    static constexpr int kMaxStoredNesting = 200;

    explicit DC_API_Private(const QD_APIHolderPtr& api);
    ~DC_API_Private() override;

    const QD_APIHolderPtr& api() const { return api_; }
    void api(const QD_APIHolderPtr& holder) { api_ = holder; }
    // The connection of the holder; a context without one is a fatal
    // assertion (every context is made on a connection).
    QD_API& connection() const;

    // Where the context finds classes by name: the built-in classes, then
    // those stored below the class collection "qd_documentclasses" on the
    // context's own connection (the one it was made with: a set-uid run
    // does not change where classes come from). Made at first use.
    DC_ClassRepositoryManager& classes();
    DC_ClassRepositoryManager& classRepositoryManager() { return classes(); }
    // Forgets every class found so far, and the method look-ups and method
    // bodies kept for them; the next look-ups and runs read them again.
    void clearCache();
    // A stored method's body: fetched at the method's first run in this
    // context and kept as long as its look-ups are, with what the
    // interpreter makes of it, so that repeated and nested calls ask the
    // server for it once. A failed fetch is not kept (kept stays as it was).
    ErrorPrivate methodBody(const SSP_FunctionBodyPtr& body, SSP_KeptBodyPtr& kept);
    // The class; 70015/1 after the repositories' reasons when none is found.
    ErrorPrivate findClass(const RString& name, DC_ClassDefinitionPtr& out);

    // The language of every look-up whose caller names none. Process-wide;
    // qdjs sets it at start-up.
    static void setDefaultLanguage(const SSP_LanguageProps& language);
    static const SSP_LanguageProps& defaultLanguage();
    // The default language for a language without name, else the language.
    static SSP_LanguageProps effectiveLanguage(const SSP_LanguageProps& language);

    // -- instances ------------------------------------------------------------

    // Creates an instance of the class, runs its constructor chain and
    // writes it to the server. A failed chain leaves object on the unwritten
    // instance; an unknown class leaves object untouched.
    ErrorPrivate construct(const RString& className, SSP_ParametersPtr& parameters,
                           const SSP_LanguageProps& language, SSP_Value_Ptr& object,
                           DC_MethodPtr& constructor);
    // From a running constructor body: runs the superclass's constructor on
    // the instance under construction. Nothing runs for a root class.
    ErrorPrivate construct_super(SSP_ParametersPtr& parameters, const SSP_LanguageProps& language,
                                 DC_MethodPtr& constructor);
    // Runs the destructors of the instance's class chain, own class first;
    // only from inside a method.
    ErrorPrivate destruct(const SSP_Value_Ptr& instance, const SSP_LanguageProps& language);
    // Fetches the object and reads it as an instance of the class its
    // "QD_DC_InstanceOf" names (or that its "DocumentType" implies).
    ErrorPrivate read(const RString& identifier, const RString& version, SSP_Value_Ptr& result);
    ErrorPrivate read(const RString& identifier, SSP_Value_Ptr& result);
    ErrorPrivate read(const QD_API_Object& object, SSP_Value_Ptr& result);

    // -- method calls ---------------------------------------------------------

    // On an instance. className: empty for the instance's own class,
    // "SUPER" for the superclass of the running method's class (or of the
    // instance's class outside any method), else a class the instance is of.
    ErrorPrivate call(const RString& className, const SSP_Value_Ptr& instance,
                      const RString& methodName, SSP_ParametersPtr& parameters,
                      const SSP_LanguageProps& language, DC_MethodPtr& method);
    // Of a named class ("SUPER": the running method's superclass); static
    // methods, and from inside an instance method also the instance's.
    ErrorPrivate call(const RString& className, const RString& methodName,
                      SSP_ParametersPtr& parameters, const SSP_LanguageProps& language,
                      DC_MethodPtr& method);
    // Of the class whose method is running.
    ErrorPrivate call(const RString& methodName, SSP_ParametersPtr& parameters,
                      const SSP_LanguageProps& language, DC_MethodPtr& method);
    // The method whose signature matches, without look-up (and so without
    // access check); a constructor makes and writes a new instance.
    ErrorPrivate call_by_signature(const DC_MethodSignature& signature, const SSP_Value_Ptr& target,
                                   SSP_ParametersPtr& parameters, DC_MethodPtr& method);
    ErrorPrivate methodBySignature(const DC_MethodSignature& signature, DC_MethodPtr& method,
                                   DC_ClassDefinitionPtr& cls);
    ErrorPrivate methodBySignature(const DC_MethodSignature& signature, DC_MethodPtr& method);

    // -- the calls in progress ------------------------------------------------

    // The class whose constructor, destructor or method runs; nil outside.
    DC_ClassDefinitionPtr currentClass() const;
    int classStackDepth() const { return classStack_.count(); }
    int thisStackDepth() const { return thisStack_.count(); }
    bool inConstructor() const { return inConstructor_; }
    bool inStaticMethod() const { return static_; }

  protected:
    ErrorPrivate do_construct_(const DC_ClassDefinitionPtr& cls, SSP_ParametersPtr& parameters,
                               const SSP_LanguageProps& language, DC_MethodPtr& constructor);
    ErrorPrivate flushNew_(const SSP_Value_Ptr& object, const RString& className);
    ErrorPrivate do_call_(const DC_ClassDefinitionPtr& cls, const RString& methodName,
                          SSP_ParametersPtr& parameters, const SSP_LanguageProps& language,
                          bool staticSearch, DC_MethodPtr& method);

  private:
    friend class DC_CallFrame;

    void pushThis_(const SSP_Value& instance);
    void popThis_();
    DC_ThisEntryPtr topThis_() const;
    ErrorPrivate readObject_(const QD_API_Object& object, const DC_ClassDefinitionPtr& cls,
                             SSP_Value_Ptr& result);
    ErrorPrivate chooseInstanceClass_(const RString& className, const DC_ClassDefinitionPtr& own,
                                      DC_ClassDefinitionPtr& chosen);
    // Runs the method's function on the parameters, counting the nesting of
    // methods that are not built in (see kMaxStoredNesting).
    ErrorPrivate run_(const DC_Method& method, SSP_ParametersPtr& parameters);
    // The method look-up of a class: made at the class's first call, then
    // taken from lookups_.
    SmartPtr<DC_MethodLookup> lookupOf_(const DC_ClassDefinitionPtr& cls);

    QD_APIHolderPtr api_;
    QD_APIHolderPtr ownApi_;
    SmartPtr<DC_ClassRepositoryManager> classes_;
    Array<DC_ClassDefinitionPtr> classStack_;
    Array<DC_ThisEntryPtr> thisStack_;
    bool inConstructor_ = false;
    bool static_ = false;
    // How many methods that are not built in run nested now.
    int storedNesting_ = 0;
    // The instances being read, by "GOid": a pointer member that leads back
    // to one of them gets the same instance instead of a new read.
    SortedMap<RString, SSP_ValuePtr> reading_;
    // The method look-up of every class called so far, by class object. The
    // methods and superclasses of a class are fixed once it is committed, so
    // its look-up holds as long as the class object lives (the entry keeps
    // it alive). A class that changes is read again as a new object, with a
    // look-up of its own; clearCache() (the repository changed) drops them
    // all, and each class gets a new look-up at its next call.
    SortedMap<const DC_ClassDefinition*, SmartPtr<DC_MethodLookup>> lookups_;
    // The bodies fetched so far, by body object; the entry keeps the object
    // alive, so that its address names no other body while kept.
    struct KeptBody {
        SSP_FunctionBodyPtr body;
        SSP_KeptBodyPtr kept;
    };
    SortedMap<const SSP_FunctionBody*, KeptBody> bodies_;
};

#endif
