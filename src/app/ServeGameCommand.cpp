#include "ServeGameCommand.h"

#include <pthread.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <exception>
#include <optional>
#include <string_view>

#include "GameTcpServer.h"
#include "GameUdpServer.h"

namespace QuonApp {
namespace {

void Usage() {
  std::fprintf(stderr,
               "usage: quon serve game [--host H] [--port N] [--scramble] [--udp-port N] [--no-udp]\n"
               "                       [--drop RATE] [--delay MS] [--reorder RATE] [--seed N] [--heartbeat S]\n"
               "                       [--seconds S]\n"
               "  TCP: every message is echoed; \"push N\" is echoed and followed by N pushes \"push i/N\";\n"
               "       \"close\" closes the connection. --scramble scrambles message bodies.\n"
               "  UDP: KCP conversations with the session protocol; --drop, --delay and --reorder make\n"
               "       the link lossy (rates from 0 to 1, delay in milliseconds).\n");
}

template <class T>
bool Parse(std::string_view text, T& out) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

bool ParseRate(std::string_view text, double& out) { return Parse(text, out) && out >= 0 && out <= 1; }

}  // namespace

int ServeGameCommand(const std::vector<std::string>& args) {
  GameTcpServer::Options tcp;
  GameUdpServer::Options udp;
  bool withUdp = true;
  std::optional<double> seconds;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    const std::string_view v = hasValue ? std::string_view(args[i + 1]) : std::string_view();
    bool ok = true;
    if (a == "--scramble") {
      tcp.scramble = true;
      continue;
    }
    if (a == "--no-udp") {
      withUdp = false;
      continue;
    }
    if (a == "-h" || a == "--help") {
      Usage();
      return 0;
    }
    if (!hasValue) {
      ok = false;
    } else if (a == "--host") {
      tcp.host = udp.host = std::string(v);
    } else if (a == "--port") {
      ok = Parse(v, tcp.port);
    } else if (a == "--udp-port") {
      ok = Parse(v, udp.port);
    } else if (a == "--drop") {
      ok = ParseRate(v, udp.dropRate);
    } else if (a == "--reorder") {
      ok = ParseRate(v, udp.reorderRate);
    } else if (a == "--delay") {
      ok = Parse(v, udp.delayMs) && udp.delayMs >= 0;
    } else if (a == "--seed") {
      ok = Parse(v, udp.seed);
    } else if (a == "--heartbeat") {
      ok = Parse(v, udp.heartbeatSeconds) && udp.heartbeatSeconds >= 0;
    } else if (a == "--seconds") {
      double s = 0;
      ok = Parse(v, s) && s > 0 && s <= 1e9;  // also refuses inf and nan: a deadline a timespec holds
      seconds = s;
    } else {
      ok = false;
    }
    if (!ok) {
      std::fprintf(stderr, "quon serve game: bad option %s%s%s\n", a.c_str(), hasValue ? " " : "",
                   hasValue ? args[i + 1].c_str() : "");
      Usage();
      return 2;
    }
    ++i;
  }

  // The servers' threads inherit this mask, so the signals reach only the wait below.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &signals, &previous);
  std::signal(SIGPIPE, SIG_IGN);

  int status = 0;
  {
    GameTcpServer tcpServer(tcp);
    GameUdpServer udpServer(udp);
    try {
      const uint16_t port = tcpServer.Start();
      std::printf("quon serve game: tcp %s:%u (scrambling %s)\n", tcp.host.c_str(), port, tcp.scramble ? "on" : "off");
      if (withUdp) {
        const uint16_t udpPort = udpServer.Start();
        if (udpPort == 0) throw std::runtime_error("could not bind the UDP port");
        std::printf("quon serve game: udp %s:%u (drop %g, delay %d ms, reorder %g)\n", udp.host.c_str(), udpPort,
                    udp.dropRate, udp.delayMs, udp.reorderRate);
      }
      std::fflush(stdout);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "quon serve game: %s\n", e.what());
      status = 1;
    }
    if (status == 0) {
      if (seconds) {
        timespec wait{static_cast<time_t>(*seconds),
                      static_cast<long>((*seconds - static_cast<time_t>(*seconds)) * 1e9)};
        while (sigtimedwait(&signals, nullptr, &wait) < 0 && errno == EINTR) {
        }
      } else {
        int received = 0;
        sigwait(&signals, &received);
      }
      std::printf("quon serve game: stopping\n");
      std::fflush(stdout);
    }
    udpServer.Stop();
    tcpServer.Stop();
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return status;
}

}  // namespace QuonApp
