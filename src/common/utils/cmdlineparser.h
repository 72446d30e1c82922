#ifndef QD_COMMON_UTILS_CMDLINEPARSER_H
#define QD_COMMON_UTILS_CMDLINEPARSER_H

#include "common/utils/array.h"
#include "common/utils/sortedarray.h"
#include "common/utils/str.h"

// Walks a program's argument vector against a table of option names. An
// option may be given by any prefix of its name that is unique in the table;
// a name given exactly wins over the longer names it is a prefix of.
// Matching is case-sensitive. Arguments that do not begin with '-' are
// skipped when looking for the next option.
//
// A typical main routine:
//   while (parser.more() && parser.nextIsOption()) {
//       switch (parser.option()) {
//       case kLevel:
//           if (!parser.more() || parser.nextIsOption()) -> "-vlevel must have a parameter"
//           level = parser.parameter();
//       ...
//       default: -> report parser.error()
//       }
//   }
class CommandLineParser {
  public:
    // One table entry; the name includes the dash ("-vlevel"). A table ends
    // with an entry whose name is null. Ids are the caller's and need not be
    // distinct.
    struct Option {
        const char* name;
        int id;
    };

    // Status codes: 0, or why the parser gave no option id.
    enum Error {
        noError = 0,
        unknownOption = -1,    // the argument matches no option name
        ambiguousOption = -2,  // it begins several names and equals none of them
        badIndex = -3,         // the matched index lies outside the table
        noArguments = -4,      // the argument count is 1 or less
        emptyTable = -5,       // the option table is empty
        endOfArguments = -6,   // the end of the arguments was reached
    };

    // The table and the arguments are not copied and must outlive the parser.
    CommandLineParser(int count, char** arguments, const Option* table);
    // For derived classes, which call init later.
    CommandLineParser();
    virtual ~CommandLineParser() = default;

    void init(int count, char** arguments, const Option* table);

    // Whether an argument follows the current one (whatever done says).
    bool more() const { return position_ + 1 < count_; }
    // The id of the next option, or a negative status code. Unknown and
    // ambiguous options can be skipped by calling again; the end of the
    // arguments, an empty table, no arguments and a bad index are final.
    int option();
    // The next argument whatever it begins with, or the empty string at the
    // end (status endOfArguments).
    RString parameter();
    // Whether the next argument is a prefix of (or equal to) an option name.
    // An empty argument never is.
    bool nextIsOption() const;
    // The names the last option matched, in sorted order, each followed by
    // one blank ("-verbose -version "); empty when there were none.
    RString ambiguous() const;
    Error error() const { return status_; }

    // The current argument (null past the end) and the program name.
    const char* current() const { return position_ < count_ ? arguments_[position_] : nullptr; }
    const char* programName() const { return count_ > 0 ? arguments_[0] : nullptr; }

  protected:
    // Collects the names that begin with the argument into candidates_ and
    // returns their number; index is the table index of the match.
    int match_(const RString& argument, int& index);

  private:
    static bool beginsWith(const RString& name, const RString& argument);

    bool done_ = true;
    Error status_ = noArguments;
    int position_ = 0;
    int count_ = 0;
    char** arguments_ = nullptr;
    Array<RString> names_;
    const Option* table_ = nullptr;
    SortedArray<RString> candidates_;
};

#endif
