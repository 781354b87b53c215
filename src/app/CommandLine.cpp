/*
 * Builds the whole command tree, parses the arguments against it and turns the outcome into an
 * exit status. Each command registers its options and a callback; the callback runs inside the
 * parse call, and a nonzero status leaves it as an exception that RunQuon catches. Unknown command
 * words are looked for before parsing, so they get a short message of their own, while other usage
 * errors print the usage of the deepest command reached.
 */
#include "CommandLine.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>

#include "ApiCommand.h"
#include "BuildCommand.h"
#include "BundleCommand.h"
#include "NewCommand.h"
#include "PatchCommand.h"
#include "RunCommand.h"
#include "ServeContentCommand.h"
#include "ServeGameCommand.h"
#include "YfsCommand.h"

namespace QuonApp {
namespace {

// The deepest command the parser reached, and its path ("quon yfs pack").
const CLI::App& Reached(const CLI::App& app, std::string& path) {
  const CLI::App* at = &app;
  path = app.get_name();
  // Without a filter, get_subcommands gives the commands met while parsing, so this is meaningful
  // only after a parse, even a failed one.
  while (!at->get_subcommands().empty()) {
    at = at->get_subcommands().front();
    path += " " + at->get_name();
  }
  return *at;
}

// A word where a command is expected that names none; "" when there is none. "help"
// there is taken as --help.
std::string UnknownCommand(CLI::App& app, std::vector<std::string>& args, std::string& parentPath) {
  CLI::App* at = &app;
  parentPath = app.get_name();
  for (auto& arg : args) {
    // With a filter, it gives the commands defined. A command without any ends the search, because
    // the words after it are operands: in "bundle ls help", "help" stays a file name.
    if (at->get_subcommands([](CLI::App*) { return true; }).empty()) break;
    if (arg.starts_with("-")) continue;
    if (arg == "help") {
      // Changes the caller's list, so "bundle help" is parsed as "bundle --help".
      arg = "--help";
      break;
    }
    const auto known = at->get_subcommands([&arg](CLI::App* c) { return c->check_name(arg); });
    if (known.empty()) return arg;
    at = known.front();
    parentPath += " " + arg;
  }
  return {};
}

}  // namespace

CLI::App* AddCommand(CLI::App& parent, const std::string& name, const std::string& description) {
  CLI::App* command = parent.add_subcommand(name, description);
  command->formatter(parent.get_formatter());
  // A new subcommand inherits its parent's footer; clearing it keeps the top-level text out of
  // each command's help.
  command->footer("");
  return command;
}

void OnRun(CLI::App& command, std::function<int()> run) {
  // The parser's own way to end with a status: a RuntimeError is not printed.
  command.callback([run = std::move(run)] {
    if (const int status = run(); status != 0) throw CLI::RuntimeError(status);
  });
}

int RunQuon(const std::vector<std::string>& given) {
  CLI::App quon("The game client and its tools.", "quon");
  quon.set_version_flag("--version", QUON_VERSION);
  quon.require_subcommand(1);
  quon.footer(
      "Run `quon COMMAND --help` for the options of one. Exit statuses: 0 done, 1 failed, 2 bad usage\n"
      "(quon run has its own: docs/running.md).");
  auto formatter = std::make_shared<CLI::Formatter>();
  formatter->column_width(34);
  formatter->label("Usage", "usage");
  // Must precede the Add calls below, since AddCommand takes the formatter from the parent at that
  // moment.
  quon.formatter(formatter);
  AddNewCommand(quon);
  AddBuildCommand(quon);
  AddRunCommand(quon);
  AddYfsCommand(quon);
  AddBundleCommand(quon);
  AddPatchCommand(quon);
  CLI::App* serve = AddCommand(quon, "serve", "local content and game servers");
  serve->require_subcommand(1);
  AddServeContentCommand(*serve);
  AddServeGameCommand(*serve);
  AddApiCommand(quon);
  const auto all = [](CLI::App*) { return true; };
  // Runs after registration is complete, so each command that has subcommands is found, and
  // replaces whatever footer it had.
  for (CLI::App* command : quon.get_subcommands(all)) {
    if (!command->get_subcommands(all).empty())
      command->footer("Run 'quon " + command->get_name() + " SUBCOMMAND --help' for the options of one.");
  }

  // A copy, because UnknownCommand may rewrite "help" and the parser consumes its list.
  std::vector<std::string> args = given;
  std::string parentPath;
  if (const std::string unknown = UnknownCommand(quon, args, parentPath); !unknown.empty()) {
    std::fprintf(stderr, "%s: unknown command '%s' for '%s'\nRun '%s --help' for the commands.\n", parentPath.c_str(),
                 unknown.c_str(), parentPath.c_str(), parentPath.c_str());
    return kExitUsage;
  }
  std::reverse(args.begin(), args.end());  // the parser takes them from the back
  try {
    quon.parse(args);
    return 0;
  } catch (const CLI::RuntimeError& e) {
    // RuntimeError and Success both derive from ParseError, so they have to be caught before it;
    // otherwise a command's own status would be reported as bad usage.
    return e.get_exit_code();
  } catch (const CLI::Success& e) {  // --help or --version: printed on stdout
    return quon.exit(e, std::cout, std::cerr);
  } catch (const CLI::ParseError& e) {
    std::string path;
    const CLI::App& command = Reached(quon, path);
    std::string what = e.what();
    // "--frames: -3 is not ..." says which value was wrong.
    if ((e.get_name() == "ValidationError" || e.get_name() == "ConversionError") && what.starts_with("-"))
      what = "bad value for " + what;
    std::fprintf(stderr, "%s: %s\n%sRun '%s --help' for the options.\n", path.c_str(), what.c_str(),
                 formatter->make_usage(&command, path).c_str(), path.c_str());
    return kExitUsage;
  }
}

// RunQuon("bundle", {"ls", "x"}) is the same as the command line "quon bundle ls x".
int RunQuon(const std::string& command, const std::vector<std::string>& args) {
  std::vector<std::string> all{command};
  all.insert(all.end(), args.begin(), args.end());
  return RunQuon(all);
}

}  // namespace QuonApp
