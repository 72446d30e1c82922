// The Japanese character-set converters: the first byte picks the source
// and target codes and half-to-full width. Detection and conversion end on
// any input; the output stays within a bounded multiple of the input.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "common/utils/japanconvertwizard.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size < 1 || size > 20000) return 0;
    const std::string input(reinterpret_cast<const char*>(bytes) + 1, size - 1);
    static const int sources[] = {JapanConvertWizard::NEW_JIS,   JapanConvertWizard::OLD_JIS,
                                  JapanConvertWizard::NEC_JIS,   JapanConvertWizard::EUC,
                                  JapanConvertWizard::SHIFT_JIS, JapanConvertWizard::AUTO_DETECT};
    static const int targets[] = {JapanConvertWizard::NEW_JIS, JapanConvertWizard::OLD_JIS,
                                  JapanConvertWizard::NEC_JIS, JapanConvertWizard::EUC,
                                  JapanConvertWizard::SHIFT_JIS};
    const int source = sources[bytes[0] % 6];
    const int target = targets[(bytes[0] / 6) % 5];
    const int halfToFull = (bytes[0] / 30) % 2;

    {
        std::istringstream in(input);
        JapanConvertWizard wizard(&in, 0);
        const int code = wizard.detect();
        FUZZ_CHECK(code >= JapanConvertWizard::NEW_JIS && code <= JapanConvertWizard::NOT_SET);
    }
    JapanConvertWizard wizard(new std::istringstream(input), 1);
    wizard.setSourceCode(source);
    wizard.setTargetCode(target);
    wizard.setHalfToFull(halfToFull);
    std::ostringstream out;
    wizard.convert(&out);
    // Each byte becomes at most one double-byte character with its shift
    // sequences (three bytes in and out of kanji mode).
    FUZZ_CHECK(out.str().size() <= 8 * input.size() + 8);
    return 0;
}
