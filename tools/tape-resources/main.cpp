// Writes the tape stage's synthesised recordings and impulse responses:
//   tape_resources --output resources
#include "TapeResources.h"

#include <cstdio>
#include <cstring>
#include <exception>

int main(int argc, char** argv)
{
    if (argc != 3 || std::strcmp(argv[1], "--output") != 0)
    {
        std::fprintf(stderr, "usage: %s --output <resource folder>\n", argv[0]);
        return 2;
    }
    try
    {
        for (const TapeResources::RenderedFile& file : TapeResources::RenderAll())
        {
            if (!TapeResources::WriteFile(argv[2], file))
            {
                std::fprintf(stderr, "cannot write %s\n", file.relativePath.c_str());
                return 1;
            }
            std::printf("%s\n", file.relativePath.c_str());
        }
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
