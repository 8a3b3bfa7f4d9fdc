// TArrayElement is defined inline; this file keeps the one-class-one-source layout.
#include "foundation/TArrayElement.h"
