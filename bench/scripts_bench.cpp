// Script engine bench: the main script and three scripts that read the message with OLMsg and
// test it with Grep and GrepC, run over a folder of real mail delivered into the mail host.
// One core. Prints messages/s of RunMain (the first OLMsg of a message builds its message
// object, as in the worker).
//   scripts_bench [corpus folder] [max messages]   (or VEL_SPAM_CORPUS; groups easy-ham-1
//   and spam-1 of the SpamAssassin corpus)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/emlgen.h"
#include "core/base/testutil.h"
#include "core/engines/olscriptexecutor.h"
#include "mailhost/app/hostfixture.h"

namespace {

// The main script adds up the results of the other scripts. A sum above 100 gives 1, below -100
// gives -1, and anything in between gives 0. For example, a sum of -110 gives -1, which main then
// counts as spam.
const char* const kMain = R"(function main:integer;
Var sum : integer;
begin
  sum:=executescripts;
  if (sum>+100) then result:=+1 else
  if (sum<-100) then result:=-1 else
  result:=0;
end;
)";

// A subject hit on the word list takes off 60, a GrepC result of 2 or more on the reply/forward
// pattern adds 40, and a run of 6 capital letters takes off 10.
const char* const kSubject = R"(function SpamEvaluation:integer;
var s: string;
begin
  result:=0;
  s:=OLMsg('o.subject');
  if Grep('viagra|mortgage|free|\$\$\$|money|offer|winner', s) then result:=result-60;
  if GrepC('^(re|fwd?):\s*(.*)$', s) >= 2 then result:=result+40;
  if Grep('[A-Z]{6,}', OLMsg('i.subject')) then result:=result-10;
end;
)";

// Each received header is fetched by its index from 0 to the count minus 1, and it takes off 1
// when GrepC on the relay pattern returns exactly 7.
const char* const kRelays = R"(function SpamEvaluation:integer;
var i, n: integer;
begin
  result:=0;
  n:=OLMsg('m.receivedc');
  for i:=0 to n-1 do
    if GrepC('from\s+(\S+)\s+\(([^)]*)\[(\d+)\.(\d+)\.(\d+)\.(\d+)\]', OLMsg('m.received['+IntToStr(i)+']')) = 7 then
      result:=result-1;
  if Grep('spamassassin|example\.com', OLMsg('m.header')) then result:=result+5;
end;
)";

// A hit on the spam phrases takes off 50, each GrepC count on the link pattern takes off 5 more,
// and a hit on the development words adds 60.
const char* const kBody = R"(function SpamEvaluation:integer;
var b: string;
begin
  result:=0;
  b:=OLMsg('o.body');
  if Grep('click\s+here|unsubscribe|remove\s+me|100%', b) then result:=result-50;
  result:=result-5*GrepC('(https?)://([a-z0-9.-]+)', b);
  if Grep('cvs|patch|debian|kernel', b) then result:=result+60;
end;
)";

// A file that cannot be opened gives an empty string instead of an error.
std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

int main(int argc, char** argv) {
  const char* env = std::getenv("VEL_SPAM_CORPUS");
  const std::string root = argc > 1 ? argv[1] : (env ? env : "");
  // strtoul returns 0 for a missing or non-numeric argument.
  const size_t limit = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 0;
  const auto files = mailhost::spamAssassinFiles(root, limit);
  if (files.empty()) {
    std::fprintf(stderr,
                 "usage: scripts_bench <corpus folder> [max messages] (or VEL_SPAM_CORPUS)\n");
    return 2;
  }

  vel::test::TempDir dir;
  vel::test::writeFile(dir.file("main.ols"), kMain);
  vel::test::writeFile(dir.file("subject.ols"), kSubject);
  vel::test::writeFile(dir.file("relays.ols"), kRelays);
  vel::test::writeFile(dir.file("body.ols"), kBody);

  mailhost::HostFixture fixture;
  std::vector<std::shared_ptr<mailhost::OutlookItem>> items;
  for (const auto& f : files) {
    // A message the mail host refuses is reported and skipped, so items can be fewer than files.
    try {
      items.push_back(fixture.deliver(readFile(f)));
    } catch (const std::exception& e) {
      std::fprintf(stderr, "skipped %s: %s\n", f.c_str(), e.what());
    }
  }

  vel::TOLScriptEngine engine(dir.path(), nullptr);
  const auto compileStart = std::chrono::steady_clock::now();
  // LoadScripts compiles the scripts from the temporary folder. Any nonzero count it returns is
  // treated as a failure, and only the time spent compiling is measured.
  const int32_t messages = engine.LoadScripts();
  const double compileMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - compileStart)
          .count();
  if (messages != 0) {
    std::fprintf(stderr, "scripts did not compile (%d messages), see %s\n", messages,
                 dir.path().c_str());
    return 1;
  }
  std::printf("corpus: %zu messages in the mail host; 4 scripts compiled in %.2f ms\n",
              items.size(), compileMs);

  std::map<int, size_t> verdicts;
  size_t runs = 0;
  const auto start = std::chrono::steady_clock::now();
  double seconds = 0;
  // Passes repeat until 3 seconds have passed, and they stop early once MainScript becomes null,
  // which is read as a script failure below.
  do {
    for (const auto& item : items) {
      engine.SetMail(item);
      // Verdicts are counted under the value RunMain returns, with 1 reported as white, -1 as spam
      // and 0 as none.
      ++verdicts[engine.RunMain()];
      ++runs;
    }
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  } while (seconds < 3.0 && engine.MainScript());
  if (!engine.MainScript()) {
    std::fprintf(stderr, "a script failed; see the log\n");
    return 1;
  }
  std::printf("RunMain: %zu runs in %.2f s = %.0f messages/s (white %zu, spam %zu, none %zu)\n",
              runs, seconds, runs / seconds, verdicts[1], verdicts[-1], verdicts[0]);
  return 0;
}
