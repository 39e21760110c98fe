// DoModifyHTMLBody in every mode with a fixed set of secure.ini definitions; the first byte
// picks the mode.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/base/inifiles.h"
#include "core/mail/messagesecurity.h"

namespace {
const vel::TSecureDefinitions& definitions() {
  static const vel::TSecureDefinitions defs = [] {
    vel::TMemIniFile ini;
    ini.SetText(
        "[default]\r\n\\#060script=\\#060xscript\r\njavascript:=xjavascript:\r\n"
        "[html]\r\nonload\\#061=xonload\\#061\r\n\\#060img=\\#060ximg\r\n"
        "[strict]\r\nhttps://=#####***\r\nhttp://=####***\r\nhttp=####\r\n");
    return vel::LoadSecureDefinitions(ini);
  }();
  return defs;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
  vel::DoModifyHTMLBody(body, data[0] % 6, (data[0] & 0x80) != 0, definitions());
  vel::DecodeSecureEscapes(body);
  return 0;
}
