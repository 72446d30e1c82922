#ifndef QD_COMMON_SERVER_CHANGEATTR_H
#define QD_COMMON_SERVER_CHANGEATTR_H

#include "common/server/attributes.h"
#include "common/utils/array.h"
#include "common/utils/str.h"

class OdStub;

// Sends attribute changes to the server as modify commands: lines
// "\nadd Name=value" and "\nrem Name=value", every line introduced by its
// line feed. A rename to a name that equals a present one apart from case
// or accents would collide with itself on the server, so it goes in two
// commands joined by a temporary name; the object has a name at every
// moment. Stateless.
class ChangeAttr {
  public:
    // Builds and sends the command(s): type 27 to servers up to 720, from
    // 721 on type 74 with keepTime and type 59 without. An empty command
    // sends nothing and succeeds; the second command of a rename goes only
    // after the first succeeded.
    static bool changeAttributes(OdStub& stub, const Attributes& add, const Attributes& rem,
                                 const RString& record, bool keepTime);
    // True when the rename needs the temporary name: first then holds the
    // first command. second always receives the only or second command.
    static bool changeAttributesString2(const Attributes& add, const Attributes& rem,
                                        const RString& record, RString& first, RString& second);
    // The single command without the temporary-name step.
    static RString changeAttributesString(const Attributes& add, const Attributes& rem,
                                          const RString& record);
    // Sends what newRecord has that record lacks, and removes the reverse.
    static bool changeRecords(OdStub& stub, const RString& newRecord, const RString& record);

    // Only CGI and remote documents may have their "Path" changed.
    static bool pathMayChange(const RString& record);
    // "QD_TempName" and the record's "GOid" (else "ObjectID") line text after
    // the attribute name, with "=" and blanks made "_".
    static RString temporaryName(const RString& record);
    // The temporary name the record's names hold: the object's rename ended
    // between its two commands. Empty when they hold none. The name is made
    // of the GOid where the record of the rename had one, else of its
    // ObjectID, so both are tried.
    static RString heldTemporaryName(const RString& record);
    // Of the records of a collection's members, the only one of the kind
    // asked for (a collection, or else a document) whose names hold its
    // temporary name: its index, or -1 when none or several do (of two,
    // neither is known to be the object a rename left half done).
    static int soleHeldTemporaryName(const Array<RString>& records, bool collection);
};

#endif
