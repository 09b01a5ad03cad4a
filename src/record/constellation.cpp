#include "record/constellation.h"

namespace varkon {

// Every row is looked at; a replaced text matches no later row, since no IAU
// form equals a key.
short_string iau_constellation(short_string text) {
    for (const constellation_row& row : constellation_table) {
        if (view(text) == row.key) text = to_short(row.iau_form);
    }
    return text;
}

}  // namespace varkon
