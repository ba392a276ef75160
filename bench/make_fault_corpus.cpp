// Writes a corpus of PDFs that carry parts a compressor must not choke on or drop: a Type 3 font
// that draws itself, document scripts, PDF/A-1b and PDF/A-2b claims, and an attachment that only
// a password opens. Each has pages of real text. Give the folder to fault_corpus_report.py.
//
//     make_fault_corpus [--pages N] [--icc PROFILE] FOLDER

#include "faultcorpus/faultwriters.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

const char *const userPassword = "harbour";
const char *const ownerPassword = "lighthouse";

// icc-profiles-free's sRGB, else Ghostscript's own (libgs-common, always beside Ghostscript).
std::string defaultProfile()
{
    for (const char *path : {"/usr/share/color/icc/sRGB.icc", "/usr/share/color/icc/ghostscript/srgb.icc"})
        if (std::filesystem::is_regular_file(path))
            return path;
    return std::string();
}

struct Arguments
{
    int pages = 3;
    std::string profile = defaultProfile();
    std::filesystem::path folder;
};

bool parse(int argc, char **argv, Arguments &arguments)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--pages") == 0 && i + 1 < argc)
            arguments.pages = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--icc") == 0 && i + 1 < argc)
            arguments.profile = argv[++i];
        else if (arguments.folder.empty() && argv[i][0] != '-')
            arguments.folder = argv[i];
        else
            return false;
    }
    // The Type 3 file needs two pages, one for each way round the loop.
    return !arguments.folder.empty() && arguments.pages >= 2;
}

} // namespace

int main(int argc, char **argv)
{
    Arguments arguments;
    if (!parse(argc, argv, arguments)) {
        std::fprintf(stderr, "usage: %s [--pages N (at least 2, default 3)] [--icc PROFILE] FOLDER\n", argv[0]);
        return 2;
    }
    std::filesystem::create_directories(arguments.folder);
    const auto path = [&arguments](const char *name) { return (arguments.folder / name).string(); };
    const int pages = arguments.pages;
    try {
        FaultCorpus::writeType3SelfReference(path("type3-self.pdf"), pages);
        FaultCorpus::writeDocumentScripts(path("scripts.pdf"), pages);
        FaultCorpus::writePdfAClaim(path("pdfa1b.pdf"), pages, 1, arguments.profile);
        FaultCorpus::writePdfAClaim(path("pdfa2b.pdf"), pages, 2, arguments.profile);
        FaultCorpus::writeEncryptedAttachment(path("attachment-encrypted.pdf"), pages, userPassword, ownerPassword);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::printf("wrote 5 files of %d pages to %s\n", pages, arguments.folder.c_str());
    std::printf("output intents' profile: %s\n", arguments.profile.empty() ? "none" : arguments.profile.c_str());
    std::printf("attachment-encrypted.pdf: user password \"%s\", owner password \"%s\"\n", userPassword,
                ownerPassword);
    return 0;
}
