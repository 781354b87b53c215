/*
 * Runs the TCP and UDP game servers in the background while the calling thread waits for a signal
 * or a deadline. Registration binds the command-line options to one shared settings object, which
 * the run callback reads after parsing and hands to the serving function. That function blocks the
 * stop signals before starting either server, prints the bound ports, waits, then stops both. A
 * failed start skips the wait but takes the same path through shutdown.
 */
#include "ServeGameCommand.h"

#include <pthread.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>

#include "GameTcpServer.h"
#include "GameUdpServer.h"

namespace QuonApp {
namespace {

int Serve(const GameTcpServer::Options& tcp, const GameUdpServer::Options& udp, bool withUdp,
          std::optional<double> seconds) {
  // The servers' threads inherit this mask, so the signals reach only the wait below.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigset_t previous;
  // Must come before either server starts: a thread created earlier would keep SIGINT and SIGTERM
  // unblocked and could be killed by them, ending the process without the shutdown below.
  pthread_sigmask(SIG_BLOCK, &signals, &previous);
  // Writing to a connection whose peer has gone then fails with EPIPE instead of ending the
  // process.
  std::signal(SIGPIPE, SIG_IGN);

  int status = 0;
  {
    // Both servers live outside the try block, so the Stop calls below run after a failed start
    // too. With --no-udp, or when TCP fails first, udpServer.Stop() is called on a server that was
    // never started.
    GameTcpServer tcpServer(tcp);
    GameUdpServer udpServer(udp);
    try {
      const uint16_t port = tcpServer.Start();
      std::printf("quon serve game: tcp %s:%u (scrambling %s)\n", tcp.host.c_str(), port, tcp.scramble ? "on" : "off");
      if (withUdp) {
        const uint16_t udpPort = udpServer.Start();
        // Port 0 means failure here; throwing sends it down the same path as a TCP failure, so the
        // TCP server already running is stopped and the status becomes 1.
        if (udpPort == 0) throw std::runtime_error("could not bind the UDP port");
        std::printf("quon serve game: udp %s:%u (drop %g, delay %d ms, reorder %g)\n", udp.host.c_str(), udpPort,
                    udp.dropRate, udp.delayMs, udp.reorderRate);
      }
      // Stdout is buffered when it is a pipe or a file; without the flush a script waiting for the
      // port would see nothing until shutdown.
      std::fflush(stdout);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "quon serve game: %s\n", e.what());
      status = 1;
    }
    if (status == 0) {
      if (seconds) {
        // Splits the seconds into whole and nanosecond parts: 2.5 gives 2 s and 500000000 ns.
        timespec wait{static_cast<time_t>(*seconds),
                      static_cast<long>((*seconds - static_cast<time_t>(*seconds)) * 1e9)};
        // Only an interruption repeats the wait. A stop signal and an expired deadline both end
        // it, and both leave the status at 0.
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
  // Restored only after the block above has destroyed both servers, so a second Ctrl-C cannot cut
  // their shutdown short.
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return status;
}

}  // namespace

void AddServeGameCommand(CLI::App& serve) {
  CLI::App* command = AddCommand(serve, "game", "the local game server, TCP and UDP/KCP");
  command->footer(
      "TCP: every message is echoed; \"push N\" is echoed and followed by N pushes \"push i/N\"; \"close\"\n"
      "     closes the connection. UDP: KCP conversations with the session protocol; --drop, --delay and\n"
      "     --reorder make the link lossy. Runs until SIGINT or SIGTERM (or --seconds).");
  struct Options {
    GameTcpServer::Options tcp;
    GameUdpServer::Options udp;
    std::string host = "127.0.0.1";
    bool noUdp = false;
    std::optional<double> seconds;
  };
  // Shared because the parser writes into these fields and the callback reads them after this
  // function has returned; the lambda's copy keeps them alive.
  auto o = std::make_shared<Options>();
  command->add_option("--host", o->host, "the address both servers bind")->type_name("H")->capture_default_str();
  command->add_option("--port", o->tcp.port, "the TCP port; 0 picks a free one")
      ->type_name("N")
      ->check(Within(0, 65535));
  command->add_flag("--scramble", o->tcp.scramble, "scramble message bodies");
  CLI::Option* noUdp = command->add_flag("--no-udp", o->noUdp, "serve TCP only");
  const std::vector<CLI::Option*> udpOptions = {
      command->add_option("--udp-port", o->udp.port, "the UDP port; 0 picks a free one")
          ->type_name("N")
          ->check(Within(0, 65535)),
      command->add_option("--drop", o->udp.dropRate, "the share of datagrams lost")
          ->type_name("RATE")
          ->check(Within(0.0, 1.0)),
      command->add_option("--delay", o->udp.delayMs, "milliseconds added to every datagram, each direction")
          ->type_name("MS")
          ->check(Within(0, 3600 * 1000)),
      command->add_option("--reorder", o->udp.reorderRate, "the share of datagrams sent out of order")
          ->type_name("RATE")
          ->check(Within(0.0, 1.0)),
      command->add_option("--seed", o->udp.seed, "of the lossy link's choices")
          ->type_name("N")
          ->check(Within(0LL, 4294967295LL)),
      command->add_option("--heartbeat", o->udp.heartbeatSeconds, "seconds between the server's own heartbeats")
          ->type_name("S")
          ->check(Within(0.0, 86400.0)),
  };
  // Makes `--no-udp --drop 0.1` a usage error instead of silently ignoring the UDP setting.
  for (CLI::Option* udpOption : udpOptions) noUdp->excludes(udpOption);
  // A deadline a timespec holds.
  command->add_option("--seconds", o->seconds, "stop after S seconds")->type_name("S")->check(Within(1e-3, 1e9));
  // The host can be copied to both servers only here, once parsing has filled it in.
  OnRun(*command, [o] {
    o->tcp.host = o->udp.host = o->host;
    return Serve(o->tcp, o->udp, !o->noUdp, o->seconds);
  });
}

}  // namespace QuonApp
