// Core sits below the browser: this include must not compile.
#include "browser/query.h"
