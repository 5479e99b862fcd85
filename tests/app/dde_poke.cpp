// A small DDE client for the scripts: pokes one item with its data into the running worksheet
// program under the topic "DURavIreru", as another program would.
//   dde_poke <item> <data> [<wait ms for the service>]
// Exit status 0 when the poke was acknowledged, 1 otherwise.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/dde/DdeClient.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: dde_poke <item> <data> [<wait ms>]\n");
        return 2;
    }
    const int waitMs = argc > 3 ? std::atoi(argv[3]) : 30000;
    if (!dde::DdeClient::waitForService("wkelvo", waitMs)) {
        std::fprintf(stderr, "dde_poke: no service wkelvo\n");
        return 1;
    }
    dde::DdeClient client;
    std::string why;
    if (!client.connect("wkelvo", &why)) {
        std::fprintf(stderr, "dde_poke: %s\n", why.c_str());
        return 1;
    }
    if (client.initiate("wkelvo", "DURavIreru", 20000) != dde::DdeClient::Reply::Positive) {
        std::fprintf(stderr, "dde_poke: the conversation was refused\n");
        return 1;
    }
    const bool acknowledged = client.poke(argv[1], argv[2], 20000) == dde::DdeClient::Reply::Positive;
    client.terminate(20000);
    if (!acknowledged) std::fprintf(stderr, "dde_poke: the poke was not acknowledged\n");
    return acknowledged ? 0 : 1;
}
