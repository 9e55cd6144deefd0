// Reads one hostile message as the tools do, for the work count under callgrind
// (hostile_work.py) and for bench/hostile.sh:
//   vantrel-hostile --list                      the families, with their smaller scale
//   vantrel-hostile FAMILY SCALE [--time N]     reads it once; with --time, N times, and prints
//                                               the message's size and the median seconds of a read

#include "mail/hostile_mail.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using vantrel::testing::HostileFamily;

const HostileFamily* Find(const char* name)
{
    for (const HostileFamily& family : vantrel::testing::HostileFamilies()) {
        if (family.name == name)
            return &family;
    }
    return nullptr;
}

double MedianSeconds(const std::string& message, int runs)
{
    std::vector<double> seconds;
    for (int i = 0; i < runs; ++i) {
        const auto begin = std::chrono::steady_clock::now();
        vantrel::testing::ReadAsTheToolsDo(message);
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    }
    std::sort(seconds.begin(), seconds.end());
    return seconds[seconds.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
        for (const HostileFamily& family : vantrel::testing::HostileFamilies())
            std::printf("%.*s %zu\n", static_cast<int>(family.name.size()), family.name.data(), family.scale);
        return 0;
    }
    const HostileFamily* family = argc >= 3 ? Find(argv[1]) : nullptr;
    if (family == nullptr) {
        std::fprintf(stderr, "usage: vantrel-hostile --list | FAMILY SCALE [--time RUNS]\n");
        return 2;
    }
    const std::string message = family->make(std::stoul(argv[2]));
    if (argc == 5 && std::strcmp(argv[3], "--time") == 0) {
        std::printf("%zu %.6f\n", message.size(), MedianSeconds(message, std::max(1, std::atoi(argv[4]))));
        return 0;
    }
    return vantrel::testing::ReadAsTheToolsDo(message) > 0 ? 0 : 1;
}
