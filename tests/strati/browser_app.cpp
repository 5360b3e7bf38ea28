// The browser sits below the frame: this include must not compile.
#include "app/MDIVesk.h"
