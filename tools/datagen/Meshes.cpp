#include "tools/datagen/DataSet.h"
namespace datagen { void WriteMeshes(Output&) {} }
