// zoq_find_plugins FOLDER...: searches the folders as zoqiscan does and
// prints the plug-ins found, the folders passed over and the wall time of
// the whole search in microseconds, on one line.
#include <chrono>
#include <cstdio>
#include <string>

#include "scanner/find/CPluginFinder.h"

int main(int argc, char** argv)
{
    const auto start = std::chrono::steady_clock::now();
    CPluginFinder finder;
    for (int index = 1; index < argc; ++index) {
        std::string warning;
        finder.Search(argv[index], &warning);
    }
    const size_t found = finder.Plugins().size();
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    std::printf("%zu %zu %lld\n", found, finder.Skipped().size(), static_cast<long long>(took.count()));
    return 0;
}
