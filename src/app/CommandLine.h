#pragma once
#include <CLI/CLI.hpp>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace QuonApp {

// Every `quon` command is a subcommand of one parser: it prints the help of any command
// on stdout, names an unknown command, checks the ranges and exclusions of options and
// answers --version. Exit statuses: what the command returned; 0 for help and the
// version; 2 for bad usage.
constexpr int kExitUsage = 2;

// Adds the command `name` below `parent`; `run` is called with the arguments parsed and
// its result becomes the exit status.
CLI::App* AddCommand(CLI::App& parent, const std::string& name, const std::string& description);
void OnRun(CLI::App& command, std::function<int()> run);

// A number from `min` to `max`; its error names the value and the range.
template <class T>
CLI::Validator Within(T min, T max) {
  auto text = [](T v) {
    std::ostringstream out;
    out << v;
    return out.str();
  };
  const bool open = max == std::numeric_limits<T>::max();
  const std::string kind = std::is_integral_v<T> ? "an integer" : "a number";
  const std::string what = std::is_integral_v<T> && open && min == 1 ? "a positive integer"
                           : open                                    ? kind + " of at least " + text(min)
                                                                     : kind + " from " + text(min) + " to " + text(max);
  return CLI::Validator(
      [=](const std::string& input) -> std::string {
        T value{};
        if (!CLI::detail::lexical_cast(input, value) || !(value >= min && value <= max))
          return input + " is not " + what;
        return {};
      },
      open ? text(min) + " or more" : text(min) + "-" + text(max));
}

// Runs `quon ARGS...` (the program name not included) and returns its exit status.
int RunQuon(const std::vector<std::string>& args);
// Runs `quon COMMAND ARGS...`.
int RunQuon(const std::string& command, const std::vector<std::string>& args);

}  // namespace QuonApp
