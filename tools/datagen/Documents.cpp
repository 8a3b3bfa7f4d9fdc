#include "tools/datagen/DataSet.h"
namespace datagen { void WriteDocuments(Output&, const Settings&) {} }
