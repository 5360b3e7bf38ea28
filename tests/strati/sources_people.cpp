// The groups of editors sit side by side: this include must not compile.
#include "editors/people/fmEvento.h"
