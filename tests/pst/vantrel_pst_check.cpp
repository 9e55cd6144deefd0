// Checks one PST file's structures with the tests' own reader: vantrel-pst-check FILE.pst
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "pst_checker.h"

// Exit status: 2 for a wrong number of arguments, 1 when the checker lists a problem, 0 when it
// lists none.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: vantrel-pst-check FILE.pst\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const vantrel::pst::PstChecker checker(file);
    for (const std::string& problem : checker.Problems())
        std::cout << problem << "\n";
    std::cout << checker.NodeCount() << " nodes, " << checker.BlockCount() << " blocks, node tree depth "
              << checker.NodeTreeDepth() << "\n";
    return checker.Problems().empty() ? 0 : 1;
}
