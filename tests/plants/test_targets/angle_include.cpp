// expect: util/ascii\.h: No such file or directory|'util/ascii\.h' file not found
// A test reaches the program's headers by their quoted path only, as the program does (-iquote,
// from vlx_core): an angle-bracket include of one does not build in a test either.
#ifdef VLX_PLANT
#include <util/ascii.h>
#else
#include "util/ascii.h"
#endif
