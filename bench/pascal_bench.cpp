// Runs a few scripts with the script pack and the same programs with Lua 5.4 (the lua5.4
// program, when installed) and prints both times and their ratio.
//   pascal_bench [repetitions]
#include "pascal/script.h"
#include "pascal/stdlib.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Each case pairs two programs that must return the same number, so the two checksums can be
// compared.
struct Case {
    const char* name;
    const char* pascal; // a program with "function Run: Int64;"
    const char* lua;    // a chunk whose function run() returns the same number
};

// The Lua chunks mirror the script pack programs step by step, so equal results show that both ran
// the same work.
const Case kCases[] = {
    {"counting loop",
     R"(program bench;
function Run: Int64;
var i: Integer; s: Int64;
begin
  s := 0;
  for i := 1 to 10000000 do
    s := s + i mod 7;
  Result := s;
end;
begin end.)",
     R"(function run()
  local s = 0
  for i = 1, 10000000 do s = s + i % 7 end
  return s
end)"},
    {"recursive fib(27)",
     R"(program bench;
function Fib(n: Integer): Integer;
begin
  if n < 2 then Result := n else Result := Fib(n - 1) + Fib(n - 2);
end;
function Run: Int64;
begin
  Result := Fib(27);
end;
begin end.)",
     R"(local function fib(n) if n < 2 then return n else return fib(n - 1) + fib(n - 2) end end
function run() return fib(27) end)"},
    {"string building, Pos and Copy",
     R"(program bench;
function Run: Int64;
var s, w: string; i, start, p, count, round: Integer;
begin
  s := '';
  for i := 1 to 5000 do
    s := s + 'item' + IntToStr(i) + ';';
  count := 0;
  for round := 1 to 20 do begin
    start := 1;
    repeat
      p := PosEx(';', s, start);
      if p = 0 then Break;
      w := Copy(s, start, p - start);
      if Pos('7', w) > 0 then Inc(count);
      start := p + 1;
    until False;
  end;
  Result := count + Length(s);
end;
begin end.)",
     R"(function run()
  local s = ''
  for i = 1, 5000 do s = s .. 'item' .. tostring(i) .. ';' end
  local count = 0
  for round = 1, 20 do
    local start = 1
    while true do
      local p = string.find(s, ';', start, true)
      if p == nil then break end
      local w = string.sub(s, start, p - 1)
      if string.find(w, '7', 1, true) then count = count + 1 end
      start = p + 1
    end
  end
  return count + #s
end)"},
    {"TStringList sort",
     R"(program bench;
function Run: Int64;
var sl: TStringList; i: Integer; x: Int64;
begin
  sl := TStringList.Create;
  try
    x := 12345;
    for i := 1 to 50000 do begin
      x := (x * 1103515245 + 12345) mod 2147483648;
      sl.Add('Key' + IntToStr(x mod 1000000));
    end;
    sl.Sort;
    Result := Length(sl[0]) + Length(sl[sl.Count - 1]) + sl.Count;
  finally
    sl.Free;
  end;
end;
begin end.)",
     R"(function run()
  local t = {}
  local x = 12345
  for i = 1, 50000 do
    x = (x * 1103515245 + 12345) % 2147483648
    t[#t + 1] = 'Key' .. tostring(x % 1000000)
  end
  table.sort(t, function(a, b) return a:lower() < b:lower() end)
  return #t[1] + #t[#t] + #t
end)"},
};

double seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Best time of the script pack; sets checksum.
double runPascal(const Case& c, int reps, long long& checksum)
{
    pascal::Script script;
    script.setLimits(pascal::Limits{INT64_MAX / 2, 1000});
    // On a compile failure the first message is printed and the bench stops with exit code 1.
    if (!script.compile(c.pascal, pascal::stdlib::all())) {
        std::fprintf(stderr, "%s: %s\n", c.name, script.messages().front().toString().c_str());
        std::exit(1);
    }
    const pascal::Routine* run = script.findRoutine("Run");
    // The best time starts far above any real run, so the first repetition always replaces it.
    double best = 1e9;
    for (int r = 0; r < reps; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        // Every repetition returns the same value, so the checksum of the last run stands for all
        // of them.
        checksum = script.callInt(*run);
        best = std::min(best, seconds(std::chrono::steady_clock::now() - t0));
    }
    return best;
}

// Best time measured inside lua5.4 (start-up excluded); negative when Lua is not there.
double runLua(const Case& c, int reps, long long& checksum)
{
    // Wraps the case's chunk in a loop of reps calls timed with os.clock, which measures Lua's
    // processor time, and makes Lua print "best result" as its only output.
    std::string program = std::string(c.lua) + "\nlocal best = 1e9\nlocal r\nfor k = 1, " + std::to_string(reps) +
                          " do\n  local t0 = os.clock()\n  r = run()\n  local t = os.clock() - t0\n"
                          "  if t < best then best = t end\nend\nio.write(string.format('%.6f %d', best, r))\n";
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    pid_t pid = fork();
    if (pid == 0) {
        // The child's stdout becomes the pipe's write end, so the parent reads what io.write
        // prints.
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        // execlp searches PATH for lua5.4.
        execlp("lua5.4", "lua5.4", "-e", program.c_str(), static_cast<char*>(nullptr));
        // Reached only if exec failed; _exit leaves at once, and exit status 127 makes the parent
        // return -1.
        _exit(127);
    }
    // The parent must close its copy of the write end, or read would never see end of file after
    // the child exits.
    close(fds[1]);
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    double t;
    // Returns -1 when Lua is missing, failed, or did not print both a time and a number.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || std::sscanf(out.c_str(), "%lf %lld", &t, &checksum) != 2)
        return -1;
    return t;
}

} // namespace

int main(int argc, char** argv)
{
    // The repetition count is at least 1, and 3 by default; a non-numeric argument gives atoi 0
    // and therefore 1.
    int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    std::printf("%-32s %12s %12s %8s\n", "script", "pascal [ms]", "lua5.4 [ms]", "ratio");
    for (const Case& c : kCases) {
        long long ours = 0, theirs = 0;
        double tp = runPascal(c, reps, ours);
        double tl = runLua(c, reps, theirs);
        if (tl < 0) {
            std::printf("%-32s %12.1f %12s %8s\n", c.name, tp * 1000, "(no lua5.4)", "-");
            continue;
        }
        // A ratio above 1 means the script pack took longer than Lua, and differing checksums are
        // flagged on the same line.
        std::printf("%-32s %12.1f %12.1f %8.2f%s\n", c.name, tp * 1000, tl * 1000, tp / tl,
                    ours == theirs ? "" : "  (results differ!)");
    }
    return 0;
}
