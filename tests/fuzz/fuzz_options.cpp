// The uploaders' option parser: the input is the argument list, NUL
// separated; the first byte picks the program's option table. Parsing ends
// on any arguments with a result the parser documents.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/utils/cmdlineparser.h"
#include "fuzz/fuzz_check.h"
#include "tools/upload/tooloptions.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The parser reads its defaults from these; keep them out of the run.
    for (const char* name : {"QDUSER", "QDHOST", "QDPORT", "QDLANGUAGE", "QDPARENT", "QDVERBOSE"})
        unsetenv(name);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size < 1 || size > 4096) return 0;
    std::vector<std::string> words{"qdupload"};
    std::string word;
    for (size_t i = 1; i < size; ++i) {
        if (bytes[i] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word += static_cast<char>(bytes[i]);
        }
    }
    words.push_back(word);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());
    const int32_t* ids = bytes[0] & 1 ? kQdWebloadOptions : kQdUploadOptions;

    // The plain parser over the same table: every call ends, and no more
    // calls are made than there are arguments and ids.
    // The tables live as long as the process.
    static const CommandLineParser::Option* const upload = buildOptionTable(kQdUploadOptions);
    static const CommandLineParser::Option* const webload = buildOptionTable(kQdWebloadOptions);
    CommandLineParser plain(argc, argv.data(), ids == kQdUploadOptions ? upload : webload);
    int calls = 0;
    while (plain.more()) {
        const int id = plain.option();
        FUZZ_CHECK(++calls <= argc);
        if (id == CommandLineParser::endOfArguments || id == CommandLineParser::emptyTable ||
            id == CommandLineParser::noArguments || id == CommandLineParser::badIndex)
            break;
    }

    ToolParser parser(argc, argv.data(), ids, bytes[0] & 2);
    const int result = parser.parse();
    FUZZ_CHECK(result <= 2);
    return 0;
}
