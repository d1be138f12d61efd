// The read-only server's check of a statement's text before it runs: a read-only transaction
// does not stop a generator (generators live outside transactions), so a statement that calls
// GEN_ID or NEXT VALUE FOR, and an EXECUTE BLOCK of any kind, is refused. Words inside string
// literals, quoted identifiers and comments are not calls.
#pragma once

#include <string_view>

// The construct that the statement would run ("GEN_ID", "NEXT VALUE FOR", "EXECUTE BLOCK"), or
// empty when it calls none of them.
std::string_view RefusedReadOnlyConstruct(std::string_view sql);
