// CVGuiElement: the common part of GUI objects; everything it has lives in its header.

#include "engine/gui/CVGuiElement.h"
