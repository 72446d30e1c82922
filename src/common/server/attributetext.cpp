#include "common/server/attributetext.h"

RString escapeAttributeText(const RString& text) {
    RString out;
    for (int i = 0; i < text.length(); ++i) {
        const char c = text[i];
        if (c == '&')
            out += "&amp;";
        else if (c == '"')
            out += "&quot;";
        else if (c == '<')
            out += "&lt;";
        else
            out += c;
    }
    return out;
}
