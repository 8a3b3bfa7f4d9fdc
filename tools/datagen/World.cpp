#include "tools/datagen/DataSet.h"
namespace datagen { void WriteWorld(Output&) {} }
