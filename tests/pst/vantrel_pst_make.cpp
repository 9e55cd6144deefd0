// Writes a PST from .eml files, one folder per argument group: vantrel-pst-make OUT.pst [--folder NAME] FILE...
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "pst/pst_writer.h"
#include "pst_file_output.h"

int main(int argc, char** argv)
{
    using namespace vantrel::pst;
    if (argc < 2) {
        std::cerr << "usage: vantrel-pst-make OUT.pst [--folder NAME] [--cut] FILE...\n";
        return 2;
    }
    StdioPstOutput output(argv[1]);
    PstWriter writer(output, "Vantrel", { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 });
    size_t folder = SIZE_MAX;
    for (int i = 2; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--folder" && i + 1 < argc) {
            folder = writer.AddFolder(argv[++i]);
            continue;
        }
        if (folder == SIZE_MAX)
            folder = writer.AddFolder("Inbox");
        std::ifstream in(argument, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const PstMessage message
            = MessageFromMime(std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
        if (!in || !writer.AddMessage(folder, message)) {
            std::cerr << "cannot add " << argument << "\n";
            return 1;
        }
    }
    return writer.Finish() ? 0 : 1;
}
