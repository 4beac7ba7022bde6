// Prints the pairing addresses of this machine, one a line.
#include <cstdio>

#include "remote/HttpServer.h"

int main() {
  for (const auto& a : quor::net::localIpv4Addresses()) std::printf("%s\n", a.c_str());
  return 0;
}
