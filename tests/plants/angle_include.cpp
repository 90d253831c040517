// expect: commands/context\.h: No such file or directory|'commands/context\.h' file not found
// The program's headers are found by their quoted path only (-iquote): an angle-bracket include
// of one does not build.
#ifdef VLX_PLANT
#include <commands/context.h>
#else
#include "commands/context.h"
#endif
