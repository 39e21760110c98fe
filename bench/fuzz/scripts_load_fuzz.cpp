// Any bytes as a script file (main or not) load into an errors file or a compiled script,
// never a crash or a hang; the errors file exists exactly when the script was dropped.
// Scripts are compiled but never run (the stream classes could touch files).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/fuzz/scratchfolder.h"
#include "core/engines/olscriptexecutor.h"
#include "mailhost/api/mapi.h"

// The fuzzer runs without a mail, so the store's RTF functions are never reached; these
// stand-ins keep the store (and its libraries) out of the fuzz build.
namespace mailhost {
__attribute__((weak)) HRESULT WrapCompressedRTFStream(std::shared_ptr<Stream>, ULONG,
                                                      std::shared_ptr<Stream>&) {
  return MAPI_E_NO_SUPPORT;
}
__attribute__((weak)) HRESULT RTFSync(Message&, ULONG, bool&) {
  return MAPI_E_NO_SUPPORT;
}
}  // namespace mailhost

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 64 * 1024) return 0;
  const std::string& dir = fuzzscratch::folder();
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec))
    std::filesystem::remove_all(e.path(), ec);
  // The first byte picks the file: main script, public or private script.
  const char* names[] = {"main.ols", "fuzz.ols", "private/fuzz.ols"};
  const std::string name = names[data[0] % 3];
  vel::TOLScriptEngine engine(dir, nullptr);
  std::ofstream(dir + name, std::ios::binary)
      .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  const int32_t count = engine.LoadScripts();
  const bool loaded = engine.MainScript() != nullptr || !engine.Scripts().empty();
  const bool errors = std::filesystem::exists(dir + name + " errors.txt");
  if (loaded == errors || (count == 0) != loaded) std::abort();
  if (engine.MainScript() && !std::filesystem::exists(dir + "namespace.txt")) std::abort();
  return 0;
}
