// The script's files: TFileStream and the LoadFromFile/SaveToFile methods, through the file
// service its host gives it.
#include <gtest/gtest.h>

#include <cerrno>

#include "core/base/fileservice.h"
#include "core/base/testutil.h"
#include "pascal/convert.h"
#include "pascal/hostcall.h"
#include "pascal/script.h"
#include "pascal/stdlib.h"

namespace pascal {
namespace {

struct ScriptRun {
  std::string output;
  std::string error;  // the run-time error's text, empty when none
};

// Runs source with the standard libraries and Print; FN stands for the file name.
ScriptRun runScript(const std::string& source, const std::string& fileName,
                    vel::FileService* files = nullptr) {
  ScriptRun run;
  auto lib = std::make_shared<Library>();
  lib->addRoutine(
      "procedure Print(const V: Variant);",
      [](HostCall& c) {
        static_cast<ScriptRun*>(c.context())->output += convert::varToStr(c.arg(0)) + "\n";
      },
      &run);
  lib->declare("const FN = '" + fileName + "';");
  std::vector<std::shared_ptr<const Library>> libs = stdlib::all();
  libs.push_back(lib);
  Script script;
  if (files) script.setFiles(*files);
  if (!script.compile("program p; " + source, libs)) {
    ADD_FAILURE() << script.messages().front().text << " in " << source;
    return run;
  }
  try {
    script.run();
  } catch (const RuntimeError& e) {
    run.error = e.text();
  }
  return run;
}

TEST(ScriptFiles, FileStreamAndListFilesRoundTrip) {
  vel::test::TempDir dir;
  const ScriptRun run = runScript(
      "var f: TFileStream; s: string; sl: TStringList; begin"
      " f := TFileStream.Create(FN, fmCreate); Print(f.Write('abcdef', 6));"
      " Print(f.Size); Print(f.Position); f.Seek(2, soFromBeginning); f.ReadBuffer(s, 3);"
      " Print(s); Print(f.Position); f.Position := 1; f.WriteBuffer('X', 1); f.Free;"
      " f := TFileStream.Create(FN, fmOpenRead); f.ReadBuffer(s, 6); Print(s);"
      " Print(f.Write('no', 2)); f.Free;"
      " sl := TStringList.Create; sl.Add('one'); sl.Add('two'); sl.SaveToFile(FN); sl.Clear;"
      " sl.LoadFromFile(FN); Print(sl.CommaText); sl.Free; end.",
      dir.file("f.bin"));
  EXPECT_EQ(run.error, "");
  EXPECT_EQ(run.output, "6\n6\n6\ncde\n5\naXcdef\n0\none,two\n");
  EXPECT_EQ(vel::test::readFile(dir.file("f.bin")), "one\r\ntwo\r\n");
}

// What the host's service refuses, the script sees as the error of the call, with the cause.
TEST(ScriptFiles, TheHostsFileServiceFailuresReachTheScript) {
  using FS = vel::FailingFileService;
  struct Case {
    const char* name;
    unsigned op;
    int error;
    const char* source;
    const char* expected;  // the error after the file name
  };
  const Case cases[] = {
      {"open to read", FS::kOpen, EACCES,
       "var f: TFileStream; begin f := TFileStream.Create(FN, 0); end.",
       "Cannot open file \"F\". Permission denied"},
      {"create", FS::kOpen, EACCES,
       "var f: TFileStream; begin f := TFileStream.Create(FN, fmCreate); end.",
       "Cannot create file \"F\". Permission denied"},
      {"stream write", FS::kWrite, ENOSPC,
       "var f: TFileStream; begin f := TFileStream.Create(FN, fmCreate); f.WriteBuffer('x', 1); "
       "end.",
       "Stream write error"},
      {"save, write", FS::kWrite, ENOSPC,
       "var sl: TStringList; begin sl := TStringList.Create; sl.Add('a'); sl.SaveToFile(FN); end.",
       "Cannot create file \"F\". No space left on device"},
      // A buffered write used to be lost without a word when the file was closed.
      {"save, close", FS::kClose, EIO,
       "var m: TMemoryStream; begin m := TMemoryStream.Create; m.SaveToFile(FN); end.",
       "Cannot create file \"F\". Input/output error"},
      {"load, read", FS::kRead, EIO,
       "var sl: TStringList; begin sl := TStringList.Create; sl.LoadFromFile(FN); end.",
       "Cannot open file \"F\". Input/output error"},
  };
  for (const Case& c : cases) {
    vel::test::TempDir dir;
    const std::string file = dir.file("f.txt");
    vel::test::writeFile(file, "old");
    FS files(c.op, c.error, "f.txt");
    const ScriptRun run = runScript(c.source, file, &files);
    std::string expected = c.expected;
    if (const size_t at = expected.find("\"F\""); at != std::string::npos)
      expected.replace(at, 3, "\"" + file + "\"");
    EXPECT_EQ(run.error, expected) << c.name;
    EXPECT_GT(files.failures(), 0) << c.name;
  }
}

}  // namespace
}  // namespace pascal
