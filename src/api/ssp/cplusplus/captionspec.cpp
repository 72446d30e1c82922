/*
 * Keeps captions in a map sorted by language and looks them up by position, language or predefined
 * language number. Lookups report a miss by returning false and leave out as it was.
 */
#include "api/ssp/cplusplus/captionspec.h"

#include <string>

#include "api/ssp/cplusplus/ssp_error.h"
#include "common/utils/qdassert.h"

ErrorPrivate SSP_CaptionSpec::add(const SSP_Caption& caption) {
    int index;
    if (captions_.find(caption.language, index))
        return ssp_error(SSP_ERR_CAPTIONSPEC, 1, caption.language.code());
    // find() has just shown the language to be absent, so a refused insertion means the map itself
    // is broken.
    if (!captions_.insert(caption.language, caption)) {
        const std::string text =
            std::string("SSP_CaptionSpec::add(): could not insert though language \"") +
            caption.language.c_str() + "\" is not yet an element";
        QD_FAIL(text.c_str());
    }
    return ssp_no_error();
}

bool SSP_CaptionSpec::element(int index, SSP_Caption& out) const {
    if (index < 0 || index >= captions_.count()) return false;
    // Positions follow the sorted languages, so adding a caption can shift the ones after it.
    out = captions_[index].value;
    return true;
}

bool SSP_CaptionSpec::get(const QDLanguage& language, SSP_Caption& out) const {
    int index;
    if (!captions_.find(language, index)) return false;
    out = captions_[index].value;
    return true;
}

bool SSP_CaptionSpec::contains(int languageNumber) const {
    return contains(QDLanguage::predefined(languageNumber));
}

bool SSP_CaptionSpec::get(int languageNumber, SSP_Caption& out) const {
    return get(QDLanguage::predefined(languageNumber), out);
}
