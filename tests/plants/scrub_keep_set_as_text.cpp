// expect: (cannot convert|no matching function|invalid conversion).*KeptControls
// The controls a scrub keeps are named: a keep set written as text does not compile.
#include "util/display_text.h"

namespace vlx {

std::string shown_line(std::string_view text) {
#ifdef VLX_PLANT
    return safe_display_text(text, "\n\t");
#else
    return safe_display_text(text, KeptControls::LineFeedAndTab);
#endif
}

}  // namespace vlx
