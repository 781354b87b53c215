/*
 * Registers a subcommand that serves a folder over HTTP and stays in the foreground until a signal
 * ends it. Parsing fills one shared options object, which the run callback copies into the serving
 * function. There, server threads print request lines and raise an atomic flag, while the main
 * thread alternates between waiting for a signal and flushing stdout. Signals must be blocked
 * before the server starts.
 */
#include "ServeContentCommand.h"

#include <pthread.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "server/ContentServer.h"

namespace QuonApp {
namespace {

int Serve(ContentServer::Options options) {
  // The request log is written in batches (a write per request would cost more than
  // answering a small file): the main thread flushes what has gathered a few times a
  // second, and at the end.
  auto logged = std::make_shared<std::atomic<bool>>(false);
  // The callback holds its own reference to the flag. It prints before setting it, so a line that
  // misses one flush marks the next round.
  options.onRequest = [logged](const ContentRequestRecord& record) {
    std::printf("%s\n", record.Format().c_str());
    logged->store(true, std::memory_order_relaxed);
  };

  // The server's threads inherit this mask, so the signals reach only sigwait below.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  // Writing to a client that has hung up now fails with EPIPE instead of killing the process.
  std::signal(SIGPIPE, SIG_IGN);

  ContentServer server(options);
  if (!server.Start()) {
    std::fprintf(stderr, "quon serve content: %s\n", server.error().c_str());
    return 1;
  }
  std::printf("listening on %s (serving %s)\n", server.url("").c_str(), options.root.c_str());
  for (const auto& fault : options.faults) {
    std::printf("fault %s: %s%s\n", fault.pattern.c_str(), fault.Describe().c_str(),
                fault.times >= 0 ? (" (" + std::to_string(fault.times) + " times)").c_str() : "");
  }
  // These lines don't set the flag, so without this flush a piped reader might not see the address
  // until a request arrives.
  std::fflush(stdout);

  int received = -1;
  const timespec flushEvery{0, 100 * 1000 * 1000};
  while (received < 0) {
    // A timeout returns -1 and keeps the loop going; a request logged 30 ms into a wait is flushed
    // about 70 ms later.
    received = sigtimedwait(&signals, nullptr, &flushEvery);
    if (logged->exchange(false, std::memory_order_relaxed)) std::fflush(stdout);
  }
  server.Stop();
  std::printf("stopped (%s)\n", received == SIGINT ? "SIGINT" : "SIGTERM");
  std::fflush(stdout);
  return 0;
}

}  // namespace

void AddServeContentCommand(CLI::App& serve) {
  CLI::App* command = AddCommand(serve, "content", "serve a folder over HTTP on 127.0.0.1");
  command->footer(
      "Prints the address, then one line per request, until SIGINT or SIGTERM.\n"
      "Fault kinds: delay:MS (wait before answering)  drop (close unanswered)  status:CODE\n"
      "  truncate:BYTES (announce the whole length, send only BYTES)  trickle:MS (the body one byte per\n"
      "  MS milliseconds)  times:N (uses of the rule).");
  // Parsing happens after this function returns, so the lambdas' shared ownership keeps the bound
  // fields alive.
  auto options = std::make_shared<ContentServer::Options>();
  command->add_option("DIR", options->root, "the folder to serve")->required();
  command->add_option("--port", options->port, "the port; 0 picks a free one")->type_name("N")->check(Within(0, 65535));
  command->add_option("--threads", options->threads, "event-loop threads")
      ->type_name("N")
      ->check(Within(1, 16))
      ->capture_default_str();
  // Each --fault takes just one value, so a DIR written after it isn't swallowed as another rule.
  command
      ->add_option_function<std::vector<std::string>>(
          "--fault",
          [options](const std::vector<std::string>& rules) {
            for (const auto& rule : rules) {
              try {
                options->faults.push_back(ContentFault::Parse(rule));
              } catch (const std::invalid_argument& e) {
                throw CLI::ValidationError("--fault", e.what());
              }
            }
          },
          "answer requests whose path matches PATTERN with the faults; repeatable")
      ->type_name("PATTERN=KIND[:ARG],...")
      ->allow_extra_args(false);
  OnRun(*command, [options] { return Serve(*options); });
}

}  // namespace QuonApp
