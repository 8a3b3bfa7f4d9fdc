// CVObject has no out-of-line code; this file keeps the one-class-one-source layout.
#include "foundation/CVObject.h"
