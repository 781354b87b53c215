#include "ServeContentCommand.h"

#include <pthread.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <stdexcept>

#include "server/ContentServer.h"

namespace QuonApp {
namespace {

void Usage() {
  std::fprintf(stderr,
               "usage: quon serve content DIR [--port N] [--threads N] [--fault PATTERN=KIND[:ARG],...]...\n"
               "  fault kinds: delay:MS  drop  status:CODE  truncate:BYTES  times:N (uses of the rule)\n");
}

bool ParseInt(const std::string& text, int low, int high, int& out) {
  try {
    size_t used = 0;
    const int value = std::stoi(text, &used);
    if (used != text.size() || value < low || value > high) return false;
    out = value;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

int ServeContentCommand(const std::vector<std::string>& args) {
  ContentServer::Options options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == "--port" || a == "--threads" || a == "--fault") {
      if (!hasValue) {
        std::fprintf(stderr, "quon serve content: %s needs a value\n", a.c_str());
        return 2;
      }
      const std::string& v = args[++i];
      if (a == "--port" && !ParseInt(v, 0, 65535, options.port)) {
        std::fprintf(stderr, "quon serve content: bad port %s\n", v.c_str());
        return 2;
      }
      if (a == "--threads" && !ParseInt(v, 1, 16, options.threads)) {
        std::fprintf(stderr, "quon serve content: bad thread count %s\n", v.c_str());
        return 2;
      }
      if (a == "--fault") {
        try {
          options.faults.push_back(ContentFault::Parse(v));
        } catch (const std::invalid_argument& e) {
          std::fprintf(stderr, "quon serve content: %s\n", e.what());
          return 2;
        }
      }
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "quon serve content: unknown option %s\n", a.c_str());
      Usage();
      return 2;
    } else if (options.root.empty()) {
      options.root = a;
    } else {
      Usage();
      return 2;
    }
  }
  if (options.root.empty()) {
    Usage();
    return 2;
  }
  // The request log is written in batches (a write per request would cost more than
  // answering a small file): the main thread flushes what has gathered a few times a
  // second, and at the end.
  std::atomic<bool> logged{false};
  options.onRequest = [&logged](const ContentRequestRecord& record) {
    std::printf("%s\n", record.Format().c_str());
    logged.store(true, std::memory_order_relaxed);
  };

  // The server's threads inherit this mask, so the signals reach only sigwait below.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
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
  std::fflush(stdout);

  int received = -1;
  const timespec flushEvery{0, 100 * 1000 * 1000};
  while (received < 0) {
    received = sigtimedwait(&signals, nullptr, &flushEvery);
    if (logged.exchange(false, std::memory_order_relaxed)) std::fflush(stdout);
  }
  server.Stop();
  std::printf("stopped (%s)\n", received == SIGINT ? "SIGINT" : "SIGTERM");
  std::fflush(stdout);
  return 0;
}

}  // namespace QuonApp
