/*
 * Turns reasons into text; the list operator reuses the record operator, so a source of -1 prints
 * as 4294967295.
 */
#include "common/errorhandler/universalerror.h"

#include <ostream>

std::ostream& operator<<(std::ostream& out, const UniversalErrorEntry& entry) {
    return out << static_cast<uint32_t>(entry.source()) << ':' << entry.code() << '\n';
}

std::ostream& operator<<(std::ostream& out, const UniversalError& list) {
    for (int i = 0; i < list.count(); ++i) out << list[i] << ' ';
    return out << '\n';
}
