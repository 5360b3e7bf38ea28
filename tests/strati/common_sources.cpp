// The shared template sits below the editors built on it: this include
// must not compile.
#include "editors/sources/fmVoce.h"
