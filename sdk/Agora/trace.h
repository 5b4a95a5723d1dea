// The adapter's trace texts: each host call it serves writes its own name to standard output,
// without a line feed.
#pragma once

namespace zev::sdk {

// Writes `text` to standard output at once (flushed, so the trace keeps its place among other output).
void trace(const char* text);

}  // namespace zev::sdk
