// The global options file (Tovrana2.globals), read at start-up.
#include "FuzzTarget.h"

#include "library/TV2GlobalOptions.h"

TOVRANA_FUZZ_TARGET (options)
{
    const auto folder = tovrana::fuzz::emptyScratchFolder();
    TV2GlobalOptions::fileOptions (folder).getDefaultFile().replaceWithData (data, size);

    TV2GlobalOptions options (folder);
    options.applyEngineOptions();
    return 0;
}
