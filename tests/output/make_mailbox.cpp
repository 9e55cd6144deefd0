// vantrel-test-mkbox OUT.dbx MESSAGE...: a mailbox that holds the files named, in this order,
// each as one whole chain.
#include "support/mailbox_builder.h"

#include <iostream>

int main(int argc, char** argv)
{
    using namespace vantrel::testing;
    if (argc < 2) {
        std::cerr << "usage: vantrel-test-mkbox OUT.dbx MESSAGE...\n";
        return 2;
    }
    MailboxBuilder mailbox;
    size_t at = 1000;
    for (int i = 2; i < argc; ++i) {
        std::string message = ReadFile(argv[i]);
        size_t count = std::max<size_t>(1, (message.size() + 511) / 512);
        mailbox.Chain(Consecutive(at, count), message);
        at += count * kChunk;
    }
    mailbox.Save(argv[1]);
    return 0;
}
