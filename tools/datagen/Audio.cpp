#include "tools/datagen/DataSet.h"
namespace datagen { void WriteAudio(Output&) {} }
