// The helper routines shared by the viewer and the data access components: delimited words,
// SQL number literals, inflating replies, text pieces and the in-memory sorting.
#pragma once

#include "util/DataSetSort.h"
#include "util/DecompressStream.h"
#include "util/DelimitedWords.h"
#include "util/SqlLiterals.h"
#include "util/TextPieces.h"
