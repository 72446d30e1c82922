#ifndef QD_COMMON_ERRORHANDLER_RESOURCEFILE_H
#define QD_COMMON_ERRORHANDLER_RESOURCEFILE_H

#include <cstdint>
#include <map>

#include "common/bsd-db/bsd_db.h"
#include "common/ordale/qdlanguage.h"
#include "common/utils/smartptr.h"
#include "common/utils/str.h"

// The message resource file of one language, once per process.
class ResourceFileEntry : public RefCountedMTSafe {
  public:
    enum State { FAILED = 0, CREATED = 1, OPEN = 2 };

    BSD_HashPtr db;
    int32_t state = CREATED;
    RString textPath;  // set only when the text file exists
    RString dbPath;
    int32_t count = 0;  // messages stored by the last compilation
};

typedef SmartPtr<ResourceFileEntry> ResourceFileEntryPtr;

// The texts of all reasons, one text file per language: <directory>/<name>.<lang>,
// lines of a module number, a reason code and a text, with "#" comments,
// backslash continuation and include lines. The text is compiled into a
// Berkeley DB hash file of the same name plus ".db", keyed by the two
// numbers as 32-bit big-endian integers, whenever it is newer than that
// file; every lookup reads the database. When the database cannot be
// written or read, the text file is compiled into memory instead.
class ResourceFile {
  public:
    ResourceFile();
    virtual ~ResourceFile() = default;

    virtual int source() const { return 10001; }
    virtual const char* sourceName() const { return "ResourceFile"; }

    static ResourceFile& instance();
    // Destroys the current object and installs the given one.
    static void setInstance(ResourceFile* resourceFile);

    // The text of message (source, code) in language ("en" when empty), or a
    // shared empty string. Valid until the next lookup.
    const RString& getmessage(int32_t source, int32_t code, const QDLanguage& language);

    // Finds, compiles when needed and opens the database of `language`.
    bool load_db();

    bool setDirectory(const RString& directory);
    bool setName(const RString& name);
    bool setLanguage(const RString& language);

    const RString& directory() const { return directory_; }
    const RString& name() const { return name_; }
    const ResourceFileEntryPtr& entry(const RString& language) const;

    // The directory of the running program: message files are never looked
    // for in the working directory unless one is configured there.
    static RString defaultDirectory();
    static RString defaultName() { return RString("qdresource"); }
    static RString defaultLanguage() { return RString("en"); }

  private:
    // mode: the permission bits the database gets. False when no database
    // was written.
    bool compile_(ResourceFileEntry& entry, unsigned mode);
    bool open_(ResourceFileEntry& entry);
    bool compileInMemory_(ResourceFileEntry& entry);
    void readTextFile_(BSD_Hash& db, ResourceFileEntry& entry, const RString& path, int depth);
    bool parseLine_(BSD_Hash& db, ResourceFileEntry& entry, const RString& line,
                    const RString& filePath, int depth);
    void parseError_(const ResourceFileEntry& entry, int lineNumber, const RString& line) const;

    std::map<RString, ResourceFileEntryPtr> languages_;
    RString directory_;
    RString name_;
    RString language_;
    RString message_;
    ResourceFileEntryPtr current_;
    size_t textRoom_ = 0;  // bytes the texts being read may still take
};

#endif
