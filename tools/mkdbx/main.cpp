// vantrel-mkdbx: writes a large synthetic mailbox, and optionally the digests of the
// message files that a recovery of it must write.
#include "mkdbx/mailbox_generator.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <stdexcept>

namespace {

struct Options {
    std::string output;
    // Empty means no manifest, and then no digests are computed either.
    std::string manifest;
    uint32_t sizeMib = 128;
    uint64_t seed = 1;
    uint32_t damagePerMille = 0;
};

// Reads errno, so it must be called right after the failing call, before another one can change
// it. The exception ends up in main's handler.
[[noreturn]] void Fail(const std::string& what, const std::string& path)
{
    throw std::runtime_error(path + ": " + what + ": " + std::strerror(errno));
}

vantrel::mkdbx::Expectation WriteMailbox(const Options& options)
{
    std::FILE* file = std::fopen(options.output.c_str(), "wb");
    if (file == nullptr) {
        Fail("cannot create", options.output);
    }
    vantrel::mkdbx::GeneratorOptions generator;
    // Widened before the shift: the largest choice, 2047 MiB, is 2,146,435,072 bytes, just under
    // the generator's limit.
    generator.size = static_cast<uint64_t>(options.sizeMib) << 20;
    generator.seed = options.seed;
    generator.damagePerMille = options.damagePerMille;
    generator.digests = !options.manifest.empty();
    auto sink = [&](const unsigned char* bytes, size_t count) {
        // A short count means a failed write; the exception passes through GenerateMailbox and
        // stops the generation.
        if (std::fwrite(bytes, 1, count, file) != count) {
            Fail("cannot write", options.output);
        }
    };
    vantrel::mkdbx::Expectation expected = vantrel::mkdbx::GenerateMailbox(generator, sink);
    // Closing writes out what stdio still buffers, so a full disk may show only here.
    if (std::fclose(file) != 0) {
        Fail("cannot write", options.output);
    }
    return expected;
}

// One line per message file, in the form `md5sum -c` checks.
void WriteManifest(const vantrel::mkdbx::Expectation& expected, const std::string& path)
{
    std::ofstream out(path);
    // The entries are in head order, so the index is also the number in the file's name.
    for (size_t i = 0; i < expected.messages.size(); ++i) {
        out << expected.messages[i].md5 << "  mail_" << i << ".eml\n";
    }
    // A failed open also ends up here, because the stream keeps its error state and the writes
    // above do nothing.
    if (!out.flush()) {
        Fail("cannot write", path);
    }
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    CLI::App app { "Writes a synthetic Outlook Express mailbox for benchmarks: message chains of varied sizes, "
                   "some interleaved or scattered, index-like noise between them. The same seed and size give "
                   "the same bytes. Prints: messages, complete, chunks.",
        "vantrel-mkdbx" };
    // This range matches the limits GenerateMailbox checks, so a bad size is refused while parsing
    // the arguments.
    app.add_option("-s,--size-mib", options.sizeMib, "Size of the mailbox in MiB (1 to 2047).")
        ->check(CLI::Range(1, 2047));
    app.add_option("--seed", options.seed, "Seed for the contents (default 1).");
    app.add_option("--damage", options.damagePerMille,
           "Messages in a thousand whose chain is broken: a link into text, a torn header, or a "
           "loop (default 0).")
        ->check(CLI::Range(0, 1000));
    app.add_option("-m,--manifest", options.manifest,
        "Also write the MD5 of every message file a recovery must write, for md5sum -c.");
    app.add_option("OUTPUT", options.output, "The mailbox file to write (replaced if it exists).")->required();
    // Returns from main by itself for --help and for bad arguments.
    CLI11_PARSE(app, argc, argv);
    try {
        vantrel::mkdbx::Expectation expected = WriteMailbox(options);
        // Comes after the mailbox, since the digests are a result of generating it.
        if (!options.manifest.empty()) {
            WriteManifest(expected, options.manifest);
        }
        std::cout << "messages " << expected.messages.size() << " complete " << expected.Recovered() << " chunks "
                  << expected.chunks << '\n';
    } catch (const std::exception& error) {
        std::cerr << "vantrel-mkdbx: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
