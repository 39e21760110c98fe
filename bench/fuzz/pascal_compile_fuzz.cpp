// Any text given to the compiler gives messages or a program, never a crash or a hang; a
// program that compiles is run under a small step budget and call-depth limit.
#include "pascal/script.h"
#include "pascal/stdlib.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 64 * 1024)
        return 0;
    std::string source(reinterpret_cast<const char*>(data), size);
    // Streams and string lists can touch files: they are compiled against but never run.
    static const auto runnable = std::vector<std::shared_ptr<const pascal::Library>>{
        pascal::stdlib::dateTime(), pascal::stdlib::baseClasses()};
    static const auto everything = pascal::stdlib::all();
    pascal::Script script;
    script.setLimits(pascal::Limits{20000, 48});
    script.setClock([] { return 45000.5; });
    if (script.compile(source, runnable)) {
        try {
            script.run();
        } catch (const pascal::RuntimeError&) {
        }
        for (const auto& r : script.namespaceEntries().routines) {
            const pascal::Routine* routine = script.findRoutine(r.name);
            if (!routine || !routine->params.empty())
                continue;
            try {
                script.callInt(*routine);
            } catch (const pascal::RuntimeError&) {
            }
        }
    } else {
        script.compile(source, everything);
    }
    return 0;
}
