#ifndef QD_API_CPLUSPLUS_QDDAP_QDDAPAPI_H
#define QD_API_CPLUSPLUS_QDDAP_QDDAPAPI_H

// The directory interface over an existing client API connection: every
// operation becomes one directory message, carried through the connection's
// qddap operation, and its answer is read back from the content that
// operation returns.

#include "api/cplusplus/private/content_private.h"
#include "api/cplusplus/private/error_private.h"
#include "api/cplusplus/private/object_private.h"
#include "api/cplusplus/private/objectfield_private.h"
#include "api/cplusplus/public/qd_api.h"
#include "api/cplusplus/qddap/qddap.h"
#include "api/cplusplus/qddap/qddapobject.h"
#include "common/utils/str.h"

class QD_DAP_API : public QD_DAP {
  public:
    // Every read of an answer takes at most this many bytes at a time.
    static constexpr int kBufferSize = 1024;

    // Keeps one reference to the holder for its whole life; the holder, not
    // this client, decides whether the connection goes with its last
    // reference.
    explicit QD_DAP_API(const QD_APIHolderPtr& api);
    ~QD_DAP_API() override;
    QD_DAP_API(const QD_DAP_API&) = delete;
    QD_DAP_API& operator=(const QD_DAP_API&) = delete;

    int version() override { return 1; }

#define QD_DAP_API_DECLARE_(name) QD_DAP_SIGNATURE(name) override;
    QD_DAP_OPERATIONS(QD_DAP_API_DECLARE_)
#undef QD_DAP_API_DECLARE_

  protected:
    // Sends the body as the action's message and reads the answer's head and
    // the server's reasons (added to error). True with response positioned
    // at the first result object; false when the exchange failed or the
    // server sent an error and nothing more (response stays empty).
    virtual bool request_(int action, const RString& body, ErrorPrivate& error,
                          ContentPrivate& response);
    virtual RString make_header(const RString& actionName, int bodyLength);
    // Reads one wire object into a fresh object; true once it is complete.
    virtual bool read_object_(ErrorPrivate& error, QDDAPObject& object, ContentPrivate& content);
    virtual bool read_n_objects_(ErrorPrivate& error, QD_Private_ObjectField& array, int count,
                                 ContentPrivate& content);
    virtual bool read_n_reasons_(ErrorPrivate& error, int count, ContentPrivate& content);
    // The next "Object"; an empty object (and a reason) otherwise.
    virtual QD_Private_Object responseObject_(ErrorPrivate& error, ContentPrivate& content);
    // The next "ObjectArray" with its objects; what could be read otherwise.
    virtual QD_Private_ObjectField responseObjects_(ErrorPrivate& error, ContentPrivate& content);
    // The next "String" / "StringArray" into out; false (out untouched and a
    // reason added) otherwise.
    virtual bool responseString_(ErrorPrivate& error, ContentPrivate& content, QD_API_String& out);
    virtual bool responseStringArray_(ErrorPrivate& error, ContentPrivate& content,
                                      QD_API_StringArray& out);
    virtual bool responseObjectInternal_(ErrorPrivate& error, ContentPrivate& content,
                                         QDDAPObject& object);

  private:
    class Call;

    // The next object into object; false (and a wrong-type reason added)
    // unless it could be read and has the type.
    bool responseOfType_(ErrorPrivate& error, ContentPrivate& content, QDDAPObject& object,
                         const RString& type, const char* caller);

    QD_APIHolderPtr api_;
    char* buffer_;
};

#endif
