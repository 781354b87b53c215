#pragma once
#include "CommandLine.h"

namespace QuonApp {

// `quon serve game [--host H] [--port N] [--scramble] [--udp-port N] [--no-udp]
//  [--drop RATE] [--delay MS] [--reorder RATE] [--seed N] [--heartbeat S] [--seconds S]`:
// the local game server, TCP (GameTcpServer) and UDP/KCP (GameUdpServer), until SIGINT
// or SIGTERM (or for S seconds). Prints the bound ports first. Exit status: 0 stopped,
// 1 could not serve, 2 bad usage.
void AddServeGameCommand(CLI::App& serve);

}  // namespace QuonApp
