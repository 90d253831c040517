// expect: support/temp_home\.h: No such file or directory|'support/temp_home\.h' file not found
// The tests' own headers are found by their quoted path only too (-iquote, from the tests'
// support library).
#ifdef VLX_PLANT
#include <support/temp_home.h>
#else
#include "support/temp_home.h"
#endif
