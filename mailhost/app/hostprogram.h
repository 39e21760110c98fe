// The headless `mailhost` program:
//   mailhost [--profile DIR] regsvr LIB | unregsvr LIB
//   mailhost [--profile DIR] deliver MAIL... [--folder PATH]   (files, folders, Maildirs, mbox files)
//   mailhost [--profile DIR] dump [PATH] [--ids]
//   mailhost [--profile DIR] run --script FILE
//   mailhost --help
// The default profile is $XDG_DATA_HOME/mailhost/profile (~/.local/share/mailhost/profile).
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace mailhost {

std::filesystem::path defaultProfileDir();

// A verb the program adds to the headless ones (the windowed host's `gui`).
struct HostVerb {
  std::string usage;  // the line of the usage text, after "mailhost [--profile DIR] "
  std::string help;   // its lines of the --help table
  std::function<int(const std::filesystem::path& profile, const std::vector<std::string>& rest,
                    std::ostream& out, std::ostream& err)>
      run;
};

// Returns the exit code (0 success, 1 failure, 2 usage). `run` ends the process itself when
// endProcess is true (after the add-ins' disconnection).
int hostMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
             bool endProcess = true, const std::map<std::string, HostVerb>& verbs = {});

// Makes "Outlook.Application" creatable in a process without a running host (the settings
// launcher): the first creation opens the profile in that process.
void RegisterHostApplicationClass(const std::filesystem::path& profileDir = defaultProfileDir());

}  // namespace mailhost
