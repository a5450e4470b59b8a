// The `vantor` command: reads the command line, prints the manual or the version when asked, and
// otherwise hands over to the shell session.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "shell/Options.h"
#include "shell/Shell.h"

int main(int argc, char** argv) {
  using vantor::shell::Options;
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  Options options;
  std::string error;
  if (!vantor::shell::ParseArguments(arguments, &options, &error)) {
    std::fprintf(stderr, "vantor: %s\nTry 'vantor --help' for more information.\n", error.c_str());
    return vantor::shell::kExitFatal;
  }
  if (options.help) {
    std::fputs(vantor::shell::HelpText().c_str(), stdout);
    return vantor::shell::kExitOk;
  }
  if (options.version) {
    std::fputs(vantor::shell::VersionText().c_str(), stdout);
    return vantor::shell::kExitOk;
  }
  // A reader that goes away (`vantor ... | head`) must not end the shell before it has closed,
  // and so committed, its database.
  (void)std::signal(SIGPIPE, SIG_IGN);
  int status = 0;
  {
    vantor::shell::Shell shell(std::move(options), stdout, stderr);
    status = shell.Run();
  }
  return status;
}
