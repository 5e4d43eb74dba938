#include "FileSearch/Content/ContentIndexing.h"

#include "FileSearch/Content/ContentIndex.h"

#include <unicode/uchar.h>

bool ContentIndexing::qualifies(const QString& text)
{
    int count = 0;
    for (const char32_t c : text.toUcs4()) {
        if (ContentIndex::isCJK(c))
            count += 2;
        else if (U_GET_GC_MASK(UChar32(c)) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK))
            count += 1;
        if (count > 2) return true;
    }
    return false;
}
